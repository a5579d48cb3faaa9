/*
 * Tests the table of rule codes and its two lookups, along with the words for severities.
 * rule_code_index matches case exactly. find_rule_code ignores case, and both return nullopt for
 * codes that are absent or badly formed.
 */
#include "lint/rule_codes.h"

#include <gtest/gtest.h>

namespace oxle::lint {
namespace {

TEST(RuleCodes, TableAndLookups) {
    EXPECT_EQ(RULE_CODES.size(), 32u);
    EXPECT_EQ(rule_code_index("MK001"), 0u);
    EXPECT_EQ(rule_code_index("MK301"), 31u);
    EXPECT_EQ(rule_code_index("mk301"), std::nullopt);
    // The lower-case "mk301" that rule_code_index refused is found here at the same index. "Mk10"
    // is too short, and "MK219" has the right shape but is not in the table.
    EXPECT_EQ(find_rule_code("mk301"), 31u);
    EXPECT_EQ(find_rule_code("Mk10"), std::nullopt);
    EXPECT_EQ(find_rule_code("MK219"), std::nullopt);
}

TEST(RuleCodes, EveryCodeIsMkAndThreeDigits) {
    for (std::string_view code : RULE_CODES) {
        ASSERT_EQ(code.size(), 5u);
        EXPECT_TRUE(code.starts_with("MK")) << code;
        // Every character after the "MK" prefix must be a digit.
        EXPECT_EQ(code.find_first_not_of("0123456789", 2), std::string_view::npos) << code;
    }
}

TEST(Severity, Words) {
    EXPECT_EQ(severity_word(Severity::Error), "error");
    EXPECT_EQ(severity_word(Severity::Warning), "warning");
    EXPECT_EQ(severity_word(Severity::Info), "info");
}

}  // namespace
}  // namespace oxle::lint
