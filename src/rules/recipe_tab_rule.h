#pragma once
// MK001: recipe lines indented with spaces instead of the recipe prefix.

#include "rules/registered_rule.h"

namespace oxle::rules {

class RecipeTabRule final : public RegisteredRule {
public:
    RecipeTabRule() : RegisteredRule("MK001") {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
};

}  // namespace oxle::rules
