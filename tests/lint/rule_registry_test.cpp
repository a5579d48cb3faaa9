/*
 * Tests the rule registry: the names and descriptions that rule_info returns, how rule_doc_url
 * builds a page address from a code, and the words for categories. The last test checks which
 * fields of a default Diagnostic stay absent.
 */
#include "lint/rule_registry.h"

#include <gtest/gtest.h>

#include "lint/diagnostic.h"

namespace oxle::lint {
namespace {

TEST(RuleInfo, NamesAndDescriptionsAsRulesShowThem) {
    EXPECT_EQ(rule_info("MK001").name, "Recipe must use tab indentation");
    EXPECT_EQ(rule_info("MK213").name, "$(shell ...) in a variable Make expands every time it is read");
    EXPECT_EQ(rule_info("MK301").description,
              "Checks GNU constructs against an explicit POSIX.1-2017 or POSIX.1-2024 source-syntax profile. "
              "Reports nonportable assignments, directives, rules, special targets, functions, and automatic "
              "variables. Does not execute Make or certify recipe shell portability.");
    // Unknown codes throw instead of returning a default entry, and the lookup is case-sensitive:
    // "mk001" throws although "MK001" exists.
    EXPECT_THROW(rule_info("MK999"), std::out_of_range);
    EXPECT_THROW(rule_info("mk001"), std::out_of_range);
}

TEST(RuleDocUrl, BaseAddressThenLowerCasedCode) {
    // The address is the base followed by the lower-cased code and ".md".
    EXPECT_EQ(rule_doc_url("MK101"), std::string(kRuleDocBaseUrl) + "mk101.md");
    EXPECT_EQ(rule_doc_url("MK301"), "https://oxle.dev/rules/mk301.md");
    // Only ASCII letters change case.
    EXPECT_EQ(rule_doc_url("MK\xC3\x89"), std::string(kRuleDocBaseUrl) + "mk\xC3\x89.md");
    // Because the base ends in a slash, joining it to the file name needs no separator.
    EXPECT_TRUE(kRuleDocBaseUrl.ends_with('/'));
}

TEST(Category, Words) {
    EXPECT_EQ(category_word(Category::Syntax), "syntax");
    EXPECT_EQ(category_word(Category::Style), "style");
    EXPECT_EQ(category_word(Category::BestPractices), "best-practices");
}

// A finding without an end still carries a usable start; absent ends stay absent together.
TEST(Diagnostic, StartWithoutEnd) {
    // Only the code and start position are set; everything else keeps its default.
    Diagnostic diagnostic;
    diagnostic.code = "MK002";
    diagnostic.line = 4;
    diagnostic.column = 2;
    EXPECT_EQ(diagnostic.line, 4u);
    EXPECT_EQ(diagnostic.column, 2u);
    EXPECT_FALSE(diagnostic.end_line);
    EXPECT_FALSE(diagnostic.end_column);
    EXPECT_FALSE(diagnostic.fixable);
    EXPECT_FALSE(diagnostic.path);
    // Positions hold any 64-bit line number.
    diagnostic.line = std::uint64_t{1} << 40;
    EXPECT_EQ(diagnostic.line, std::uint64_t{1} << 40);
}

}  // namespace
}  // namespace oxle::lint
