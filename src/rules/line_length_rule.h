#pragma once
// MK101: physical lines longer than the configured maximum, with a rewrap of long .PHONY lists.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "lint/lint_rule.h"

namespace oxle::rules {

class LineLengthRule final : public lint::LintRule {
public:
    explicit LineLengthRule(const lint::LineLengthState& state) : state_(state) {}

    std::string_view code() const override { return "MK101"; }
    std::string_view name() const override { return "Line exceeds maximum length"; }
    std::string_view description() const override;
    lint::Category category() const override { return lint::Category::Style; }
    bool fixable() const override { return true; }
    bool formats() const override { return true; }

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;

private:
    // The rewrap of a plain, unconditional ".PHONY:" line that fits the maximum, or none.
    std::optional<lint::Fix> phony_wrap_fix(const syntax::ParsedFile& parsed, std::string_view line,
                                            std::size_t number, std::size_t length, std::string_view ending) const;

    lint::LineLengthState state_;
};

}  // namespace oxle::rules
