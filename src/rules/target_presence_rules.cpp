/*
 * Runs three project checks: targets that the configured entry targets cannot reach, a global
 * .IGNORE rule, and required targets that are missing or not .PHONY. Once per check, TrueLines
 * builds a per-file bit table of the lines whose activity the evaluation recorded as True, so line
 * lookups take constant time. Reachability is a breadth-first walk over prerequisites on those
 * lines. The required-target check runs only when project_graph_is_certain holds. It tells real
 * rules from target-specific variable lines by finding the rule statement at a declaration's line.
 */
#include "rules/target_presence_rules.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "project/project.h"
#include "rules/file_line_cursor.h"
#include "rules/project_certainty.h"
#include "rules/rule_support.h"

namespace oxle::rules {

namespace {

using project::FileLine;
using project::TriState;

// The lines of each project file that the evaluation found True, looked up in constant time by
// a walk that jumps between files and lines.
class TrueLines {
public:
    explicit TrueLines(const project::Project& project) : by_file_(project.files.size()) {
        for (std::size_t file = 0; file < by_file_.size(); ++file) {
            // Each table has one slot beyond the file's physical line count, so a line number
            // equal to the count still indexes it.
            by_file_[file].assign(project.files[file].parsed.physical_lines.size() + 1, false);
        }
        // The index adds only Unknown lines to the evaluation's own.
        for (const auto& [at, activity] : project.scope.line_activity) {
            // Entries that name a file or line outside the tables are dropped rather than stored.
            if (activity == TriState::True && at.file < by_file_.size() && at.line < by_file_[at.file].size()) {
                by_file_[at.file][at.line] = true;
            }
        }
    }

    template <class Record>
    bool holds(const Record& record) const {
        // An unknown file or out-of-range line reads as not true.
        return record.file < by_file_.size() && record.line < by_file_[record.file].size() &&
               by_file_[record.file][record.line];
    }

private:
    std::vector<std::vector<bool>> by_file_;
};

lint::Diagnostic finding_in(const project::Project& project, std::size_t file, std::string_view code,
                            std::string message, std::size_t line, std::size_t column, lint::Severity severity) {
    lint::Diagnostic finding = finding_at(code, std::move(message), line, column, severity);
    // The file index is used unchecked, so callers must pass one within project.files.
    finding.path = project.files[file].path;
    return finding;
}

// The names the entry targets reach through prerequisites written on active lines.
std::unordered_set<std::string_view> reachable_targets(const project::ProjectTargets& targets, const TrueLines& true_lines,
                                                       const std::vector<std::string>& entry_targets) {
    std::unordered_set<std::string_view> visited;
    std::deque<std::string_view> queue(entry_targets.begin(), entry_targets.end());
    while (!queue.empty()) {
        const std::string_view name = queue.front();
        queue.pop_front();
        // A name is marked visited before its lookup. A name with no target entry therefore still
        // counts as reached, and cycles end the walk.
        if (!visited.insert(name).second) continue;
        auto target = targets.find(name);
        if (target == targets.end()) continue;
        for (const project::ProjectPrerequisite& prerequisite : target->second.prerequisites) {
            // Prerequisites on lines not recorded True are not followed, so targets reached only
            // through them count as unreachable.
            if (true_lines.holds(prerequisite)) queue.push_back(prerequisite.name);
        }
    }
    return visited;
}

// The rule statement of a file at a line, when it declares targets rather than a target-specific
// variable.
bool is_real_rule(const project::Project& project, const project::ProjectDeclaration& declaration) {
    const std::vector<syntax::RuleDecl>& rules = project.files[declaration.file].parsed.rules;
    // The binary search needs the file's rules sorted by line, and it finds the first rule on the
    // declaration's line.
    auto rule = std::ranges::lower_bound(rules, declaration.line, {}, &syntax::RuleDecl::line);
    return rule != rules.end() && rule->line == declaration.line && !rule->target_assignment;
}

}  // namespace

std::vector<lint::Diagnostic> UnreachableTargetRule::check_project(const project::Project& project) const {
    std::vector<lint::Diagnostic> findings;
    // With no entry targets configured there is nothing to measure reachability from.
    if (state_.entry_targets.empty()) return findings;
    const project::ProjectTargets& targets = project::project_targets(project);
    const TrueLines true_lines(project);
    const auto reached = reachable_targets(targets, true_lines, state_.entry_targets);
    for (const auto& [name, target] : targets) {
        if (target.special || !is_literal_target_name(name) || reached.contains(name)) continue;
        // The finding goes to the first declaration on a true line; a target declared only on
        // other lines gives none.
        auto declaration = std::ranges::find_if(
            target.declarations, [&](const project::ProjectDeclaration& d) { return true_lines.holds(d); });
        if (declaration == target.declarations.end()) continue;
        findings.push_back(finding_in(project, declaration->file, code(),
                                      fmt::format("Target '{}' is unreachable from configured entry targets", name),
                                      declaration->line, declaration->column, lint::Severity::Info));
    }
    return findings;
}

std::vector<lint::Diagnostic> GlobalIgnoreRule::check_project(const project::Project& project) const {
    std::vector<lint::Diagnostic> findings;
    FileLineCursor<std::vector<project::RuleWords>> expanded(project.scope.rule_words);
    for (const project::ProjectFile& file : project.files) {
        for (const syntax::RuleDecl& rule : file.parsed.rules) {
            const auto* visits = expanded.find(FileLine{file.index, rule.line});
            if (visits == nullptr) continue;
            // A rule line may carry several evaluated word sets, and any one of them makes it
            // global. ".IGNORE:" is global, while ".IGNORE: build" is not.
            const bool global = std::ranges::any_of(*visits, [](const project::RuleWords& words) {
                return std::ranges::find(words.targets, ".IGNORE") != words.targets.end() &&
                       words.prerequisites.empty() && words.order_only.empty();
            });
            if (!global) continue;
            findings.push_back(finding_in(project, file.index, code(),
                                          "Global .IGNORE suppresses recipe failures; scope it to specific "
                                          "targets or commands",
                                          rule.line, rule.column, lint::Severity::Warning));
        }
    }
    return findings;
}

std::vector<lint::Diagnostic> RequiredTargetRule::check_project(const project::Project& project) const {
    std::vector<lint::Diagnostic> findings;
    // When the graph is uncertain, a missing declaration could be a false alarm, so nothing is
    // reported.
    if (state_.required.empty() || !project_graph_is_certain(project)) return findings;
    const project::ProjectTargets& targets = project::project_targets(project);
    for (const std::string& name : state_.required) {
        const project::ProjectDeclaration* declaration = nullptr;
        if (auto target = targets.find(name); target != targets.end()) {
            auto real = std::ranges::find_if(target->second.declarations, [&](const project::ProjectDeclaration& d) {
                return is_real_rule(project, d);
            });
            if (real != target->second.declarations.end()) declaration = &*real;
            // A required target passes only when a real rule declares it and it is .PHONY.
            if (declaration != nullptr && target->second.phony) continue;
        }
        if (declaration == nullptr) {
            findings.push_back(
                finding_in(project, project.entry, code(),
                           fmt::format("Required target '{}' has no explicit declaration in this project", name), 1, 1,
                           lint::Severity::Warning));
        } else {
            // A real rule exists but the target is not .PHONY, so the finding points at that rule.
            findings.push_back(finding_in(project, declaration->file, code(),
                                          fmt::format("Required target '{}' must be declared .PHONY", name),
                                          declaration->line, declaration->column, lint::Severity::Warning));
        }
    }
    return findings;
}

}  // namespace oxle::rules
