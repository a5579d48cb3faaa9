/*
 * Turns each issue that syntax::conditional_index records for a parsed file into one MK003 finding
 * at the issue's line and column, with a message chosen by the issue's kind.
 */
#include "rules/conditional_structure_rule.h"

#include <string>

#include "rules/rule_support.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {

namespace {

std::string conditional_issue_message(syntax::ConditionalIssueKind kind) {
    switch (kind) {
        case syntax::ConditionalIssueKind::UnmatchedElse:
            return "Unexpected else without a matching if";
        case syntax::ConditionalIssueKind::ExtraElse:
            return "Conditional block contains more than one else";
        case syntax::ConditionalIssueKind::UnmatchedEndif:
            return "Unexpected endif without a matching if";
        case syntax::ConditionalIssueKind::UnclosedBlock:
            return "Conditional block is missing an endif";
    }
    // Reached only for a kind value outside the four handled above, so every value still gets a
    // message.
    return "Malformed conditional structure";
}

}  // namespace

std::vector<lint::Diagnostic> ConditionalStructureRule::check(const syntax::ParsedFile& parsed,
                                                              std::string_view) const {
    std::vector<lint::Diagnostic> findings;
    // Findings follow the order of the index's issue list; the parsed file alone supplies the
    // issues, so the text argument is ignored.
    for (const syntax::ConditionalIssue& issue : syntax::conditional_index(parsed).issues) {
        findings.push_back(finding_at(code(), conditional_issue_message(issue.kind), issue.line, issue.column));
    }
    return findings;
}

}  // namespace oxle::rules
