#pragma once
// MK001: recipe lines indented with spaces instead of the recipe prefix.

#include "lint/lint_rule.h"

namespace oxle::rules {

class RecipeTabRule final : public lint::LintRule {
public:
    std::string_view code() const override { return "MK001"; }
    std::string_view name() const override { return "Recipe must use tab indentation"; }
    std::string_view description() const override {
        return "Makefile recipes (commands) must be indented with a tab character, or with the prefix set by "
               ".RECIPEPREFIX, not spaces. This is a requirement of the Make syntax.";
    }
    lint::Category category() const override { return lint::Category::Syntax; }
    bool fixable() const override { return true; }
    bool formats() const override { return true; }

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
};

}  // namespace oxle::rules
