/*
 * Checks rule MK003, which reports conditional directives that do not pair up: its code, name,
 * category and flags, and the findings for a table of Makefile texts.
 */
#include "rules/conditional_structure_rule.h"

#include <gtest/gtest.h>

#include "rules/rule_set.h"
#include "rules/rule_support.h"
#include "rules/syntax_rules_support.h"

namespace oxle::rules {
namespace {

TEST(ConditionalStructureRuleTest, Flags) {
    auto rule = make_rule("MK003", {});
    EXPECT_EQ(rule->code(), "MK003");
    EXPECT_EQ(rule->name(), "Malformed conditional structure");
    EXPECT_EQ(rule->category(), lint::Category::Syntax);
    EXPECT_FALSE(rule->fixable());
    EXPECT_FALSE(rule->project_scope());
}

// Each unclosed if is reported at its own line, outermost first. After a plain else, any further
// else, with or without a condition, is the extra one. In the 'ifdef A / ifndef B' case, the else
// after the inner endif belongs to A and is valid.
TEST(ConditionalStructureRuleTest, UnbalancedDirectives) {
    struct Case {
        std::string text;
        std::vector<lint::Diagnostic> findings;
    };
    // Every finding sits at column 1 of the directive's line, including the space-indented endif
    // that follows a recipe line.
    auto at = [](std::uint64_t line, const char* message) { return finding_at("MK003", message, line, 1); };
    const char* kStrayElse = "Unexpected else without a matching if";
    const char* kExtraElse = "Conditional block contains more than one else";
    const char* kStrayEndif = "Unexpected endif without a matching if";
    const char* kUnclosed = "Conditional block is missing an endif";
    const std::vector<Case> cases = {
        {"all:\n\techo\n  endif\n", {at(3, kStrayEndif)}},
        {"ifdef A\nifdef B\nX = 1\n", {at(1, kUnclosed), at(2, kUnclosed)}},
        {"else\nX = 1\n", {at(1, kStrayElse)}},
        {"ifeq (a,b)\nelse\nelse ifeq (c,d)\nendif\n", {at(3, kExtraElse)}},
        {"ifeq (a,b)\nelse\nelse\nendif\n", {at(3, kExtraElse)}},
        {"ifeq (a,b)\nelse ifeq (c,d)\nelse ifdef X\nelse\nendif\n", {}},
        {"ifdef A\nifndef B\nendif\nelse\nendif\n", {}},
        {"", {}},
    };
    auto rule = make_rule("MK003", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(testing::check_text(*rule, c.text), c.findings);
    }
}

}  // namespace
}  // namespace oxle::rules
