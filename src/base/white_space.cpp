/*
 * Recognises Unicode White_Space in UTF-8 text by bytes. ASCII is tested directly, while non-ASCII
 * candidates are first filtered by lead byte and then decoded. The trimming helpers step over one
 * whole character at a time, forwards through white_space_length_at and backwards through
 * white_space_length_before.
 */
#include "base/white_space.h"

#include "base/utf8.h"

namespace oxle {

namespace detail {

std::size_t non_ascii_white_space_length_at(std::string_view text, std::size_t offset) {
    const auto lead = static_cast<unsigned char>(text[offset]);
    // Every non-ASCII White_Space character starts with C2, E1, E2 or E3.
    if (lead != 0xC2 && lead != 0xE1 && lead != 0xE2 && lead != 0xE3) return 0;
    auto decoded = utf8::decode_at(text, offset);
    // The length test keeps a sequence that decode_at could not complete from counting as a
    // one-byte character.
    return decoded.length > 1 && is_white_space(decoded.code_point) ? decoded.length : 0;
}

}  // namespace detail

std::size_t white_space_length_before(std::string_view text, std::size_t end) {
    if (end == 0) return 0;
    unsigned char last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80) return is_white_space(last) ? 1 : 0;
    std::size_t start = end - 1;
    // Backs over at most three continuation bytes: U+3000 is E3 80 80, so start moves back two
    // places from end - 1.
    while (start > 0 && end - start < 4 && utf8::is_continuation(static_cast<unsigned char>(text[start]))) {
        --start;
    }
    std::size_t length = white_space_length_at(text, start);
    // The character found must end exactly at end; otherwise the bytes before end are not one
    // whole White_Space character, and the result is 0.
    return start + length == end ? length : 0;
}

namespace detail {

std::string_view trim_start_from(std::string_view text, std::size_t offset) {
    std::size_t i = offset;
    while (std::size_t n = white_space_length_at(text, i)) i += n;
    return text.substr(i);
}

std::string_view trim_end_from(std::string_view text, std::size_t end) {
    while (std::size_t n = white_space_length_before(text, end)) end -= n;
    return text.substr(0, end);
}

}  // namespace detail

std::size_t find_white_space(std::string_view text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Unsigned wrap-around puts every byte below 0x21 above 0x5F, so this one compare skips
        // exactly 0x21..0x7F.
        if (c - 0x21u < 0x5Fu) continue;  // visible ASCII and DEL: most bytes, none of them White_Space
        if (c < 0x80 ? is_white_space(c) : detail::non_ascii_white_space_length_at(text, i) != 0) return i;
    }
    return text.size();
}

}  // namespace oxle
