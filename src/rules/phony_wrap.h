#pragma once
// Writing a ".PHONY:" declaration over several backslash-continued lines, and choosing the line
// ending such a rewrite must use at a given line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace oxle::rules {

// "\r\n" or "\n": the terminator of 1-based `line` (0 counts as 1); for the last line without
// terminator, or a line past the end, "\r\n" when the text uses it anywhere, else "\n".
std::string_view line_ending(std::string_view text, std::uint64_t line);

// ".PHONY:" followed by the words, a line closed with " \" whenever the next word (plus the " \"
// it would need, or the comment after the last word) would pass `width` characters; continuation
// lines start with eight spaces. The first word always stays on the ".PHONY:" line, so a result
// line can still be longer than `width`. Lines are joined by `ending`, without a final one.
std::string wrap_phony_declaration(const std::vector<std::string>& words, std::string_view comment,
                                   std::string_view ending, std::uint64_t width);

}  // namespace oxle::rules
