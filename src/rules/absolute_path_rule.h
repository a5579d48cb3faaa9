#pragma once
// MK202: assignment values and recipe commands that hold a hardcoded absolute path, Unix style
// (/usr/local/bin) or Windows style (C:\tools).

#include <string_view>

#include "rules/registered_rule.h"

namespace oxle::rules {

// A word longer than one byte that starts with one '/' but not "//", or a word of at least three
// characters whose second is ':' and third '\'. Words are runs without white space.
bool is_absolute_path_word(std::string_view word);

class AbsolutePathRule final : public RegisteredRule {
public:
    AbsolutePathRule() : RegisteredRule("MK202") {}

    // Reads the assignments and recipe lines; the text is not used.
    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
};

}  // namespace oxle::rules
