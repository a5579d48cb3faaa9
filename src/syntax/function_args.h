#pragma once
// Splitting the argument text of a function call into its arguments.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace oxle::syntax {

// Cuts `text` at every comma outside variable references; plain parentheses and braces do not
// protect commas. An unterminated reference ends the cutting: the rest is the last argument.
// The pieces are untrimmed slices of `text`; there is always at least one.
std::vector<std::string_view> split_function_args(std::string_view text);

// The two pieces of split_function_args when there are exactly two, without building the list.
std::optional<std::pair<std::string_view, std::string_view>> split_two_function_args(std::string_view text);

}  // namespace oxle::syntax
