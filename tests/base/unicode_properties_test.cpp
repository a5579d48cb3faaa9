#include "base/unicode_properties.h"

#include <gtest/gtest.h>

#include <vector>

namespace oxle::unicode {
namespace {

TEST(UnicodePropertiesTest, Table) {
    struct Case {
        char32_t c;
        bool alphabetic;
        bool uppercase;
        bool lowercase;
        bool numeric;
    };
    const std::vector<Case> cases = {
        {U'A', true, true, false, false},
        {U'z', true, false, true, false},
        {U'7', false, false, false, true},
        {U'_', false, false, false, false},
        {U'$', false, false, false, false},
        {0, false, false, false, false},
        {U'\u00E9', true, false, true, false},   // é
        {U'\u00C9', true, true, false, false},   // É
        {U'\u00DF', true, false, true, false},   // ß
        {U'\u00AA', true, false, true, false},   // ª: Other_Lowercase
        {U'\u00D7', false, false, false, false}, // ×, between two letter ranges
        {U'\u01C5', true, false, false, false},  // ǅ: title case is neither upper nor lower
        {U'\u03A3', true, true, false, false},   // Σ
        {U'\u4E2D', true, false, false, false},  // 中: caseless
        {U'\u05D0', true, false, false, false},  // א: caseless
        {U'\u216B', true, true, false, true},    // Ⅻ: Other_Uppercase, Nl
        {U'\u24D0', true, false, true, false},   // ⓐ: Other_Lowercase
        {U'\u0663', false, false, false, true},  // Arabic-Indic three
        {U'\u00BD', false, false, false, true},  // ½: No
        {U'\u02C1', true, false, true, false},   // last of an Alphabetic range; Other_Lowercase
        {U'\u02C2', false, false, false, false}, // first after it
        {U'\U0001D400', true, true, false, false},  // mathematical bold A
        {U'\U0001D41A', true, false, true, false},  // mathematical bold a
        {U'\U0010FFFF', false, false, false, false},
        {U'\U0001F600', false, false, false, false},  // an emoji
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.c));
        EXPECT_EQ(is_alphabetic(c.c), c.alphabetic);
        EXPECT_EQ(is_uppercase(c.c), c.uppercase);
        EXPECT_EQ(is_lowercase(c.c), c.lowercase);
        EXPECT_EQ(is_numeric(c.c), c.numeric);
        EXPECT_EQ(is_alphanumeric(c.c), c.alphabetic || c.numeric);
    }
}

}  // namespace
}  // namespace oxle::unicode
