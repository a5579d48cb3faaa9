#pragma once
// Configuration values written back as TOML text. Every form here reads back through a TOML
// reader to the value it was made from: strings use the escapes TOML defines, so control
// characters never reach the text raw.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/value.h"

namespace oxle::config {

// A TOML basic string: the text between double quotes with `"` and `\` escaped, the short escapes
// \b \t \n \f \r, "\uXXXX" (or "\UXXXXXXXX" past U+FFFF) for other control characters and for
// the invisible characters that would hide in a terminal (line and paragraph separators,
// zero-width and bidirectional marks, the byte-order mark, tag characters). Printable text,
// non-ASCII included, stays as it is. `text` must be valid UTF-8.
std::string toml_quoted_string(std::string_view text);

// A key as TOML writes it: bare when it is a non-empty run of ASCII letters, digits, '-' and
// '_', else a quoted string.
std::string toml_key(std::string_view key);

// One value as a TOML writer writes it: strings quoted, numbers, booleans and dates bare, arrays
// as "[a, b]", tables inline as "{ k = v, ... }" ("{}" when empty).
std::string toml_value_text(const Value& value);

// A string value as its bare text; anything else as toml_value_text.
std::string toml_value_display(const Value& value);

// "[" + the items as quoted strings joined by ", " + "]".
std::string display_toml_array(const std::vector<std::string>& items);

// "{" + each entry as quoted key " = " quoted value, joined by ", " + "}".
std::string display_inline_table(const std::map<std::string, std::string>& entries);

}  // namespace oxle::config
