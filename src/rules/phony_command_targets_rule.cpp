/*
 * Reports command targets from the rule state that are declared but not phony and not made by
 * their own recipe, and attaches a fix that declares them. check looks at one parsed file and
 * skips names in .PHONY or created by an active recipe line of their own rule. check_project works
 * from the project's target index, groups findings by the file of each target's first definitely
 * active declaration, and gives only the entry file a fix. Both fixes leave out targets that a
 * pattern rule would otherwise give a recipe, and there is no fix when a double-colon .PHONY rule
 * is present.
 */
#include "rules/phony_command_targets_rule.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "project/project.h"
#include "rules/conditional_lines.h"
#include "rules/pattern_recipes.h"
#include "rules/phony_fix.h"
#include "rules/rule_support.h"
#include "rules/target_creation.h"
#include "syntax/classify.h"
#include "syntax/parsed_file.h"
#include "syntax/reference_scan.h"

namespace oxle::rules {
namespace {

using NameSet = std::unordered_set<std::string_view>;

// Indexed by line number: the logical lines that start there outside a statically false branch.
std::vector<bool> active_lines(const syntax::ParsedFile& parsed) {
    // The vector is sized by the last line's end so every start line indexes in range, and an
    // empty file gets one slot. Slots start false, so continuation lines read as inactive.
    std::vector<bool> active(parsed.lines.empty() ? 1 : parsed.lines.back().end_line + 1, false);
    for (const syntax::LogicalLine& line : parsed.lines) {
        if (line.branch != syntax::StaticBranch::Inactive) active[line.start_line()] = true;
    }
    return active;
}

// Lines past the vector read as inactive instead of going out of range.
bool is_active(const std::vector<bool>& active, std::size_t line) { return line < active.size() && active[line]; }

// The command targets of the file whose own active recipe lines make them.
NameSet self_created_names(const syntax::ParsedFile& parsed, const std::set<std::string>& command_targets) {
    NameSet created;
    const std::vector<bool> active = active_lines(parsed);
    for (const syntax::RuleDecl& rule : parsed.rules) {
        if (!is_active(active, rule.line)) continue;
        for (const std::string& target : rule.targets) {
            // A name already found created by an earlier rule is not searched again.
            if (!command_targets.contains(target) || created.contains(target)) continue;
            const bool creates = std::ranges::any_of(rule.recipe, [&](const syntax::RecipeLine& recipe) {
                // Only this rule's own recipe lines count, and a line in a statically false branch
                // does not count even when the rule line is active.
                return is_active(active, recipe.line) && recipe_creates_target(recipe.command, target, OperandMode{});
            });
            if (creates) created.insert(target);
        }
    }
    return created;
}

std::vector<std::string> names_of(const std::vector<CommandTargetFinding>& findings) {
    std::vector<std::string> names;
    names.reserve(findings.size());
    for (const CommandTargetFinding& finding : findings) names.push_back(finding.name);
    return names;
}

lint::Diagnostic command_target_diagnostic(std::string_view code, const std::vector<CommandTargetFinding>& findings) {
    // The diagnostic sits at the first finding, so findings must not be empty. The callers keep
    // them in order of position.
    return finding_at(code, phony_target_message(names_of(findings)), findings.front().line,
                      findings.front().column, lint::Severity::Warning);
}

void attach_fix(lint::Diagnostic& diagnostic, std::optional<lint::Fix> fix) {
    diagnostic.fix = std::move(fix);
    // fixable follows the fix, so a missing fix leaves it false.
    diagnostic.fixable = diagnostic.fix.has_value();
}

std::optional<project::TriState> evaluated_activity(const project::Project& project, std::size_t file,
                                                    std::size_t line) {
    const project::TriState* activity = project.scope.line_activity.find(project::FileLine{file, line});
    // A line the evaluation did not record gives none, which differs from a recorded False.
    if (activity == nullptr) return std::nullopt;
    return *activity;
}

// Whether an active recipe line of some declaration of the target makes it; a recipe line that
// the evaluation found False does not count.
bool project_recipe_creates(const project::Project& project, const project::ProjectTarget& target) {
    for (const project::ProjectDeclaration& declaration : target.declarations) {
        const std::vector<syntax::RuleDecl>& rules = project.files[declaration.file].parsed.rules;
        // equal_range needs the rules sorted by line, and it yields every rule starting on the
        // declaration's line.
        auto [first, last] = std::ranges::equal_range(rules, declaration.line, {}, &syntax::RuleDecl::line);
        for (const syntax::RuleDecl& rule : std::ranges::subrange(first, last)) {
            for (const syntax::RecipeLine& recipe : rule.recipe) {
                // Only recipe lines known False are skipped; True, unknown and unrecorded lines
                // all count.
                if (evaluated_activity(project, declaration.file, recipe.line) == project::TriState::False) continue;
                if (recipe_creates_target(recipe.command, target.name, OperandMode{&project})) return true;
            }
        }
    }
    return false;
}

// The first declaration the index finds definitely active, or none.
const project::ProjectDeclaration* first_active_declaration(const project::Project& project,
                                                            const project::ProjectTarget& target) {
    for (const project::ProjectDeclaration& declaration : target.declarations) {
        // Declarations are tried in the index's order, and ones that are only possibly active are
        // passed over.
        if (is_true_line(project, declaration.file, declaration.line)) return &declaration;
    }
    return nullptr;
}

std::unordered_set<std::string> project_literal_phony_names(const project::Project& project) {
    std::unordered_set<std::string> names;
    for (const project::ProjectFile& file : project.files) {
        // The names of all files go into one set, so a name listed in any file counts.
        for (std::string& name : literal_phony_names(project, file.index)) names.insert(std::move(name));
    }
    return names;
}

bool any_file_declares_phony_with_double_colon(const project::Project& project) {
    return std::ranges::any_of(project.files, [](const project::ProjectFile& file) {
        return declares_phony_with_double_colon(file.parsed);
    });
}

// A target whose rules have no recipe of their own and that a pattern rule would give one loses
// that recipe once it is phony: the fix leaves it out.
std::vector<CommandTargetFinding> findings_to_declare(const std::vector<CommandTargetFinding>& findings,
                                                      const PatternRecipes& pattern_recipes,
                                                      const auto& has_own_recipe) {
    std::vector<CommandTargetFinding> kept;
    for (const CommandTargetFinding& finding : findings) {
        // A finding is kept when no pattern rule would supply it, or when it has a recipe of its
        // own anyway. Example: "test" with no recipe, plus "%: %.c" and a declared "test.c", is
        // dropped from the fix but still reported.
        if (!pattern_recipes.would_supply(finding.name) || has_own_recipe(finding.name)) kept.push_back(finding);
    }
    return kept;
}

// The fix of the findings that can be declared, or none when no finding can.
std::optional<lint::Fix> fix_for(const syntax::ParsedFile& parsed, const std::vector<CommandTargetFinding>& findings,
                                 std::string_view text, lint::PhonyPlacement placement) {
    // When filtering left no finding, there is no fix at all.
    if (findings.empty()) return std::nullopt;
    return phony_fix(parsed, findings, text, placement);
}

std::optional<lint::Fix> file_fix(const syntax::ParsedFile& parsed, const std::vector<CommandTargetFinding>& findings,
                                  std::string_view text, lint::PhonyPlacement placement) {
    // Any double-colon .PHONY rule in the file rules out a fix.
    if (declares_phony_with_double_colon(parsed)) return std::nullopt;
    const auto has_own_recipe = [&](std::string_view name) {
        // Any rule with a non-empty recipe that lists the name counts, whatever its branch.
        return std::ranges::any_of(parsed.rules, [&](const syntax::RuleDecl& rule) {
            return !rule.recipe.empty() && std::ranges::find(rule.targets, name) != rule.targets.end();
        });
    };
    return fix_for(parsed, findings_to_declare(findings, PatternRecipes::of_file(parsed), has_own_recipe), text,
                   placement);
}

std::optional<lint::Fix> entry_file_fix(const project::Project& project,
                                        const std::vector<CommandTargetFinding>& findings,
                                        lint::PhonyPlacement placement) {
    // Every project file is checked here, not only the entry file.
    if (any_file_declares_phony_with_double_colon(project)) return std::nullopt;
    const project::ProjectTargets& targets = project::project_targets(project);
    const auto has_own_recipe = [&](std::string_view name) {
        auto target = targets.find(name);
        return target != targets.end() &&
               std::ranges::any_of(target->second.declarations, &project::ProjectDeclaration::has_recipe);
    };
    const project::ProjectFile& entry = project.files[project.entry];
    // Edits are made against the entry file's source, so the findings must carry that file's
    // lines.
    return fix_for(entry.parsed, findings_to_declare(findings, PatternRecipes::of_project(project), has_own_recipe),
                   entry.source, placement);
}

}  // namespace

std::string phony_target_message(const std::vector<std::string>& names) {
    // For one name the message is singular; for several it reads "Targets 'a', 'b' should be
    // declared .PHONY".
    if (names.size() == 1) return fmt::format("Target '{}' should be declared .PHONY", names.front());
    return fmt::format("Targets '{}' should be declared .PHONY", fmt::join(names, "', '"));
}

std::vector<std::string> literal_phony_names(const project::Project& project, std::size_t file) {
    std::vector<std::string> names;
    for (const syntax::LogicalLine& line : project.files[file].parsed.lines) {
        const std::optional<syntax::RuleSeparator> separator = phony_rule_separator(line);
        // Only lines the evaluation found True count; False, unknown and unrecorded lines are
        // skipped.
        if (!separator || evaluated_activity(project, file, line.start_line()) != project::TriState::True) continue;
        std::string_view rest = std::string_view(line.text).substr(separator->offset + separator->length);
        const std::optional<std::size_t> semicolon = syntax::find_top_level_char(rest, ';');
        const std::optional<std::size_t> hash = syntax::find_top_level_char(rest, '#');
        // The words are cut at whichever of a top-level ';' or '#' comes first. Example: ".PHONY:
        // all clean ; @echo" keeps " all clean ".
        rest = rest.substr(0, std::min(semicolon.value_or(rest.size()), hash.value_or(rest.size())));
        for (std::string& word : syntax::split_make_words(rest)) {
            // Words holding a reference are dropped, since their value is not known here.
            if (word.find('$') == std::string::npos) names.push_back(std::move(word));
        }
    }
    return names;
}

std::vector<lint::Diagnostic> PhonyCommandTargetsRule::check(const syntax::ParsedFile& parsed,
                                                             std::string_view text) const {
    const auto is_command_target = [&](const std::string& target) { return state_.command_targets.contains(target); };
    // The method returns early when no rule names a command target, before any sets are built.
    const bool any_command_target = std::ranges::any_of(
        parsed.rules, [&](const syntax::RuleDecl& rule) { return std::ranges::any_of(rule.targets, is_command_target); });
    if (!any_command_target) return {};

    // These sets hold views into parsed, which outlives this call.
    const NameSet phony(parsed.phony.begin(), parsed.phony.end());
    const NameSet self_created = self_created_names(parsed, state_.command_targets);
    NameSet recorded;
    std::vector<CommandTargetFinding> findings;
    for (const syntax::RuleDecl& rule : parsed.rules) {
        for (const std::string& target : rule.targets) {
            if (!is_command_target(target) || phony.contains(target) || self_created.contains(target)) continue;
            // Each name is reported once, at the position of the first rule that lists it.
            if (recorded.insert(target).second) findings.push_back({target, rule.line, rule.column});
        }
    }
    if (findings.empty()) return {};
    lint::Diagnostic diagnostic = command_target_diagnostic(code(), findings);
    attach_fix(diagnostic, file_fix(parsed, findings, text, state_.placement));
    return {std::move(diagnostic)};
}

std::vector<lint::Diagnostic> PhonyCommandTargetsRule::check_project(const project::Project& project) const {
    const project::ProjectTargets& targets = project::project_targets(project);
    // The set is built lazily, so .PHONY lines are scanned only when some target passes the checks
    // before it.
    std::optional<std::unordered_set<std::string>> literal_phony;  // read once some target needs it
    std::map<std::size_t, std::vector<CommandTargetFinding>> findings_by_file;
    // command_targets is a std::set, so names come in byte order.
    for (const std::string& name : state_.command_targets) {  // byte order, as the index's names
        auto entry = targets.find(name);
        if (entry == targets.end()) continue;
        const project::ProjectTarget& target = entry->second;
        // A target that the index already marks phony, or that has no declaration, is skipped.
        if (target.phony || target.declarations.empty()) continue;
        if (!literal_phony) literal_phony = project_literal_phony_names(project);
        // A name in a literal .PHONY line of any file is also treated as declared.
        if (literal_phony->contains(name) || project_recipe_creates(project, target)) continue;
        // A target with no definitely active declaration is not reported at all.
        if (const project::ProjectDeclaration* declaration = first_active_declaration(project, target)) {
            findings_by_file[declaration->file].push_back({name, declaration->line, declaration->column});
        }
    }

    std::vector<lint::Diagnostic> diagnostics;
    for (auto& [file, findings] : findings_by_file) {
        // Each file's findings are ordered by position, with the name breaking ties, so the
        // diagnostic sits at the first one.
        std::ranges::stable_sort(findings, [](const CommandTargetFinding& a, const CommandTargetFinding& b) {
            return std::tie(a.line, a.column, a.name) < std::tie(b.line, b.column, b.name);
        });
        lint::Diagnostic diagnostic = command_target_diagnostic(code(), findings);
        // The diagnostic names the file that holds the reported declarations.
        diagnostic.path = project.files[file].path;
        // Only the file being linted is ever rewritten.
        if (file == project.entry) attach_fix(diagnostic, entry_file_fix(project, findings, state_.placement));
        diagnostics.push_back(std::move(diagnostic));
    }
    return diagnostics;
}

}  // namespace oxle::rules
