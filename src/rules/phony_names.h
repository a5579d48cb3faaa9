#pragma once
// Reading the names of a ".PHONY:" declaration for a rewrite: moving names onto other lines
// (MK101's wrap) or adding names to the list (MK201's fix). Every such rewrite takes its names
// from here, so that it never changes the list Make reads.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oxle::rules {

// The names of a declaration's words part (the text after ".PHONY:" up to its comment, with any
// blanks before the comment) when every name is plain, else none; an empty part has no names.
// Plain means the list reads the same once its names are rejoined with other blanks:
// - no '\' anywhere: an escape ties or hides characters ("my\ target", "\#x", "a\:b");
// - no '$' (a reference), '=' (a target-specific variable, whose value keeps its blanks), ';' (an
//   inline recipe), '|' (order-only names) or '#' (a comment: pass only the part before it);
// - names are separated by ASCII spaces and tabs, and no other white space occurs in the part,
//   since Make keeps U+00A0 and the like inside a name.
std::optional<std::vector<std::string>> plain_phony_names(std::string_view words_part);

}  // namespace oxle::rules
