#pragma once
// MK006: the problems the parser met while reading a Makefile, in one file and, across a project,
// only where the evaluation reached them.

#include <string>

#include "rules/registered_rule.h"
#include "syntax/records.h"

namespace oxle::rules {

// The finding text of one parse issue, without the sentence that names an expanded variable.
std::string parse_issue_message(const syntax::ParseIssueKind& kind);

class InvalidStatementRule final : public RegisteredRule {
public:
    InvalidStatementRule() : RegisteredRule("MK006") {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;
};

}  // namespace oxle::rules
