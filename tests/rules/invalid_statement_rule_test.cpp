/*
 * Checks rule MK006, which turns parse issues into diagnostics: its flags, the message of each
 * issue kind, and when a bad reference inside a recursively assigned value is reported.
 * Single-file cases run through testing::check_text and compare whole diagnostic lists, so order,
 * line and column all count. The project test writes an entry Makefile and an included inc.mk to a
 * scratch directory. It then checks which lines of taken or untaken conditional branches are
 * reported, and in what file order.
 */
#include "rules/invalid_statement_rule.h"

#include <gtest/gtest.h>

#include "project/project.h"
#include "rules/rule_set.h"
#include "rules/rule_support.h"
#include "rules/syntax_rules_support.h"
#include "support/scratch_dir.h"

namespace oxle::rules {
namespace {

// Builds an expected MK006 diagnostic. Every expectation in this file goes through it, so only
// line, column and message differ between them.
lint::Diagnostic issue_at(std::uint64_t line, std::uint64_t column, std::string message) {
    return finding_at("MK006", std::move(message), line, column);
}

TEST(InvalidStatementRuleTest, Flags) {
    auto rule = make_rule("MK006", {});
    EXPECT_EQ(rule->code(), "MK006");
    EXPECT_EQ(rule->name(), "Statement is not valid GNU Make syntax");
    EXPECT_EQ(rule->category(), lint::Category::Syntax);
    EXPECT_FALSE(rule->fixable());
    EXPECT_TRUE(rule->project_scope());
}

TEST(InvalidStatementRuleTest, EveryIssueKindHasItsMessage) {
    struct Case {
        std::string text;
        std::vector<lint::Diagnostic> findings;
    };
    // Unterminated references point at their '$', not at the line start. In "X := $(foo" that is
    // column 6, after X, a space, ':=' and another space. Each faulty line gives its own finding,
    // in line order.
    const std::vector<Case> cases = {
        {"        echo\n", {issue_at(1, 1, "Missing separator (did you mean a tab instead of 8 spaces?)")}},
        {"ifeq(a,b)\nendif\n", {issue_at(1, 1, "Missing separator: ifeq and ifneq must be followed by whitespace")}},
        {"foo\n", {issue_at(1, 1, "Missing separator: line is not a rule, an assignment, or a directive")}},
        {"\techo hi\n", {issue_at(1, 1, "Recipe commences before first target")}},
        {"X := $(foo\n", {issue_at(1, 6, "Unterminated variable reference: missing ')'")}},
        {"X := ${foo\n", {issue_at(1, 6, "Unterminated variable reference: missing '}'")}},
        {"X := $(subst a,b,c\n", {issue_at(1, 6, "Unterminated call to function 'subst': missing ')'")}},
        {"= 1\n", {issue_at(1, 1, "Empty variable name")}},
        {"define foo\nx\n", {issue_at(1, 1, "Missing 'endef' for 'define foo'")}},
        {"endef\n", {issue_at(1, 1, "'endef' without a matching 'define'")}},
        {"ifeq (a,b)\n", {issue_at(1, 1, "Missing 'endif' for 'ifeq (a,b)'")}},
        {"else\n", {issue_at(1, 1, "'else' without a matching conditional")}},
        {"all:\n\ttrue\nendif\n", {issue_at(3, 1, "'endif' without a matching conditional")}},
        {"ifeq (a,b)\nelse\nelse\nendif\n", {issue_at(3, 1, "Only one 'else' per conditional")}},
        {"foo\nbar\n",
         {issue_at(1, 1, "Missing separator: line is not a rule, an assignment, or a directive"),
          issue_at(2, 1, "Missing separator: line is not a rule, an assignment, or a directive")}},
        {"X = 1\nall:\n\techo $(X)\n", {}},
    };
    auto rule = make_rule("MK006", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(testing::check_text(*rule, c.text), c.findings);
    }
}

// An unterminated reference in a deferred value stops Make only where that value is expanded.
TEST(InvalidStatementRuleTest, DeferredValuesAreReportedWhenExpanded) {
    struct Case {
        std::string text;
        std::vector<lint::Diagnostic> findings;
    };
    // Appended to the message of a deferred issue, naming the variable whose expansion fails.
    const std::string suffix = " (GNU Make fails when 'X' is expanded)";
    // An issue in a '=' value is kept only when something expands the variable: a recipe, a ':='
    // value, or another recursive variable that is itself expanded. Its column is the '$' in the
    // value, which is 5 in "X = $(foo" and 3 on the continued line "  $(foo".
    const std::vector<Case> cases = {
        {"X = $(foo\n", {}},
        {"X = $(foo\nall:\n\techo $(X)\n", {issue_at(1, 5, "Unterminated variable reference: missing ')'" + suffix)}},
        {"X = $(subst a,b\nY := $(X)\n",
         {issue_at(1, 5, "Unterminated call to function 'subst': missing ')'" + suffix)}},
        // Expanded through another recursive variable.
        {"X = $(foo\nY = $(X)\nall:\n\techo $(Y)\n",
         {issue_at(1, 5, "Unterminated variable reference: missing ')'" + suffix)}},
        {"Y = 1\nX = a \\\n  $(foo\nall:\n\techo $(X)\n",
         {issue_at(3, 3, "Unterminated variable reference: missing ')'" + suffix)}},
        // The faulty value is replaced before anything expands it.
        {"X = $(foo\nX = ok\nall:\n\techo $(X)\n", {}},
        // Other issues of the file are reported whatever the binding test says.
        {"X = $(foo\nfoo\n", {issue_at(2, 1, "Missing separator: line is not a rule, an assignment, or a directive")}},
    };
    auto rule = make_rule("MK006", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(testing::check_text(*rule, c.text), c.findings);
    }
}

// The rule keeps a deferred issue only when its line falls inside an assignment of the variable it
// names. Moving the issue onto Y's line, with X still named, drops it.
TEST(InvalidStatementRuleTest, DeferredIssueOutsideEveryAssignmentOfItsVariableIsDropped) {
    const std::string text = "X = $(foo\nY = 2\nall:\n\techo $(X)\n";
    syntax::ParsedFile parsed = syntax::parse_makefile(text);
    ASSERT_EQ(parsed.issues.size(), 1u);
    EXPECT_EQ(make_rule("MK006", {})->check(parsed, text).size(), 1u);
    parsed.issues[0].line = 2;  // on Y's line, still naming X
    // A fresh rule checks the edited ParsedFile directly, while the text passed alongside it stays
    // unchanged.
    EXPECT_TRUE(make_rule("MK006", {})->check(parsed, text).empty());
}

TEST(InvalidStatementRuleTest, ProjectReportsReachedLinesAndStructuralIssues) {
    struct Case {
        std::string entry;
        std::string included;  // written as inc.mk
        std::vector<std::tuple<std::uint64_t, std::string, std::string>> findings;  // line, file, message
    };
    const std::string separator = "Missing separator: line is not a rule, an assignment, or a directive";
    // Lines in a branch whose condition is false, such as 'ifeq (a,b)', or inside an ifdef of an
    // unset name are not reported, while 'ifeq (a,a)' is. Structural issues are reported
    // regardless: a second else, a missing endif, or a stray else in inc.mk.
    const std::vector<Case> cases = {
        {"ifeq (a,b)\nfoo\nendif\n", "", {}},
        {"ifeq (a,a)\nfoo\nendif\n", "", {{2, "Makefile", separator}}},
        {"ifdef UNSET\nfoo\nendif\n", "", {}},
        {"ifeq (a,b)\nelse\nelse\nendif\n", "", {{3, "Makefile", "Only one 'else' per conditional"}}},
        // Structural issues stop Make wherever they stand, even on a line of an undecided branch.
        {"ifdef UNSET\ndefine x\nendif\n", "",
         {{1, "Makefile", "Missing 'endif' for 'ifdef UNSET'"}, {2, "Makefile", "Missing 'endef' for 'define x'"}}},
        // The entry file first, then the others in project order.
        {"include inc.mk\nfoo\n", "bar\n", {{2, "Makefile", separator}, {1, "inc.mk", separator}}},
        {"include inc.mk\n", "ifeq (a,b)\nbar\nendif\nelse\n",
         {{4, "inc.mk", "'else' without a matching conditional"}}},
        {"X = $(foo\nall:\n\techo $(X)\n", "",
         {{1, "Makefile", "Unterminated variable reference: missing ')' (GNU Make fails when 'X' is expanded)"}}},
        {"all:\n\techo\n", "", {}},
    };
    auto rule = make_rule("MK006", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry + "---\n" + c.included);
        // Each case gets its own directory, and inc.mk is written even when empty, since the entry
        // may include it.
        oxle::testing::ScratchDir dir;
        dir.write("inc.mk", c.included);
        auto project = project::build_project_from_source(dir / "Makefile", c.entry, project::ProjectOptions{});
        ASSERT_TRUE(project);
        std::vector<lint::Diagnostic> want;
        for (const auto& [line, file, message] : c.findings) {
            lint::Diagnostic d = issue_at(line, 1, message);
            // issue_at puts every expected finding at column 1. The only unterminated reference in
            // these cases sits at column 5, after "X = ".
            if (message.starts_with("Unterminated")) d.column = 5;
            // Paths lie inside the scratch directory, because the project reports each finding
            // against the file it came from.
            d.path = dir / file;
            want.push_back(d);
        }
        EXPECT_EQ(rule->check_project(*project), want);
    }
}

}  // namespace
}  // namespace oxle::rules
