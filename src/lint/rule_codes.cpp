/*
 * Finds rule codes by binary search over the sorted RULE_CODES table, matches codes typed by users
 * without regard to ASCII case, and names severities.
 */
#include "lint/rule_codes.h"

#include <algorithm>
#include <stdexcept>

#include "base/ascii.h"

namespace oxle::lint {

// The binary search in rule_code_index depends on this order; an entry out of place would make
// lookups miss codes that are present.
static_assert(std::is_sorted(RULE_CODES.begin(), RULE_CODES.end()), "rule codes must stay in byte order");

std::optional<std::size_t> rule_code_index(std::string_view code) {
    // lower_bound gives the first entry not less than code, so a miss shows as the end iterator or
    // as a different code at that spot.
    auto found = std::lower_bound(RULE_CODES.begin(), RULE_CODES.end(), code);
    if (found == RULE_CODES.end() || *found != code) return std::nullopt;
    return static_cast<std::size_t>(found - RULE_CODES.begin());
}

std::optional<std::size_t> find_rule_code(std::string_view typed) {
    // Every code is five ASCII bytes, so a longer text can be refused before copying it.
    if (typed.size() != RULE_CODES.front().size()) return std::nullopt;
    return rule_code_index(to_ascii_upper(typed));
}

std::string_view severity_word(Severity severity) {
    switch (severity) {
        case Severity::Error: return "error";
        case Severity::Warning: return "warning";
        case Severity::Info: return "info";
    }
    throw std::logic_error("unknown severity");
}

}  // namespace oxle::lint
