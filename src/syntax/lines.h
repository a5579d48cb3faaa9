#pragma once
// The two line passes of the parser: cutting a text into physical lines (with the recipe prefix
// in force at each), and joining them into classified logical lines with their static branch.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/line_types.h"

namespace oxle::syntax {

// The running `.RECIPEPREFIX` state of the physical-line pass.
struct RecipePrefixState {
    std::optional<char32_t> prefix;  // absent means TAB
    bool known = true;
    bool indeterminate = false;
    bool simple = true;  // never set, or last set with ":=", "::=" or ":::="

    bool operator==(const RecipePrefixState&) const = default;
};

// Physical lines of a text in order; none for an empty text.
std::vector<PhysicalLine> split_physical_lines(std::string_view text);

// Logical lines built from the physical lines of the same text. Their texts view `text`, or
// `joined_texts` where a text is not one piece of `text` (lines joined at a backslash): such
// texts are appended there. Both must stay put, unchanged, while the lines are in use.
std::vector<LogicalLine> join_logical_lines(std::string_view text, const std::vector<PhysicalLine>& physical_lines,
                                            std::string& joined_texts);

}  // namespace oxle::syntax
