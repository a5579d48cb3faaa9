/*
 * Decides whether the static walk of a project saw its whole target graph through a chain of
 * checks, each returning false at the first doubt. Project-wide conditions come first: structural
 * issues, include cycles and include status. Then each file is checked for parse issues, for the
 * activity of its lines and for the expansion of its rules' words. The per-file checks look
 * everything up in the one shared evaluation scope, keyed by the file's index and a line number.
 */
#include "rules/project_certainty.h"

#include <string_view>
#include <variant>
#include <vector>

#include "project/project.h"
#include "rules/file_line_cursor.h"

namespace oxle::rules {

namespace {

using project::FileLine;
using project::TriState;

// An include counts as certain only when it was loaded or skipped; any other status makes the
// whole graph uncertain.
bool includes_are_certain(const project::Project& project) {
    for (const project::IncludeRecord& record : project.includes) {
        const auto& state = record.status.state;
        if (!std::holds_alternative<project::IncludeStatus::Loaded>(state) &&
            !std::holds_alternative<project::IncludeStatus::Skipped>(state)) {
            return false;
        }
    }
    return true;
}

// An unrecognized line, or one holding an eval call in either bracket style, may add rules the
// walk never saw; the eval test is a plain substring search.
bool may_define_rules_unseen(const syntax::LogicalLine& line) {
    return line.kind.kind == syntax::LineKind::Unrecognized || line.text.find("$(eval") != std::string::npos ||
           line.text.find("${eval") != std::string::npos;
}

// Every line that could change the graph was walked with a known activity, and none of the
// active ones hides rules from the walk.
bool lines_are_certain(const project::EvalScope& scope, std::size_t file, const syntax::ParsedFile& parsed) {
    for (const syntax::LogicalLine& line : parsed.lines) {
        const syntax::LineKind kind = line.kind.kind;
        // Blank, comment and recipe lines cannot change the graph, so their activity is not
        // required.
        if (kind == syntax::LineKind::Blank || kind == syntax::LineKind::Comment || kind == syntax::LineKind::Recipe) {
            continue;
        }
        const TriState* activity = scope.line_activity.find(FileLine{file, line.start_line()});
        // A line the walk never recorded counts the same as one whose activity is unknown.
        if (activity == nullptr || *activity == TriState::Unknown) return false;
        // Only active lines are tested for hidden rules, since an inactive line's eval never runs.
        if (*activity == TriState::True && may_define_rules_unseen(line)) return false;
    }
    return true;
}

// Every rule statement not on a False line had its words expanded statically.
bool rules_are_certain(const project::EvalScope& scope, std::size_t file, const syntax::ParsedFile& parsed) {
    FileLineCursor<std::vector<project::RuleWords>> expanded(scope.rule_words);
    for (const syntax::RuleDecl& rule : parsed.rules) {
        // Target-specific assignments are skipped because they declare no edges.
        if (rule.target_assignment) continue;
        const FileLine at{file, rule.line};
        const TriState* activity = scope.line_activity.find(at);
        // A rule with no recorded activity is still checked; only a line known to be False is
        // excused.
        if (activity != nullptr && *activity == TriState::False) continue;
        const auto* words = expanded.find(at);
        // No expanded words, or an empty list, means the rule's targets or prerequisites were not
        // known statically.
        if (words == nullptr || words->empty()) return false;
    }
    return true;
}

}  // namespace

bool project_graph_is_certain(const project::Project& project) {
    if (project::project_has_structural_issues(project)) return false;
    if (!project.include_cycles.empty()) return false;
    if (!includes_are_certain(project)) return false;
    for (const project::ProjectFile& file : project.files) {
        if (!file.parsed.issues.empty()) return false;
        if (!lines_are_certain(project.scope, file.index, file.parsed)) return false;
        if (!rules_are_certain(project.scope, file.index, file.parsed)) return false;
    }
    return true;
}

}  // namespace oxle::rules
