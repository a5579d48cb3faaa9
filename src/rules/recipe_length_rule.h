#pragma once
// MK104: recipes with more logical command lines than configured.

#include <vector>

#include "lint/lint_rule.h"

namespace oxle::rules {

class RecipeLengthRule final : public lint::LintRule {
public:
    explicit RecipeLengthRule(const lint::RecipeLengthState& state) : state_(state) {}

    std::string_view code() const override { return "MK104"; }
    std::string_view name() const override { return "Recipe exceeds configured length"; }
    std::string_view description() const override;
    lint::Category category() const override { return lint::Category::Style; }

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;

private:
    lint::RecipeLengthState state_;
};

}  // namespace oxle::rules
