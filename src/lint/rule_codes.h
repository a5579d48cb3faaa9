#pragma once
// The table of the 32 rule codes and the severity of a finding.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace oxle::lint {

inline constexpr std::size_t kRuleCount = 32;

// The one order for registries, defaults, active rule lists and "all"; it is also byte order.
inline constexpr std::array<std::string_view, kRuleCount> RULE_CODES = {
    "MK001", "MK002", "MK003", "MK004", "MK005", "MK006", "MK007", "MK101",
    "MK102", "MK103", "MK104", "MK105", "MK106", "MK201", "MK202", "MK203",
    "MK204", "MK205", "MK206", "MK207", "MK208", "MK209", "MK210", "MK211",
    "MK212", "MK213", "MK214", "MK215", "MK216", "MK217", "MK218", "MK301",
};

enum class Severity : std::uint8_t { Error, Warning, Info };

// "error", "warning" or "info".
std::string_view severity_word(Severity severity);

// Position of an exact (upper-case) code in RULE_CODES, or none.
std::optional<std::size_t> rule_code_index(std::string_view code);

// Position of a code typed by a user, compared after ASCII upper-casing, or none.
std::optional<std::size_t> find_rule_code(std::string_view typed);

inline bool is_rule_code(std::string_view code) { return rule_code_index(code).has_value(); }

}  // namespace oxle::lint
