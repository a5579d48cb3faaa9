#pragma once
// The configuration's own path pattern matcher: "*" stays within one path component, "**"
// crosses "/", "**/" may also match nothing, "?" is one byte other than "/"; every other byte,
// brackets and braces included, matches itself. A backslash in the pattern is a "/".

#include <string_view>

namespace oxle::config {

// Whether `pattern` matches the whole of `text` (a "/"-separated relative path text).
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace oxle::config
