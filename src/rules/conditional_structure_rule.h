#pragma once
// MK003: unbalanced conditional directives.

#include "lint/lint_rule.h"

namespace oxle::rules {

class ConditionalStructureRule final : public lint::LintRule {
public:
    std::string_view code() const override { return "MK003"; }
    std::string_view name() const override { return "Malformed conditional structure"; }
    std::string_view description() const override {
        return "Make conditionals must have balanced if/endif directives and at most one else branch.";
    }
    lint::Category category() const override { return lint::Category::Syntax; }

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
};

}  // namespace oxle::rules
