#pragma once
// UTF-8 helpers. Columns count Unicode scalar values, offsets count bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace oxle::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Length of the sequence a lead byte announces (1 for ASCII, continuation and invalid bytes).
inline constexpr std::size_t sequence_length(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 1;
}

inline constexpr bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Number of characters in valid UTF-8 text (each non-continuation byte starts one).
std::size_t char_count(std::string_view text);

// Decodes the character at `offset` of valid UTF-8 text; `length` is its byte length.
struct Decoded {
    char32_t code_point;
    std::size_t length;
};
Decoded decode_at(std::string_view text, std::size_t offset);

void append(std::string& out, char32_t code_point);
std::string encode(char32_t code_point);

// Offset of the first byte that does not belong to a well-formed sequence, or none.
std::optional<std::size_t> first_invalid_byte(std::string_view bytes);

// Decodes bytes as UTF-8, replacing each maximal invalid subpart with one U+FFFD.
std::string decode_lossy(std::string_view bytes);

}  // namespace oxle::utf8
