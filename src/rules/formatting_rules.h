#pragma once
// MK105 and MK106: the layout rules of the formatter, for single-line assignments and rule
// headers made of plain characters.

#include <vector>

#include "lint/lint_rule.h"

namespace oxle::rules {

class AssignmentSpacingRule final : public lint::LintRule {
public:
    std::string_view code() const override { return "MK105"; }
    std::string_view name() const override { return "Use spaces around assignment operators"; }
    std::string_view description() const override;
    lint::Category category() const override { return lint::Category::Style; }
    bool fixable() const override { return true; }
    bool formats() const override { return true; }

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
};

class RuleHeaderSpacingRule final : public lint::LintRule {
public:
    std::string_view code() const override { return "MK106"; }
    std::string_view name() const override { return "Use consistent spacing in static rule headers"; }
    std::string_view description() const override;
    lint::Category category() const override { return lint::Category::Style; }
    bool fixable() const override { return true; }
    bool formats() const override { return true; }

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
};

}  // namespace oxle::rules
