#pragma once
// MK105 and MK106: the layout rules of the formatter, for single-line assignments and rule
// headers made of plain characters.

#include <vector>

#include "rules/registered_rule.h"

namespace oxle::rules {

class AssignmentSpacingRule final : public RegisteredRule {
public:
    AssignmentSpacingRule() : RegisteredRule("MK105") {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
};

class RuleHeaderSpacingRule final : public RegisteredRule {
public:
    RuleHeaderSpacingRule() : RegisteredRule("MK106") {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
};

}  // namespace oxle::rules
