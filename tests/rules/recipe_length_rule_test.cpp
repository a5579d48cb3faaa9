/*
 * Tests the MK104 recipe length rule: first its fixed metadata, then a table of Makefile texts,
 * each checked against a given maximum through check_text. The whole diagnostics vector is
 * compared, so each expected finding must match code, message, position and severity exactly.
 * recipe_of builds the inputs and finding builds the expected diagnostics.
 */
#include "rules/recipe_length_rule.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/rule_set.h"
#include "rules/syntax_rules_support.h"

namespace oxle::rules {
namespace {

using testing::check_text;

// A rule "all:" followed by `count` recipe lines.
std::string recipe_of(std::size_t count, const std::string& command = "\techo step\n") {
    // With count 0 only the bare rule line is returned. The default command is tab-indented so
    // that each copy is read as a recipe line.
    std::string text = "all:\n";
    for (std::size_t i = 0; i < count; ++i) text += command;
    return text;
}

lint::Diagnostic finding(std::uint64_t line, std::uint64_t column, std::uint64_t count, std::uint64_t max) {
    lint::Diagnostic d;
    d.code = "MK104";
    // The text must equal the rule's own message, because EXPECT_EQ compares whole diagnostics;
    // finding(1, 1, 11, 10) gives "Recipe has 11 logical command lines (maximum 10); ...".
    d.message = fmt::format("Recipe has {} logical command lines (maximum {}); consider extracting a script", count, max);
    d.line = line;
    d.column = column;
    d.severity = lint::Severity::Warning;
    return d;
}

// Only metadata is checked here; the rule is built with a default-constructed state.
TEST(RecipeLengthRuleTest, Flags) {
    const auto rule = make_rule("MK104", lint::RecipeLengthState{});
    EXPECT_EQ(rule->code(), "MK104");
    EXPECT_EQ(rule->name(), "Recipe exceeds configured length");
    EXPECT_EQ(rule->description(),
              "Keep recipes within the configured number of logical command lines. Continuations count once; empty "
              "lines and shell comments do not count. This is an opt-in maintainability convention.");
    EXPECT_EQ(rule->category(), lint::Category::Style);
    EXPECT_FALSE(rule->fixable());
    EXPECT_FALSE(rule->fix_is_unsafe());
    EXPECT_FALSE(rule->project_scope());
    EXPECT_FALSE(rule->formats());
}

TEST(RecipeLengthRuleTest, Findings) {
    struct Case {
        std::string name;
        std::uint64_t max;
        std::string text;
        std::vector<lint::Diagnostic> findings;
    };
    const std::vector<Case> cases = {
        {"ElevenOverDefault", 10, recipe_of(11), {finding(1, 1, 11, 10)}},
        {"TenAtDefault", 10, recipe_of(10), {}},
        {"SilentCommandCounts", 1, recipe_of(2, "\t@echo hi\n"), {finding(1, 1, 2, 1)}},
        {"ContinuationCountsOnce", 1, "all:\n\techo a \\\n\t  b \\\n\t  c \\\n\t  d\n", {}},
        {"ContinuedCommandsCounted", 1, "all:\n\techo a \\\n\t  b\n\techo c\n", {finding(1, 1, 2, 1)}},
        {"ShellCommentsDoNotCount", 1, "all:\n\t# note\n\techo a\n\t  # indented note\n", {}},
        {"BlankRecipeLinesDoNotCount", 1, "all:\n\techo a\n\t \n\t\n", {}},
        {"CommentThenCommandInContinuation", 1, "all:\n\t# note \\\n\techo x\n\techo y\n", {finding(1, 1, 2, 1)}},
        {"CrLfPieces", 1, "all:\r\n\t# a \\\r\n\t\r\n\techo y\r\n", {}},
        {"InlineRecipeCounts", 1, "all: ; echo a\n\techo b\n", {finding(1, 1, 2, 1)}},
        {"PositionOfRule", 1, "X = 1\n\nbuild test:\n\techo a\n\techo b\n", {finding(3, 1, 2, 1)}},
        {"OneFindingPerRule", 1, "a:\n\tx\n\ty\nb:\n\tx\nc:\n\tx\n\ty\n\tz\n",
         {finding(1, 1, 2, 1), finding(6, 1, 3, 1)}},
        {"StaticallyFalseBranchSkipped", 1, "all:\n\techo a\nifeq (a,b)\n\techo b\n\techo c\nendif\n", {}},
        {"UnknownBranchCounts", 1, "all:\n\techo a\nifeq ($(X),b)\n\techo b\nendif\n", {finding(1, 1, 2, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rule is built per case with that case's maximum; SCOPED_TRACE labels a failure
        // with the case name.
        EXPECT_EQ(check_text(*make_rule("MK104", lint::RecipeLengthState{c.max}), c.text), c.findings);
    }
}

}  // namespace
}  // namespace oxle::rules
