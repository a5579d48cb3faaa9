#pragma once
// MK104: recipes with more logical command lines than configured.

#include <vector>

#include "rules/registered_rule.h"

namespace oxle::rules {

class RecipeLengthRule final : public RegisteredRule {
public:
    explicit RecipeLengthRule(const lint::RecipeLengthState& state) : RegisteredRule("MK104"), state_(state) {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;

private:
    lint::RecipeLengthState state_;
};

}  // namespace oxle::rules
