#pragma once
// MK005: a special target listed together with other targets.

#include <string_view>

#include "rules/registered_rule.h"

namespace oxle::rules {

// Whether a target word is one of the special targets whose meaning changes when other targets
// share the rule line (exact, case-sensitive).
bool is_special_target(std::string_view word);

class SpecialTargetAloneRule final : public RegisteredRule {
public:
    SpecialTargetAloneRule() : RegisteredRule("MK005") {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
};

}  // namespace oxle::rules
