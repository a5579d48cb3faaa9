#pragma once
// The Unicode White_Space property, which is what "whitespace" means in Make text here.

#include <cstddef>
#include <string_view>

namespace oxle {

// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F and U+3000.
constexpr bool is_white_space(char32_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace detail {
// white_space_length_at for a lead byte of 0x80 or more.
std::size_t non_ascii_white_space_length_at(std::string_view text, std::size_t offset);
}  // namespace detail

// Byte length of the White_Space character starting at `offset`, or 0 when there is none.
// Inline for ASCII, which the parser asks about for nearly every byte it reads.
inline std::size_t white_space_length_at(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return 0;
    const auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80) return is_white_space(lead) ? 1 : 0;
    return detail::non_ascii_white_space_length_at(text, offset);
}

// Byte length of the White_Space character that ends just before `end`, or 0.
std::size_t white_space_length_before(std::string_view text, std::size_t end);

namespace detail {
// trim_start and trim_end past their ASCII blanks, where another White_Space character may follow.
std::string_view trim_start_from(std::string_view text, std::size_t offset);
std::string_view trim_end_from(std::string_view text, std::size_t end);
}  // namespace detail

// Inline with a loop over spaces and TABs: the parser trims nearly every piece of every line, and
// the other White_Space characters are rare.
inline std::string_view trim_start(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (white_space_length_at(text, i) != 0) return detail::trim_start_from(text, i);
    return text.substr(i);
}

inline std::string_view trim_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    if (end > 0) {
        const auto last = static_cast<unsigned char>(text[end - 1]);
        if (last >= 0x80 || is_white_space(last)) return detail::trim_end_from(text, end);
    }
    return text.substr(0, end);
}

inline std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

// Offset of the first White_Space character at or after `from`, or the text's size.
std::size_t find_white_space(std::string_view text, std::size_t from = 0);

}  // namespace oxle
