#pragma once
// MK005: a special target listed together with other targets.

#include <string_view>

#include "lint/lint_rule.h"

namespace oxle::rules {

// Whether a target word is one of the special targets whose meaning changes when other targets
// share the rule line (exact, case-sensitive).
bool is_special_target(std::string_view word);

class SpecialTargetAloneRule final : public lint::LintRule {
public:
    std::string_view code() const override { return "MK005"; }
    std::string_view name() const override { return "Special target must stand alone"; }
    std::string_view description() const override {
        return "GNU Make special targets should be the sole target on the left-hand side; combining one with "
               "ordinary targets changes the declaration's meaning.";
    }
    lint::Category category() const override { return lint::Category::Syntax; }

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
};

}  // namespace oxle::rules
