/*
 * Provides byte-level UTF-8 routines in two groups. char_count and decode_at assume valid text and
 * check nothing. first_invalid_byte and decode_lossy validate through well_formed_length, whose
 * strict second-byte ranges reject overlong forms, surrogates and values above U+10FFFF. append
 * and encode write a code point as one to four bytes.
 */
#include "base/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace oxle::utf8 {

std::size_t char_count(std::string_view text) {
    // Continuation bytes are counted eight at a time: their top bit is set and the next is clear.
    constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;
    std::size_t continuations = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, text.data() + i, sizeof bytes);
        // The mask keeps a byte's top bit only when the bit below it is clear, the 10xxxxxx
        // pattern: 0xA9 is counted while 0xC3 is not. The shift moves bit 6 of each byte into bit
        // 7 of the same byte, so byte order does not affect the count.
        if (const std::uint64_t marks = bytes & ~(bytes << 1) & kTopBits) continuations += std::popcount(marks);
    }
    for (; i < text.size(); ++i) continuations += is_continuation(static_cast<unsigned char>(text[i]));
    // Each non-continuation byte starts a character: "é!" is C3 A9 21, which is three bytes less
    // one continuation, giving 2.
    return text.size() - continuations;
}

Decoded decode_at(std::string_view text, std::size_t offset) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
    unsigned char lead = byte(0);
    std::size_t length = sequence_length(lead);
    // A lone continuation or invalid lead, or a sequence cut off by the end of the text, comes
    // back as its own byte value with length 1; continuation bytes are not checked.
    if (length == 1 || offset + length > text.size()) return {lead, 1};
    // 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For C3 A9 this gives (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (byte(i) & 0x3F);
    return {cp, length};
}

void append(std::string& out, char32_t cp) {
    // The byte count follows the same boundaries that sequence_length reads back: one byte below
    // 0x80, two below 0x800, three below 0x10000, otherwise four.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encode(char32_t cp) {
    std::string out;
    append(out, cp);
    return out;
}

namespace {

// Length of the well-formed sequence at `i`, or 0 when it is not one; `prefix` receives the
// length of the longest valid prefix of an ill-formed sequence (its maximal subpart, at least 1).
// The second-byte ranges follow the Unicode table of well-formed byte sequences.
std::size_t well_formed_length(std::string_view s, std::size_t i, std::size_t& prefix) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = at(i);
    prefix = 1;
    if (b0 < 0x80) return 1;
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only start overlong two-byte forms, and F5 and above would exceed U+10FFFF,
    // so these leads and all continuation bytes fail at once with prefix 1.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        // With E0 the second byte must be A0..BF, excluding overlong forms; with ED it must be
        // 80..9F, excluding surrogates. F0 and F4 likewise bound four-byte forms to
        // U+10000..U+10FFFF.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < need; ++k) {
        // Running out of input is ill-formed too, and prefix keeps the bytes already accepted: E2
        // 82 at the very end gives prefix 2.
        if (i + k >= s.size()) return 0;
        unsigned char b = at(i + k);
        unsigned char low = k == 1 ? lo : 0x80;
        unsigned char high = k == 1 ? hi : 0xBF;
        if (b < low || b > high) return 0;
        // prefix counts the lead and the continuations accepted so far, so a failure at byte k
        // leaves it at k.
        prefix = k + 1;
    }
    return need;
}

}  // namespace

std::optional<std::size_t> first_invalid_byte(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t prefix;
        std::size_t length = well_formed_length(bytes, i, prefix);
        // Reports the lead byte's offset, not the offset of the byte inside the sequence that
        // broke it.
        if (length == 0) return i;
        i += length;
    }
    return std::nullopt;
}

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t prefix;
        std::size_t length = well_formed_length(bytes, i, prefix);
        if (length == 0) {
            append(out, kReplacement);
            // Skipping by the maximal subpart yields one U+FFFD per subpart: E2 82 41 becomes
            // U+FFFD then "A", and a lone 0x80 or 0xC0 becomes one U+FFFD.
            i += prefix;
        } else {
            // Well-formed sequences are copied unchanged, so valid input comes back byte for byte.
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace oxle::utf8
