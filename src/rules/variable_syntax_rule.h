#pragma once
// MK002: literal variable names holding characters Make cannot accept in a name.

#include "rules/registered_rule.h"

namespace oxle::rules {

class VariableSyntaxRule final : public RegisteredRule {
public:
    VariableSyntaxRule() : RegisteredRule("MK002") {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
};

}  // namespace oxle::rules
