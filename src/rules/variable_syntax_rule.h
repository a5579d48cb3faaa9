#pragma once
// MK002: literal variable names holding characters Make cannot accept in a name.

#include "lint/lint_rule.h"

namespace oxle::rules {

class VariableSyntaxRule final : public lint::LintRule {
public:
    std::string_view code() const override { return "MK002"; }
    std::string_view name() const override { return "Invalid variable syntax"; }
    std::string_view description() const override {
        return "Literal variable names must not contain ':', '#', or '='. Computed variable names are accepted by "
               "GNU Make.";
    }
    lint::Category category() const override { return lint::Category::Syntax; }

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
};

}  // namespace oxle::rules
