#pragma once
// Unified diffs of two texts, line by line, as `patch` reads them.

#include <cstddef>
#include <string>
#include <string_view>

namespace oxle::runner {

inline constexpr std::size_t kDiffContextLines = 3;

// The unified diff from `old_text` to `new_text` under the two header labels, with three lines
// of context; empty when the texts are equal. Lines keep their terminators, so a last line that
// gains or loses its newline differs and is followed by "\ No newline at end of file".
std::string unified_diff(std::string_view old_text, std::string_view new_text, std::string_view old_label,
                         std::string_view new_label);

}  // namespace oxle::runner
