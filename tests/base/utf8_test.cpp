#include "base/utf8.h"

#include <gtest/gtest.h>

namespace oxle::utf8 {
namespace {

TEST(Utf8, CharCountCountsScalarValues) {
    EXPECT_EQ(char_count(""), 0u);
    EXPECT_EQ(char_count("abc"), 3u);
    EXPECT_EQ(char_count("é = 1"), 5u);
    EXPECT_EQ(char_count("\xF0\x9F\x98\x80x"), 2u);
    // Longer texts are counted in blocks of eight bytes: sequences that straddle a block
    // boundary, and a tail after the last whole block.
    EXPECT_EQ(char_count("abcdefg\xC3\xA9hijklm\xE3\x80\x80no"), 17u);
    EXPECT_EQ(char_count("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80xyz"), 7u);
    EXPECT_EQ(char_count(std::string(64, 'a')), 64u);
}

// Texts are read eight bytes at a time: every place of a character, and of a fault, in and
// around a word gives the same answer as one byte at a time.
TEST(Utf8, LongTextsAnswerAsShortOnes) {
    for (std::size_t at = 0; at <= 20; ++at) {
        const std::string padding(at, 'a');
        const std::string text = padding + "\xE2\x82\xAC" + std::string(20, 'b') + "\xC3\xA9";
        EXPECT_EQ(char_count(text), at + 22) << at;
        EXPECT_EQ(first_invalid_byte(text), std::nullopt) << at;
        EXPECT_EQ(first_invalid_byte(padding + "\xFF" + std::string(20, 'b')), at) << at;
        EXPECT_EQ(first_invalid_byte(padding + "\xE2\x82"), at) << at;
    }
}

TEST(Utf8, DecodeAndEncodeRoundTrip) {
    for (char32_t cp : {U'a', U'\u00E9', U'\u3000', U'\U0001F600', U'\uFFFD'}) {
        std::string text = encode(cp);
        auto decoded = decode_at(text, 0);
        EXPECT_EQ(decoded.code_point, cp);
        EXPECT_EQ(decoded.length, text.size());
    }
}

TEST(Utf8, FirstInvalidByte) {
    struct Case {
        std::string bytes;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"plain", std::nullopt},
        {"\xC3\xA9", std::nullopt},
        {"ab\xFF", 2},
        {"a\xC3", 1},                // truncated at the end
        {"\xE0\x80\x80", 0},         // overlong
        {"\xED\xA0\x80", 0},         // surrogate
        {"x\xF4\x90\x80\x80", 1},    // above U+10FFFF
        {"\xF0\x9F\x98\x80\x80", 4}, // stray continuation
    };
    for (const auto& c : cases) {
        EXPECT_EQ(first_invalid_byte(c.bytes), c.expected) << c.bytes;
    }
}

TEST(Utf8, DecodeLossyReplacesEachMaximalSubpart) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"ok", "ok"},
        {"a\xFF" "b", "a" + r + "b"},
        {"\xE2\x82", r},                  // truncated three-byte sequence: one subpart
        {"\xE2\x82x", r + "x"},
        {"\xF0\x9F\x98", r},              // truncated four-byte sequence
        {"\xC0\xAF", r + r},              // C0 never starts a sequence
        {"\xED\xA0\x80", r + r + r},      // surrogate: each byte on its own
        {"\xF4\x90\x80\x80", r + r + r + r},
        {"\x80\x80", r + r},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_lossy(c.bytes), c.expected) << c.bytes;
    }
}

}  // namespace
}  // namespace oxle::utf8
