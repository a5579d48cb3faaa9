#pragma once
// Reads a TOML document into a configuration value. The only place that knows the TOML library.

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

}  // namespace oxle::config
