#include "syntax/function_args.h"

#include "syntax/reference_scan.h"

namespace oxle::syntax {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The first "," or "$" at or after `from`, or the text's size. A byte loop: find_first_of would
// search the set once per byte.
std::size_t next_comma_or_dollar(std::string_view text, std::size_t from) {
    std::size_t i = from;
    while (i < text.size() && text[i] != ',' && text[i] != '$') ++i;
    return i;
}

// The first comma at or after `from` that cuts the text, or npos. A reference is skipped whole;
// an unterminated one ends the cutting.
std::size_t next_cutting_comma(std::string_view text, std::size_t from) {
    std::size_t i = next_comma_or_dollar(text, from);
    while (i < text.size()) {
        if (text[i] == ',') return i;
        const auto length = reference_length(text, i);
        if (!length) return npos;
        i = next_comma_or_dollar(text, i + *length);
    }
    return npos;
}

}  // namespace

std::vector<std::string_view> split_function_args(std::string_view text) {
    std::vector<std::string_view> args;
    std::size_t piece_start = 0;
    for (std::size_t comma; (comma = next_cutting_comma(text, piece_start)) != npos; piece_start = comma + 1) {
        args.push_back(text.substr(piece_start, comma - piece_start));
    }
    args.push_back(text.substr(piece_start));
    return args;
}

std::optional<std::pair<std::string_view, std::string_view>> split_two_function_args(std::string_view text) {
    const std::size_t comma = next_cutting_comma(text, 0);
    if (comma == npos || next_cutting_comma(text, comma + 1) != npos) return std::nullopt;
    return std::pair(text.substr(0, comma), text.substr(comma + 1));
}

}  // namespace oxle::syntax
