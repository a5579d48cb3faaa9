#pragma once
// Reads a TOML document into a configuration value, or finds where one value was written. The
// only place that knows the TOML library.

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "config/value.h"

namespace oxle::config {

// Tables and arrays may nest this deep below the document root, and no deeper: configuration
// never needs more, and a bound keeps a hostile file from exhausting the stack.
inline constexpr std::size_t kMaxNesting = 64;

// Parses UTF-8 TOML text into its root table. A syntax error or too deep a nesting is reported
// with the line and column where it was found.
Result<Table> parse_toml(std::string_view text);

// A value of the document's root table and the bytes of the text it was read from: for an inline
// table "{" to "}", for a table made by headers or dotted keys whatever the reader records as
// its source (which starts with neither "{" nor "}").
struct ValueSpan {
    bool is_table = false;
    std::size_t begin = 0;  // byte offsets into the text, end exclusive
    std::size_t end = 0;
};

// The span of the root table's value under `key`, none when the key is absent; fails as
// parse_toml does.
Result<std::optional<ValueSpan>> find_top_level_value(std::string_view text, std::string_view key);

}  // namespace oxle::config
