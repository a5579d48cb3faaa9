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

std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);

// Offset of the first White_Space character at or after `from`, or the text's size.
std::size_t find_white_space(std::string_view text, std::size_t from = 0);

}  // namespace oxle
