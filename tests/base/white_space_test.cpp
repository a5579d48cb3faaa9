/*
 * Tests the White_Space helpers. `is_white_space` is checked on single code points. The trim
 * functions and the byte-offset scanners are checked on UTF-8 text, where a multi-byte member must
 * be stepped over as one whole character and never matched byte by byte.
 */
#include "base/white_space.h"

#include <gtest/gtest.h>

namespace oxle {
namespace {

TEST(WhiteSpace, PropertyMembers) {
    for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                       U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
        EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
    }
    // Zero-width and format characters are not members, and neither are C0 controls outside the
    // run from tab to carriage return.
    for (char32_t c : {U'a', U'\x08', U'\x0E', U'\x1F', U'\u200B', U'\u180E', U'\uFEFF', U'\u2060'}) {
        EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
    }
}

TEST(WhiteSpace, TrimmingUsesTheWholeProperty) {
    EXPECT_EQ(trim("  a b \t"), "a b");
    EXPECT_EQ(trim("\u3000x\u00A0"), "x");
    EXPECT_EQ(trim_start("\u2028 x "), "x ");
    EXPECT_EQ(trim_end(" x\u205F"), " x");
    EXPECT_EQ(trim(" \t "), "");
    // A character that merely ends with a White_Space byte pattern is kept.
    EXPECT_EQ(trim_end("x\xC3\xA0"), "x\xC3\xA0");
}

TEST(WhiteSpace, LengthAtAndBefore) {
    std::string_view text = "a\u3000b";
    EXPECT_EQ(white_space_length_at(text, 0), 0u);
    // Offsets and lengths are in bytes. U+3000 takes three bytes, so it starts at offset 1 and
    // ends just before offset 4, which is why the length before 4 is 3.
    EXPECT_EQ(white_space_length_at(text, 1), 3u);
    EXPECT_EQ(white_space_length_before(text, 4), 3u);
    EXPECT_EQ(find_white_space(text), 1u);
    // With no white space in the text, `find_white_space` returns the text's size, 3 here.
    EXPECT_EQ(find_white_space("abc"), 3u);
}

}  // namespace
}  // namespace oxle
