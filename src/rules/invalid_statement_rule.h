#pragma once
// MK006: the problems the parser met while reading a Makefile, in one file and, across a project,
// only where the evaluation reached them.

#include <string>

#include "lint/lint_rule.h"
#include "syntax/records.h"

namespace oxle::rules {

// The finding text of one parse issue, without the sentence that names an expanded variable.
std::string parse_issue_message(const syntax::ParseIssueKind& kind);

class InvalidStatementRule final : public lint::LintRule {
public:
    std::string_view code() const override { return "MK006"; }
    std::string_view name() const override { return "Statement is not valid GNU Make syntax"; }
    std::string_view description() const override {
        return "GNU Make stops reading a Makefile at a line it cannot parse: a missing separator, a recipe before "
               "the first target, an unterminated variable or function reference, an empty variable name, or an "
               "unbalanced define or conditional.";
    }
    lint::Category category() const override { return lint::Category::Syntax; }
    bool project_scope() const override { return true; }

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;
};

}  // namespace oxle::rules
