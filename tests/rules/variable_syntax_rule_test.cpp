/*
 * Tests MK002, which reports literal variable names that contain characters Make forbids, such as
 * ':' or an escaped "\#", at column 1 of the defining line. Names containing $(...) are computed
 * and skipped. A colon after the '=' of an assignment belongs to the value, not the name. Each
 * define block is judged on its own, so two bad blocks give two findings.
 */
#include "rules/variable_syntax_rule.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "rules/rule_set.h"
#include "rules/rule_support.h"
#include "rules/syntax_rules_support.h"

namespace oxle::rules {
namespace {

TEST(VariableSyntaxRuleTest, Flags) {
    auto rule = make_rule("MK002", {});
    EXPECT_EQ(rule->code(), "MK002");
    EXPECT_EQ(rule->name(), "Invalid variable syntax");
    EXPECT_EQ(rule->category(), lint::Category::Syntax);
    EXPECT_FALSE(rule->fixable());
    EXPECT_FALSE(rule->project_scope());
    EXPECT_FALSE(rule->formats());
}

TEST(VariableSyntaxRuleTest, LiteralNamesWithForbiddenCharacters) {
    struct Case {
        std::string text;
        std::vector<lint::Diagnostic> findings;
    };
    // Every finding is at column 1, so rows give only the name and the line.
    auto invalid = [](std::string_view name, std::uint64_t line) {
        return finding_at("MK002", fmt::format("Invalid variable name: '{}'", name), line, 1);
    };
    const std::vector<Case> cases = {
        {"define a:b\nx\nendef\n", {invalid("a:b", 1)}},
        {"X = 1\n\\#b = 2\n", {invalid("\\#b", 2)}},
        {"define a:b\nendef\ndefine c:d\nendef\n", {invalid("a:b", 1), invalid("c:d", 3)}},
        // Computed names are left to Make.
        {"define $(V):x\nendef\n", {}},
        {"define x:y$(V)\nendef\n", {}},
        // Bytes beyond ASCII are plain name characters.
        {"define \xC3\xA9:b\nendef\n", {invalid("\xC3\xA9:b", 1)}},
        {"define \xC3\xA9\nendef\n", {}},
        {"X = 1\nY := a:b=c\n", {}},
        {"", {}},
    };
    auto rule = make_rule("MK002", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(testing::check_text(*rule, c.text), c.findings);
    }
}

}  // namespace
}  // namespace oxle::rules
