#pragma once
// Whether Make refuses a line that it reads as part of the makefile rather than as a recipe
// line (one indented with spaces, say). Make expands such a line while reading it: text that
// expands to nothing but blanks is skipped, text holding a ':' defines a rule, and anything else
// stops Make with "missing separator". Only a line whose expansion the file alone determines is
// judged refused.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace oxle::syntax {
struct ParsedFile;
}

namespace oxle::rules {

struct ReadLine {
    std::size_t line = 1;   // 1-based, the first line of a logical line of `parsed`
    std::string_view code;  // the text Make expands, comment removed
};

// One answer per line of `lines`, which come in ascending line order. The file is walked once,
// in Make's reading order, up to the last of them; variables take the values the walk gives
// them, automatic variables read as empty, and Make's own program variables (CC, RM, ...) keep
// their default values unless the file sets them.
std::vector<bool> refused_by_make(const syntax::ParsedFile& parsed, std::span<const ReadLine> lines);

// The verdict on one expanded text: not only blanks, and no ':'.
bool expansion_is_refused(std::string_view expanded);

}  // namespace oxle::rules
