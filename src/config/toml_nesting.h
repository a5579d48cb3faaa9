#pragma once
// A quick lexical pass over TOML text that bounds how deeply its tables and arrays nest, before
// the text reaches a parser that would build (and later tear down) the nesting recursively.

#include <cstddef>
#include <optional>
#include <string_view>

namespace oxle::config {

struct NestingPosition {
    std::size_t line;    // 1-based
    std::size_t column;  // 1-based, in characters
};

// Where the text first opens a table or array more than `limit` levels below the root, counting
// table headers, dotted keys, inline tables and arrays; none when it stays within the limit.
// A header segment that names an earlier array of tables ("[[a]]" then "[a.b]") hides one array
// level from this lexical count, so the real nesting can reach about twice the limit; that is
// still harmless for the parser, and the converter enforces the exact limit afterwards. Text
// that is not valid TOML is left to the parser to report.
std::optional<NestingPosition> find_excess_nesting(std::string_view text, std::size_t limit);

}  // namespace oxle::config
