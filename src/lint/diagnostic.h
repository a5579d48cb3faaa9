#pragma once
// One finding of a rule, with the optional fix that would repair it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lint/rule_codes.h"

namespace oxle::lint {

enum class Applicability : std::uint8_t { Safe, Unsafe };

// Replacement of the span from (start_line, start_column) to (end_line, end_column); all 1-based,
// columns counting characters.
struct TextEdit {
    std::uint64_t start_line = 0;
    std::uint64_t start_column = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_column = 0;
    std::string replacement;

    bool operator==(const TextEdit&) const = default;
};

struct Fix {
    std::string description;
    std::vector<TextEdit> edits;
    Applicability applicability = Applicability::Safe;

    bool operator==(const Fix&) const = default;
};

struct Diagnostic {
    std::string code;  // upper case, such as MK101
    std::string message;
    std::uint64_t line = 0;    // 1-based
    std::uint64_t column = 0;  // 1-based, in characters
    std::optional<std::uint64_t> end_line;
    std::optional<std::uint64_t> end_column;
    std::optional<std::string> path;  // set when the finding lies in another file of the project
    std::optional<Fix> fix;
    bool fixable = false;  // the fix will be applied under the current policy
    Severity severity = Severity::Warning;

    bool operator==(const Diagnostic&) const = default;
};

}  // namespace oxle::lint
