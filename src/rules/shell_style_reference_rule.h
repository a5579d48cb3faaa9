#pragma once
// MK211: "$VAR" written the way a shell writes a variable reference. Make reads it as the
// one-character variable V followed by the text "AR"; reported when V is not defined where the
// reference is read, with an unsafe fix to "$(VAR)" outside recipe text.

#include "rules/registered_rule.h"

namespace oxle::rules {

class ShellStyleReferenceRule final : public RegisteredRule {
public:
    ShellStyleReferenceRule() : RegisteredRule("MK211") {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
};

}  // namespace oxle::rules
