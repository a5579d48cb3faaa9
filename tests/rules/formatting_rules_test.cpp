/*
 * Checks the formatting rules MK105 (spacing around assignment operators) and MK106 (spacing in
 * static rule headers). Each case gives a text, the exact findings, and the text after the fixes
 * are applied. expect_findings_and_fixes runs check_text, applies the findings' fixes with
 * apply_fixes and checks the result again. spacing and header build the expected diagnostics, and
 * the Flags tests pin each rule's code, name, description and the flags all formatters share.
 */
#include "rules/formatting_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lint/fix_apply.h"
#include "rules/rule_set.h"
#include "rules/syntax_rules_support.h"

namespace oxle::rules {
namespace {

using testing::check_text;

struct Case {
    std::string text;
    std::vector<lint::Diagnostic> findings;
    std::string fixed;  // empty: the text stays as it is
};

void expect_findings_and_fixes(const lint::LintRule& rule, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        const std::vector<lint::Diagnostic> findings = check_text(rule, c.text);
        EXPECT_EQ(findings, c.findings);
        // Only the edits carried by the findings are applied, so a case passes only if those edits
        // alone produce the expected text.
        const std::string fixed = lint::apply_fixes(c.text, findings).text;
        EXPECT_EQ(fixed, c.fixed.empty() ? c.text : c.fixed);
        // Formatting again finds nothing more.
        EXPECT_TRUE(check_text(rule, fixed).empty());
    }
}

// Columns count characters from 1, and end_column is one past the last replaced character. In 'CC
// :=   gcc  ' the span 3 to 10 covers the spaces, ':=' and the spaces before 'gcc'. ' := '
// replaces that span while the trailing spaces stay. The edit covers the same span as the finding.
lint::Diagnostic spacing(std::uint64_t line, std::uint64_t column, std::uint64_t end_column, std::string wanted) {
    lint::Diagnostic d;
    d.code = "MK105";
    d.message = "Use one space around the assignment operator";
    d.line = line;
    d.column = column;
    d.end_line = line;
    d.end_column = end_column;
    d.severity = lint::Severity::Warning;
    d.fix = lint::Fix{"Normalize assignment operator spacing",
                      {lint::TextEdit{line, column, line, end_column, std::move(wanted)}}, lint::Applicability::Safe};
    d.fixable = true;
    return d;
}

// The finding carries no end position, and its one edit replaces the header from column 1 up to
// head_end_column. In 'all:build ; echo done' the header is the first 10 characters, so the end is
// 11, and 'all: build ' keeps one space before the inline recipe.
lint::Diagnostic header(std::uint64_t line, std::uint64_t head_end_column, std::string wanted) {
    lint::Diagnostic d;
    d.code = "MK106";
    d.message = "Use consistent spacing in the static rule header";
    d.line = line;
    d.column = 1;
    d.severity = lint::Severity::Warning;
    d.fix = lint::Fix{"Normalize static rule header spacing",
                      {lint::TextEdit{line, 1, line, head_end_column, std::move(wanted)}}, lint::Applicability::Safe};
    d.fixable = true;
    return d;
}

// Both formatter rules are Style rules with a safe fix, checked one file at a time and marked as
// formatting.
void expect_formatter_flags(const lint::LintRule& rule) {
    EXPECT_EQ(rule.category(), lint::Category::Style);
    EXPECT_TRUE(rule.fixable());
    EXPECT_FALSE(rule.fix_is_unsafe());
    EXPECT_FALSE(rule.project_scope());
    EXPECT_TRUE(rule.formats());
}

TEST(AssignmentSpacingRuleTest, Flags) {
    const auto rule = make_rule("MK105", {});
    EXPECT_EQ(rule->code(), "MK105");
    EXPECT_EQ(rule->name(), "Use spaces around assignment operators");
    EXPECT_EQ(rule->description(),
              "Use one space around ordinary single-line assignment operators. Preserve the complete value, "
              "including trailing whitespace. Dynamic names, continuations, define bodies, and target-specific "
              "assignments are left alone.");
    expect_formatter_flags(*rule);
}

TEST(AssignmentSpacingRuleTest, FindingsAndFixedText) {
    // Columns are counted in characters, not bytes: in 'GRÖSSE=1' the '=' is character 7, though
    // in UTF-8 it is byte 8. With an empty value the gap after the operator goes too, so 'X =  '
    // becomes 'X ='. Each line keeps its CRLF ending.
    const std::vector<Case> cases = {
        {"CC=gcc\n", {spacing(1, 3, 4, " = ")}, "CC = gcc\n"},
        {"CC  :=   gcc  \n", {spacing(1, 3, 10, " := ")}, "CC := gcc  \n"},
        {"CC = gcc\n", {}, ""},
        {"X=\n", {spacing(1, 2, 3, " =")}, "X =\n"},
        {"X =  \n", {spacing(1, 2, 6, " =")}, "X =\n"},
        {"X =\n", {}, ""},
        {"export CC=gcc\n", {spacing(1, 10, 11, " = ")}, "export CC = gcc\n"},
        {"override X+=1 # c\n", {spacing(1, 11, 13, " += ")}, "override X += 1 # c\n"},
        {"A?=1\nB::=2\nC:::=3\nD!=echo\n",
         {spacing(1, 2, 4, " ?= "), spacing(2, 2, 5, " ::= "), spacing(3, 2, 6, " :::= "),
          spacing(4, 2, 4, " != ")},
         "A ?= 1\nB ::= 2\nC :::= 3\nD != echo\n"},
        {"X\t=\t1\n", {spacing(1, 2, 5, " = ")}, "X = 1\n"},
        {"GRÖSSE=1\n", {spacing(1, 7, 8, " = ")}, "GRÖSSE = 1\n"},
        {"X=ä=b\n", {spacing(1, 2, 3, " = ")}, "X = ä=b\n"},  // only the first operator
        {"X=1\r\nY=2\r\n", {spacing(1, 2, 3, " = "), spacing(2, 2, 3, " = ")}, "X = 1\r\nY = 2\r\n"},
        {"$(NAME)=1\n", {}, ""},
        {"target: X=1\n", {}, ""},
        {"X=a \\\n  b\n", {}, ""},
        {"X := a\\\n", {}, ""},
        {"define X\nA=1\nendef\n", {}, ""},
        // Lines GNU make does not read as assignments: spacing their '=' would change the names
        // they list ("unexport W = 4" unexports three names).
        {"unexport W=4\n", {}, ""},
        {"unexport W:=4\n", {}, ""},
        {"unexport override W=4\n", {}, ""},
        {"export unexport W=4\n", {}, ""},
        {"override unexport W=4\n", {}, ""},
        {"export X Y=1\n", {}, ""},
        {"vpath %.c W=4\n", {}, ""},
        // Assignments behind the modifiers Make takes, and variables named like a modifier.
        {"export override W=4\n", {spacing(1, 18, 19, " = ")}, "export override W = 4\n"},
        {"private export W=4\n", {spacing(1, 17, 18, " = ")}, "private export W = 4\n"},
        {"unexport=1\n", {spacing(1, 9, 10, " = ")}, "unexport = 1\n"},
        {"export unexport=1\n", {spacing(1, 16, 17, " = ")}, "export unexport = 1\n"},
        // Where a conditional may have changed the recipe prefix, a line that reads as an
        // assignment may be a recipe line to Make ("\tX=1" is one when MODE is unset).
        {"ifdef MODE\n.RECIPEPREFIX = >\nendif\na:\n\tX=1\n", {}, ""},
        {".RECIPEPREFIX != echo x\nX=1\n", {}, ""},
        {"ifdef MODE\n.RECIPEPREFIX = >\nendif\n.RECIPEPREFIX = >\nX=1\n", {spacing(5, 2, 3, " = ")},
         "ifdef MODE\n.RECIPEPREFIX = >\nendif\n.RECIPEPREFIX = >\nX = 1\n"},
    };
    expect_findings_and_fixes(*make_rule("MK105", {}), cases);
}

TEST(RuleHeaderSpacingRuleTest, Flags) {
    const auto rule = make_rule("MK106", {});
    EXPECT_EQ(rule->code(), "MK106");
    EXPECT_EQ(rule->name(), "Use consistent spacing in static rule headers");
    EXPECT_EQ(rule->description(),
              "Remove whitespace before a rule colon and use single spaces between literal targets and "
              "prerequisites. Preserve inline recipes, comments, and line endings. Skip expansions, escapes, "
              "patterns, continuations, and target-specific assignments.");
    expect_formatter_flags(*rule);
}

TEST(RuleHeaderSpacingRuleTest, FindingsAndFixedText) {
    // 'a  b:c|d' is 8 characters long, so the edit runs to column 9. 'c|d' stays joined, while 'b
    // |  c' becomes 'b | c'. In 'all:;echo' the edit spans only the first four characters, 'all:',
    // and becomes 'all: ', leaving ';echo' as it was.
    const std::vector<Case> cases = {
        {"all:build test\n", {header(1, 15, "all: build test")}, "all: build test\n"},
        {"all : build\n", {header(1, 12, "all: build")}, "all: build\n"},
        {"all:  build   test\n", {header(1, 19, "all: build test")}, "all: build test\n"},
        {"all:\n", {}, ""},
        {"all: build\n", {}, ""},
        {"all:build ; echo done\n", {header(1, 11, "all: build ")}, "all: build ; echo done\n"},
        {"all: build   # note\n", {header(1, 14, "all: build ")}, "all: build # note\n"},
        {"all: build   \n", {header(1, 14, "all: build")}, "all: build\n"},
        {"all :\n", {header(1, 6, "all:")}, "all:\n"},
        {"a  b:c|d\n", {header(1, 9, "a b: c|d")}, "a b: c|d\n"},
        {"a: b  |  c\n", {header(1, 11, "a: b | c")}, "a: b | c\n"},
        {"all:build\r\nx: y\r\n", {header(1, 10, "all: build")}, "all: build\r\nx: y\r\n"},
        {"all:;echo\n", {header(1, 5, "all: ")}, "all: ;echo\n"},
        {"%.o: %.c\n", {}, ""},
        {"a:: b\n", {}, ""},
        {"$(OBJ): x\n", {}, ""},
        {"a b &: c\n", {}, ""},
        {"obj/%.o: x\n", {}, ""},
        {"a: X = 1\n", {}, ""},
        {" all:build\n", {}, ""},
        {"a: b\\ c\n", {}, ""},
        {"all: *.c\n", {}, ""},
        {"%.o : %.c\n", {}, ""},
        {"all: a \\\n  b\n", {}, ""},
        {"all:b \\\n  c\n", {}, ""},
        // An export line is no rule to GNU make: "export a:b" exports the one name "a:b".
        {"export a:b\n", {}, ""},
        {"unexport a :b\n", {}, ""},
        // The prefix in force is in doubt: with MODE set, "all:b" begins with the prefix "a" and is a
        // recipe line.
        {"ifdef MODE\n.RECIPEPREFIX = a\nendif\nall:b\n", {}, ""},
    };
    expect_findings_and_fixes(*make_rule("MK106", {}), cases);
}

}  // namespace
}  // namespace oxle::rules
