#pragma once
// MK101: physical lines longer than the configured maximum, with a rewrap of long .PHONY lists.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "rules/registered_rule.h"

namespace oxle::rules {

class LineLengthRule final : public RegisteredRule {
public:
    explicit LineLengthRule(const lint::LineLengthState& state) : RegisteredRule("MK101"), state_(state) {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;

private:
    // The rewrap of a plain, unconditional ".PHONY:" line that fits the maximum, or none.
    std::optional<lint::Fix> phony_wrap_fix(const syntax::ParsedFile& parsed, std::string_view line,
                                            std::size_t number, std::size_t length, std::string_view ending) const;

    lint::LineLengthState state_;
};

}  // namespace oxle::rules
