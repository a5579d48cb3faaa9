/*
 * Reports the parse issues of a Makefile as findings, both for a single file and for every file of
 * a walked project. An unterminated reference inside a variable's deferred value is kept only when
 * that assignment is expanded somewhere in the file, which a lazily built judge decides. In the
 * project check, issues of define and conditional nesting are always kept. Other issues are kept
 * only on conditional lines or on lines the project's evaluation marks as active.
 */
#include "rules/invalid_statement_rule.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/overloaded.h"
#include "project/project.h"
#include "rules/rule_support.h"
#include "syntax/bindings.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {

namespace {

// Example: a call to 'foo' missing ')' inside the value of X reads "Unterminated call to function
// 'foo': missing ')' (GNU Make fails when 'X' is expanded)".
std::string unterminated_message(const syntax::UnterminatedReference& issue) {
    std::string message =
        issue.function ? fmt::format("Unterminated call to function '{}': missing '{}'", *issue.function, issue.closer)
                       : fmt::format("Unterminated variable reference: missing '{}'", issue.closer);
    if (issue.variable) message += fmt::format(" (GNU Make fails when '{}' is expanded)", *issue.variable);
    return message;
}

std::string separator_message(syntax::SeparatorHint hint) {
    // NotAStatement, and any value outside the enumerators, share the general message after the
    // switch.
    switch (hint) {
        case syntax::SeparatorHint::TabExpected:
            return "Missing separator (did you mean a tab instead of 8 spaces?)";
        case syntax::SeparatorHint::IfeqWithoutSpace:
            return "Missing separator: ifeq and ifneq must be followed by whitespace";
        case syntax::SeparatorHint::NotAStatement:
            break;
    }
    return "Missing separator: line is not a rule, an assignment, or a directive";
}

// Problems with define and conditional nesting stop Make wherever they stand, so a project check
// keeps them even on lines the evaluation did not reach.
bool is_structural(const syntax::ParseIssueKind& kind) {
    return std::holds_alternative<syntax::MissingEndef>(kind) ||
           std::holds_alternative<syntax::EndefWithoutDefine>(kind) ||
           std::holds_alternative<syntax::MissingEndif>(kind) ||
           std::holds_alternative<syntax::ElseWithoutConditional>(kind) ||
           std::holds_alternative<syntax::EndifWithoutConditional>(kind) ||
           std::holds_alternative<syntax::MultipleElse>(kind);
}

// Whether an unterminated reference in the deferred value of a variable is ever expanded in the
// file, which is when Make fails on it. The bindings and the assignments by name are built on the
// first question only, and shared by the later ones of the same check.
class DeferredValueTest {
public:
    explicit DeferredValueTest(const syntax::ParsedFile& parsed) : parsed_(parsed) {}

    // An unterminated reference on a line that no assignment of the variable encloses is taken as
    // never expanded.
    bool is_expanded(std::string_view variable, std::size_t line) {
        build_once();
        const std::optional<std::size_t> assignment = enclosing_assignment(variable, line);
        if (!assignment) return false;
        return judge_->is_expanded_anywhere(*assignment, *bindings_);
    }

private:
    void build_once() {
        // Later calls reuse the bindings, the judge and the index; a file without such an issue
        // builds none of them.
        if (bindings_) return;
        bindings_.emplace(syntax::build_bindings(parsed_));
        judge_.emplace(parsed_);
        for (std::size_t i = 0; i < parsed_.assignments.size(); ++i) {
            // Indices are pushed in file order, which the partition search below depends on.
            assignments_by_name_[parsed_.assignments[i].name].push_back(i);
        }
    }

    // The first assignment of the variable, in file order, whose lines enclose `line`. The
    // assignments of one name come in file order, so their lines and end lines never decrease.
    std::optional<std::size_t> enclosing_assignment(std::string_view variable, std::size_t line) const {
        auto found = assignments_by_name_.find(variable);
        if (found == assignments_by_name_.end()) return std::nullopt;
        const std::vector<std::size_t>& indices = found->second;
        auto candidate = std::partition_point(indices.begin(), indices.end(), [&](std::size_t index) {
            return parsed_.assignments[index].end_line < line;
        });
        if (candidate == indices.end() || parsed_.assignments[*candidate].line > line) return std::nullopt;
        return *candidate;
    }

    const syntax::ParsedFile& parsed_;
    std::optional<syntax::Bindings> bindings_;
    std::optional<syntax::ValueExpansionJudge> judge_;
    std::unordered_map<std::string_view, std::vector<std::size_t>> assignments_by_name_;
};

bool is_reported(const syntax::ParseIssue& issue, DeferredValueTest& deferred_values) {
    const auto* unterminated = std::get_if<syntax::UnterminatedReference>(&issue.kind);
    // Every issue other than an unterminated reference inside a variable value is reported
    // unconditionally.
    if (unterminated == nullptr || !unterminated->variable) return true;
    return deferred_values.is_expanded(*unterminated->variable, issue.line);
}

std::vector<lint::Diagnostic> file_findings(const syntax::ParsedFile& parsed, std::string_view code) {
    std::vector<lint::Diagnostic> findings;
    // One test per call, so its cached bindings never outlive the parsed file.
    DeferredValueTest deferred_values(parsed);
    for (const syntax::ParseIssue& issue : parsed.issues) {
        if (!is_reported(issue, deferred_values)) continue;
        findings.push_back(finding_at(code, parse_issue_message(issue.kind), issue.line, issue.column));
    }
    return findings;
}

// The logical line a physical line belongs to: the last one starting at or before it.
const syntax::LogicalLine* logical_line_at(const syntax::ParsedFile& parsed, std::size_t line) {
    auto after = std::upper_bound(parsed.lines.begin(), parsed.lines.end(), line,
                                  [](std::size_t value, const syntax::LogicalLine& logical) {
                                      return value < logical.start_line();
                                  });
    return after == parsed.lines.begin() ? nullptr : &*std::prev(after);
}

bool on_reached_line(const project::Project& project, const project::ProjectFile& file, std::size_t line) {
    const syntax::LogicalLine* logical = logical_line_at(file.parsed, line);
    if (logical == nullptr) return false;
    // Conditional directive lines count as reached without looking up their activity.
    if (logical->kind.kind == syntax::LineKind::Conditional) return true;
    const project::TriState* activity = project.scope.line_activity.find(project::FileLine{file.index, logical->start_line()});
    // Only a known True activity counts; a false or unknown activity, or no entry at all, drops
    // the finding.
    return activity != nullptr && *activity == project::TriState::True;
}

}  // namespace

std::string parse_issue_message(const syntax::ParseIssueKind& kind) {
    return std::visit(
        Overloaded{
            [](const syntax::MissingSeparator& issue) { return separator_message(issue.hint); },
            [](const syntax::RecipeBeforeFirstTarget&) { return std::string("Recipe commences before first target"); },
            [](const syntax::UnterminatedReference& issue) { return unterminated_message(issue); },
            [](const syntax::EmptyVariableName&) { return std::string("Empty variable name"); },
            [](const syntax::MissingEndef& issue) {
                return fmt::format("Missing 'endef' for 'define {}'", issue.name);
            },
            [](const syntax::EndefWithoutDefine&) { return std::string("'endef' without a matching 'define'"); },
            [](const syntax::MissingEndif& issue) { return fmt::format("Missing 'endif' for '{}'", issue.directive); },
            [](const syntax::ElseWithoutConditional&) { return std::string("'else' without a matching conditional"); },
            [](const syntax::EndifWithoutConditional&) {
                return std::string("'endif' without a matching conditional");
            },
            [](const syntax::MultipleElse&) { return std::string("Only one 'else' per conditional"); },
        },
        kind);
}

std::vector<lint::Diagnostic> InvalidStatementRule::check(const syntax::ParsedFile& parsed, std::string_view) const {
    return file_findings(parsed, code());
}

std::vector<lint::Diagnostic> InvalidStatementRule::check_project(const project::Project& project) const {
    std::vector<lint::Diagnostic> findings;
    for (const project::ProjectFile& file : project.files) {
        if (file.parsed.issues.empty()) continue;
        using Position = std::pair<std::uint64_t, std::uint64_t>;
        // Issues come in ascending (line, column) order, so this list is sorted for binary_search.
        std::vector<Position> structural;  // ascending, as the issues are
        for (const syntax::ParseIssue& issue : file.parsed.issues) {
            if (is_structural(issue.kind)) structural.emplace_back(issue.line, issue.column);
        }
        for (lint::Diagnostic& finding : file_findings(file.parsed, code())) {
            // A finding keeps its issue's line and column, so an exact match means it came from a
            // structural issue.
            const bool at_structural =
                std::binary_search(structural.begin(), structural.end(), Position(finding.line, finding.column));
            if (!at_structural && !on_reached_line(project, file, finding.line)) continue;
            finding.path = file.path;
            findings.push_back(std::move(finding));
        }
    }
    return findings;
}

}  // namespace oxle::rules
