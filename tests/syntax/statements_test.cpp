/*
 * Tests the statement pass of the makefile parser. It checks the issues parse_makefile reports,
 * each with a kind, line and column, and the records it builds for rules, recipe lines,
 * assignments, includes, conditionals, define blocks, .PHONY and .ONESHELL. Issue lists are
 * compared whole, so their count and order are checked along with each position. Further tests
 * cover check_references positions and results on pathological inputs. They also check that
 * parse_statements builds the same records whether it takes the LineSplits filled by parse_lines
 * or searches each line itself.
 */
#include "syntax/statements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>


namespace oxle::syntax {

// Readable failure output for issue lists.
void PrintTo(const ParseIssue& issue, std::ostream* out) {
    // Indexed by the variant's alternative index, so these names must stay in the order of
    // ParseIssueKind's alternatives.
    static constexpr const char* kNames[] = {
        "MissingSeparator", "RecipeBeforeFirstTarget", "UnterminatedReference",   "EmptyVariableName",
        "MissingEndef",     "EndefWithoutDefine",      "MissingEndif",            "ElseWithoutConditional",
        "EndifWithoutConditional", "MultipleElse"};
    *out << kNames[issue.kind.index()];
    // Only these four kinds carry fields; the others print just their name and position.
    if (const auto* separator = std::get_if<MissingSeparator>(&issue.kind)) {
        *out << "{hint " << static_cast<int>(separator->hint) << "}";
    } else if (const auto* reference = std::get_if<UnterminatedReference>(&issue.kind)) {
        *out << "{function " << reference->function.value_or("-") << ", variable " << reference->variable.value_or("-")
             << ", closer " << reference->closer << "}";
    } else if (const auto* endef = std::get_if<MissingEndef>(&issue.kind)) {
        *out << "{" << endef->name << "}";
    } else if (const auto* endif = std::get_if<MissingEndif>(&issue.kind)) {
        *out << "{" << endif->directive << "}";
    }
    *out << " at (" << issue.line << ", " << issue.column << ")";
}

namespace {

using Words = std::vector<std::string>;
using Issues = std::vector<ParseIssue>;

ParsedFile parse(std::string_view text) { return parse_makefile(text); }

// Lines and columns are 1-based: "X = $(foo" puts its issue at (1, 5), the column of the "$".
ParseIssue at(ParseIssueKind kind, std::uint32_t line, std::uint32_t column) { return {std::move(kind), line, column}; }

// Takes the variable first because most cases name only it; the return fills the fields in their
// own order: function, variable, closer.
UnterminatedReference unclosed(std::optional<std::string> variable = std::nullopt, char closer = ')',
                               std::optional<std::string> function = std::nullopt) {
    return {std::move(function), std::move(variable), closer};
}

struct IssueCase {
    std::string text;
    Issues issues;
};

// SCOPED_TRACE puts each case's text into any failure from its comparison. The whole issue vector
// is compared, so an extra or reordered issue fails too.
void expect_issues(const std::vector<IssueCase>& cases) {
    for (const IssueCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "text: " << ::testing::PrintToString(c.text));
        EXPECT_EQ(parse(c.text).issues, c.issues);
    }
}

// --- parse issues ------------------------------------------------------------------------

TEST(ParseStatementsIssues, UnterminatedReferences) {
    // The column is that of the "$" opening the unclosed reference. A variable is named only when
    // the reference lies in the value of a recursive variable, set with "=" or appended to with
    // "+=" after "="; ":=" and appends to a ":=" variable name none. Directive lines such as
    // include, vpath, export and ifdef are checked too.
    expect_issues({
        {"X = $(foo", {at(unclosed("X"), 1, 5)}},
        {"X := $(foo", {at(unclosed(), 1, 6)}},
        {"X = a # $(b", {}},
        {"X = a \\\n  $(b", {at(unclosed("X"), 2, 3)}},  // found through the continuation
        {"X := ${a", {at(unclosed(std::nullopt, '}'), 1, 6)}},
        {"X := $(shell ls", {at(unclosed(std::nullopt, ')', "shell"), 1, 6)}},
        {"\u00e9\u00e9 := $(a", {at(unclosed(), 1, 7)}},  // column in characters
        {"A := x\nA += $(b", {at(unclosed(), 2, 6)}},       // appends to a simple variable
        {"A = x\nA += $(b", {at(unclosed("A"), 2, 6)}},
        {"foo $(bar", {at(unclosed(), 1, 5)}},  // and no MissingSeparator
        {"include $(a", {at(unclosed(), 1, 9)}},
        {"vpath %.c $(a", {at(unclosed(), 1, 11)}},
        {"export $(A", {at(unclosed(), 1, 8)}},
        {"ifdef $(A\nendif", {at(unclosed(), 1, 7)}},
        {"else $(x", {at(ElseWithoutConditional{}, 1, 1), at(unclosed(), 1, 6)}},
    });
}

// On a rule line a target-specific "=" value names its variable and ":=" does not. A recipe after
// ";" is scanned with "#" as plain text, while a "#" among prerequisites starts a comment.
TEST(ParseStatementsIssues, UnterminatedReferencesOnRuleLines) {
    expect_issues({
        {"t: $(a", {at(unclosed(), 1, 4)}},
        {"t: X = $(a", {at(unclosed("X"), 1, 8)}},
        {"t: X := $(a", {at(unclosed(), 1, 9)}},
        {"t: ; echo $(a", {at(unclosed(), 1, 11)}},
        {"t: ; echo # $(a", {at(unclosed(), 1, 13)}},  // "#" in a recipe hides nothing
        {"t: a # $(b", {}},
        {"t: X = a;# $(b", {at(unclosed("X"), 1, 12)}},  // the value runs past ";"
        {".PHONY: $(a", {at(unclosed(), 1, 9)}},
        {"t: \\\n  $(a", {at(unclosed(), 2, 3)}},
    });
}

// The parts of rule and assignment lines are found in their texts; the check of their
// references reads each line as written, terminator, leading blanks and continuations included.
TEST(ParseStatementsIssues, UnterminatedReferencesOnLinesAsWritten) {
    expect_issues({
        {"  X = $(a\r\n", {at(unclosed("X"), 1, 7)}},
        {"X := $(a) $(b\n", {at(unclosed(), 1, 11)}},
        {"$(X = 1\n", {at(unclosed(), 1, 1)}},
        {"X = a \\\r\n $(b\r\n", {at(unclosed("X"), 2, 2)}},
        {"t: X = $(a\r\n", {at(unclosed("X"), 1, 8)}},
        {"t: X = a;# $(b\r\n", {at(unclosed("X"), 1, 12)}},
        {"  t : $(a ; echo $(b\n", {at(unclosed(), 1, 7)}},  // the ";" lies inside the open reference
        {"t: a ; echo $(b\r\n", {at(unclosed(), 1, 13)}},
        {"$(t: a\n", {at(unclosed(), 1, 1)}},
        {"t: X = a \\\n  $(b\n", {at(unclosed("X"), 2, 3)}},
        {"t \\\n : $(a ; b\n", {at(unclosed(), 2, 4)}},
        {"t: \\\n X = a;# $(b\n", {at(unclosed(), 2, 10)}},  // as written, the ";" starts a recipe
        {"%.o: %.c \\\n ; echo $(a\n", {at(unclosed(), 2, 9)}},
        {"a b: %.x: %.y | $(o\n", {at(unclosed(), 1, 17)}},
    });
}

// Recipe lines and define body lines are checked with "#" as plain text. A define without endef is
// reported at the define keyword's own line and column, and its body is still checked. A define
// with no name reports only EmptyVariableName.
TEST(ParseStatementsIssues, RecipesAndDefines) {
    expect_issues({
        {"all:\n\techo $(x", {at(unclosed(), 2, 7)}},
        {"all:\n\techo # $(x", {at(unclosed(), 2, 9)}},
        {"define X :=\n$(a\nendef", {at(unclosed(), 2, 1)}},
        {"define X\n$(a\nendef", {at(unclosed("X"), 2, 1)}},
        {"define X\n# c\n  $(a\nendef", {at(unclosed("X"), 3, 3)}},  // "#" in a body hides nothing
        {"define X\nfoo", {at(MissingEndef{"X"}, 1, 1)}},
        {"  define X\nfoo", {at(MissingEndef{"X"}, 1, 3)}},
        {"define X\n$(a", {at(MissingEndef{"X"}, 1, 1), at(unclosed("X"), 2, 1)}},
        {"define\nendef", {at(EmptyVariableName{}, 1, 1)}},
        {"define\nfoo bar", {at(EmptyVariableName{}, 1, 1)}},  // no MissingEndef without a name
        {"define A\ndefine B\nendef\nendef\nendef", {at(EndefWithoutDefine{}, 5, 1)}},
        {"  endef", {at(EndefWithoutDefine{}, 1, 3)}},
    });
}

// A command line is reported when no rule is open: before any rule, after an assignment ends the
// rule, or after a rule line that is a target-specific assignment. Such a line is not checked for
// references, while a line under .PHONY is checked and then dropped.
TEST(ParseStatementsIssues, RecipeBeforeFirstTarget) {
    expect_issues({
        {"\techo", {at(RecipeBeforeFirstTarget{}, 1, 1)}},
        {"all:\n\ta\nX = 1\n\tb", {at(RecipeBeforeFirstTarget{}, 4, 1)}},
        {"t: X = 1\n\techo", {at(RecipeBeforeFirstTarget{}, 2, 1)}},
        {"\techo $(x", {at(RecipeBeforeFirstTarget{}, 1, 1)}},  // no reference check
        {".PHONY: a\n\techo $(x", {at(unclosed(), 2, 7)}},       // a recipe, then dropped
    });
}

// An assignment with nothing before its operator, standing alone or after a rule's colon, is
// reported at the line's first non-blank character. A target written as a reference may expand to
// anything and is not reported.
TEST(ParseStatementsIssues, EmptyVariableNames) {
    expect_issues({
        {"= 1", {at(EmptyVariableName{}, 1, 1)}},
        {"  = 1", {at(EmptyVariableName{}, 1, 3)}},
        {"export = 1", {}},  // assigns a variable named "export"
        {"t: = 1", {at(EmptyVariableName{}, 1, 1)}},
        {"  t: = 1", {at(EmptyVariableName{}, 1, 3)}},
        {"$(T): = 1", {}},  // the targets may expand to anything
    });
}

TEST(ParseStatementsIssues, MissingSeparators) {
    expect_issues({
        {"foo bar", {at(MissingSeparator{SeparatorHint::NotAStatement}, 1, 1)}},
        {"  foo bar", {at(MissingSeparator{SeparatorHint::NotAStatement}, 1, 1)}},
        {"        echo", {at(MissingSeparator{SeparatorHint::TabExpected}, 1, 1)}},
        {"       echo", {at(MissingSeparator{SeparatorHint::NotAStatement}, 1, 1)}},
        {"ifeq(a,b)\nendif", {at(MissingSeparator{SeparatorHint::IfeqWithoutSpace}, 1, 1)}},
        {"ifeq(a,b)",
         {at(MissingSeparator{SeparatorHint::IfeqWithoutSpace}, 1, 1), at(MissingEndif{"ifeq(a,b)"}, 1, 1)}},
        {"ifneq(a,b)\nendif", {at(MissingSeparator{SeparatorHint::IfeqWithoutSpace}, 1, 1)}},
        {"$(info hi)", {}},
        {"$(eval X) # y", {}},
        {".RECIPEPREFIX := $(P)\nfoo bar", {}},
        {".RECIPEPREFIX := $(P)\nall:\n\techo $(x", {}},  // recipes are not scanned either
        {".RECIPEPREFIX = >\n        echo", {at(MissingSeparator{SeparatorHint::NotAStatement}, 2, 1)}},
    });
}

// Chains of "else ifdef" are allowed, but any else after a plain else is MultipleElse.
// MissingEndif carries the directive text without its trailing comment and sits at the directive.
// An endif closes the innermost open conditional, so with three opened and one closed, the first
// two are reported.
TEST(ParseStatementsIssues, ConditionalStructure) {
    expect_issues({
        {"else\n", {at(ElseWithoutConditional{}, 1, 1)}},
        {"  else", {at(ElseWithoutConditional{}, 1, 3)}},
        {"ifdef A\nelse\nelse\nendif", {at(MultipleElse{}, 3, 1)}},
        {"ifdef A\nelse ifdef B\nelse ifdef C\nendif", {}},
        {"ifdef A\nelse\nelse ifdef B\nendif", {at(MultipleElse{}, 3, 1)}},
        {"endif", {at(EndifWithoutConditional{}, 1, 1)}},
        {"ifdef A\nendif\n endif", {at(EndifWithoutConditional{}, 3, 2)}},
        {"  ifdef A", {at(MissingEndif{"ifdef A"}, 1, 3)}},
        {"ifeq ($(A),b) # c", {at(MissingEndif{"ifeq ($(A),b)"}, 1, 1)}},
        {"ifdef A\nifdef B\nifdef C\nendif", {at(MissingEndif{"ifdef A"}, 1, 1), at(MissingEndif{"ifdef B"}, 2, 1)}},
        // Sorted by position although the missing endif is raised last.
        {"ifdef A\nfoo bar", {at(MissingEndif{"ifdef A"}, 1, 1), at(MissingSeparator{}, 2, 1)}},
    });
}

// Inside a branch known to be untaken, here an ifeq of two different constants, only conditional
// structure is reported: repeated else and missing endif. A define left open there reports no
// MissingEndef. A branch with an unknown outcome, such as ifdef, reports as if taken.
TEST(ParseStatementsIssues, InactiveBranchesSilenceAllButStructure) {
    expect_issues({
        {"ifeq (a,b)\nfoo bar\n$(x\n\techo\nX = $(a\n= 1\nendef\nt: = 1\n        x\nendif", {}},
        {"ifeq (a,b)\nifeq(x,y)\nendif\nendif", {}},
        {"ifeq (a,b)\nifdef B\nelse\nelse\nendif\nendif", {at(MultipleElse{}, 4, 1)}},
        {"ifeq (a,b)\nifdef B\nendif", {at(MissingEndif{"ifeq (a,b)"}, 1, 1)}},
        {"ifeq (a,b)\nifdef B", {at(MissingEndif{"ifeq (a,b)"}, 1, 1), at(MissingEndif{"ifdef B"}, 2, 1)}},
        {"ifeq (a,b)\ndefine X\nfoo", {at(MissingEndif{"ifeq (a,b)"}, 1, 1)}},
        {"ifeq (a,a)\nelse\nfoo\nendif", {}},                                        // the else branch is untaken
        {"ifeq (a,a)\nfoo\nendif", {at(MissingSeparator{}, 2, 1)}},                // taken
        {"ifdef X\nfoo\nendif", {at(MissingSeparator{}, 2, 1)}},                   // unknown still reports
        {"ifeq (a,b)\nelse\nfoo\nendif", {at(MissingSeparator{}, 3, 1)}},
    });
}

TEST(ParseStatementsIssues, EqualPositionsKeepTheirAppendOrder) {
    // Each glued line raises its missing separator during the walk and its missing endif at
    // the end, both at (line, 1); enough of them to defeat an unstable sort.
    std::string text;
    Issues expected;
    // Line n is "ifeq(n)": it raises its separator issue during the walk and its MissingEndif at
    // the end, both at (n, 1), and the expected list keeps that order on each line.
    for (std::size_t line = 1; line <= 60; ++line) {
        text += "ifeq(" + std::to_string(line) + ")\n";
        expected.push_back(at(MissingSeparator{SeparatorHint::IfeqWithoutSpace}, line, 1));
        expected.push_back(at(MissingEndif{"ifeq(" + std::to_string(line) + ")"}, line, 1));
    }
    EXPECT_EQ(parse(text).issues, expected);
}

// --- records -----------------------------------------------------------------------------

TEST(ParseStatementsRecords, RuleWithRecipeAcrossBlankAndComment) {
    ParsedFile parsed = parse("all: a\n\n# note\n\t@echo hi");
    ASSERT_EQ(parsed.rules.size(), 1u);
    const RuleDecl& rule = parsed.rules[0];
    EXPECT_EQ(rule.targets, Words{"all"});
    EXPECT_EQ(rule.prerequisites, Words{"a"});
    EXPECT_EQ(rule.line, 1u);
    EXPECT_EQ(rule.end_line, 4u);
    // RecipeLine is filled in declaration order. First come the command text with its "@" removed,
    // the prefix, and the first and last line. Next is the column where the text starts after the
    // prefix and "@" (tab at 1, "@" at 2, text at 3). Four flags follow; the second is set by the
    // "@".
    RecipeLine expected{"echo hi", "\t", 4, 4, 3, false, true, false, false};
    EXPECT_EQ(rule.recipe, std::vector<RecipeLine>{expected});
    EXPECT_TRUE(parsed.issues.empty());
}

TEST(ParseStatementsRecords, RecipeLinesAttachToTheirRule) {
    ParsedFile parsed = parse(
        "t: ; a\n\tb\nifdef X\n\t-c \\\n\t  d\nendif\nu:\n    e\n"
        ".RECIPEPREFIX = >\nv:\n>+f\n");
    ASSERT_EQ(parsed.rules.size(), 3u);
    const std::vector<RecipeLine> t = {
        {"a", "", 1, 1, 6, true, false, false, false},
        {"b", "\t", 2, 2, 2, false, false, false, false},
        {"c \\\n\t  d", "\t", 4, 5, 3, false, false, true, false},
    };
    EXPECT_EQ(parsed.rules[0].recipe, t);
    EXPECT_EQ(parsed.rules[0].end_line, 5u);
    const std::vector<RecipeLine> u = {{"e", "    ", 8, 8, 5, false, false, false, false}};
    EXPECT_EQ(parsed.rules[1].recipe, u);
    const std::vector<RecipeLine> v = {{"f", ">", 11, 11, 3, false, false, false, true}};
    EXPECT_EQ(parsed.rules[2].recipe, v);
}

TEST(ParseStatementsRecords, PhonyAndOneshell) {
    // .PHONY lines fill phony with their words, drop "#" comments and create no rule; a recipe
    // line under them raises no issue.
    ParsedFile phony = parse(".PHONY: clean all # x\n\techo");
    EXPECT_EQ(phony.phony, (Words{"clean", "all"}));
    EXPECT_TRUE(phony.rules.empty());
    EXPECT_TRUE(phony.issues.empty());

    // Every word after the colon is kept, ";" and "|" included, and repeated .PHONY lines append.
    EXPECT_EQ(parse(".PHONY: a ; b").phony, (Words{"a", ";", "b"}));
    EXPECT_EQ(parse(".PHONY: a | b\n.PHONY: a").phony, (Words{"a", "|", "b", "a"}));
    // A .PHONY line in an untaken branch still adds its words.
    EXPECT_EQ(parse("ifeq (a,b)\n.PHONY: x\nendif").phony, Words{"x"});

    // When .PHONY is not the only target the line is an ordinary rule, and .ONESHELL among its
    // targets still sets oneshell.
    ParsedFile both = parse(".PHONY .ONESHELL:");
    ASSERT_EQ(both.rules.size(), 1u);
    EXPECT_EQ(both.rules[0].targets, (Words{".PHONY", ".ONESHELL"}));
    EXPECT_TRUE(both.oneshell);
    EXPECT_TRUE(both.phony.empty());

    // .ONESHELL sets oneshell only outside an untaken branch, though its rule is recorded either
    // way.
    ParsedFile untaken = parse("ifeq (a,b)\n.ONESHELL:\nendif");
    EXPECT_EQ(untaken.rules.size(), 1u);
    EXPECT_FALSE(untaken.oneshell);
    EXPECT_TRUE(parse("ifdef X\n.ONESHELL:\nendif").oneshell);

    // Recipe lines after a .PHONY line are dropped, not given to the rule before it.
    ParsedFile dropped = parse("all:\n\ta\n.PHONY: all\n\tb\n");
    ASSERT_EQ(dropped.rules.size(), 1u);
    EXPECT_EQ(dropped.rules[0].recipe.size(), 1u);
    EXPECT_EQ(dropped.rules[0].end_line, 2u);
}

TEST(ParseStatementsRecords, RuleShapes) {
    // The three lines give a rule with no targets, a rule that is a target-specific assignment,
    // and a static pattern rule whose pattern is the text between its two colons.
    ParsedFile parsed = parse(": b\nt: X = 1\nobjs: %.o: %.c");
    ASSERT_EQ(parsed.rules.size(), 3u);
    EXPECT_TRUE(parsed.rules[0].targets.empty());
    EXPECT_EQ(parsed.rules[0].prerequisites, Words{"b"});

    ASSERT_TRUE(parsed.rules[1].target_assignment.has_value());
    const Assignment& target = *parsed.rules[1].target_assignment;
    EXPECT_EQ(target.targets, Words{"t"});
    ASSERT_EQ(parsed.assignments.size(), 1u);
    EXPECT_EQ(parsed.assignments[0], target);
    EXPECT_TRUE(file_variables(parsed).empty());  // target-specific assignments never enter the map

    EXPECT_EQ(parsed.rules[2].static_pattern, "%.o");

    // With an empty name the rule is kept but no assignment is recorded.
    ParsedFile missing = parse("t: = 1");
    ASSERT_EQ(missing.rules.size(), 1u);
    EXPECT_TRUE(missing.assignments.empty());
}

// GNU make reads a line that starts with "unexport" as a list of names, even around "=": it
// assigns nothing, and after a rule's colon the words are prerequisites.
TEST(ParseStatementsRecords, UnexportLinesAssignNothing) {
    ParsedFile parsed = parse("unexport W=4\nunexport W := 4\nexport unexport V=1\nt: unexport X = 1\n");
    EXPECT_TRUE(parsed.assignments.empty());
    EXPECT_TRUE(parsed.issues.empty());
    ASSERT_EQ(parsed.rules.size(), 1u);
    EXPECT_FALSE(parsed.rules[0].target_assignment.has_value());
    EXPECT_EQ(parsed.rules[0].prerequisites, (Words{"unexport", "X", "=", "1"}));

    // Only a leading unexport turns the line into a list of names; after export the word is the
    // name of the variable assigned.
    ParsedFile named = parse("export unexport = 1\n");
    ASSERT_EQ(named.assignments.size(), 1u);
    EXPECT_EQ(named.assignments[0].name, "unexport");
    EXPECT_TRUE(named.assignments[0].export_);
    EXPECT_FALSE(named.assignments[0].unexport);
}

TEST(ParseStatementsRecords, AssignmentsAndTheVariableMap) {
    // Top-level lines are Active, an ifdef branch is Unknown, and an ifeq of two different
    // constants is Inactive.
    ParsedFile parsed = parse("A = 1\nifdef X\nA := 2\nendif\nifeq (a,b)\nB ?= 3\nendif");
    ASSERT_EQ(parsed.assignments.size(), 3u);
    EXPECT_EQ(parsed.assignments[0].branch, StaticBranch::Active);
    EXPECT_EQ(parsed.assignments[1].branch, StaticBranch::Unknown);
    EXPECT_EQ(parsed.assignments[2].branch, StaticBranch::Inactive);
    ASSERT_EQ(file_variables(parsed).size(), 2u);  // the last assignment of a name wins, whatever its branch
    EXPECT_EQ(file_variables(parsed).at("A").value, "2");
    EXPECT_EQ(file_variables(parsed).at("A").op, AssignOp::Simple);
    EXPECT_EQ(file_variables(parsed).at("B"), parsed.assignments[2]);
}

TEST(ParseStatementsRecords, ContinuedAssignment) {
    // The name and the operator sit on different physical lines. The assignment keeps the first
    // line, the last line and the column after the leading blanks.
    ParsedFile parsed = parse("  C \\\n  += x");
    ASSERT_EQ(parsed.assignments.size(), 1u);
    const Assignment& c = parsed.assignments[0];
    EXPECT_EQ(c.name, "C");
    EXPECT_EQ(c.value, "x");
    EXPECT_EQ(c.op, AssignOp::Append);
    EXPECT_EQ(c.line, 1u);
    EXPECT_EQ(c.end_line, 2u);
    EXPECT_EQ(c.column, 3u);
}

TEST(ParseStatementsRecords, Includes) {
    ParsedFile parsed = parse("include a.mk b\\ c.mk # x\n-include o.mk\nsinclude s.mk\ninclude\noverride include a.mk");
    const std::vector<IncludeDecl> expected = {
        {{"a.mk", "b\\ c.mk"}, 1, 1, false},
        {{"o.mk"}, 2, 2, true},
        {{"s.mk"}, 3, 3, true},
        {{}, 4, 4, false},
        {{"include", "a.mk"}, 5, 5, false},
    };
    EXPECT_EQ(parsed.includes, expected);
}

TEST(ParseStatementsRecords, Conditionals) {
    // Each directive records its argument text without the trailing comment. An else that chains
    // an ifeq keeps that text and is recorded as Else, and endif has empty text.
    ParsedFile parsed = parse("ifdef A\nelse ifeq (a,b) # c\nendif");
    const std::vector<ConditionalDecl> expected = {
        {"A", 1, 1, ConditionalKind::Ifdef},
        {"ifeq (a,b)", 2, 2, ConditionalKind::Else},
        {"", 3, 3, ConditionalKind::Endif},
    };
    EXPECT_EQ(parsed.conditionals, expected);
    // Glued ifeq lines record no conditional; unmatched ones still do.
    EXPECT_TRUE(parse("ifeq(a,b)\n").conditionals.size() == 0u);
    EXPECT_EQ(parse("else\nendif").conditionals.size(), 2u);
}

TEST(ParseStatementsRecords, DefineBlocks) {
    ParsedFile parsed = parse("define X\na\nb\nendef");
    DefineDecl expected_define{"X", "a\nb\n", "a\nb", 1, 4, false, false, false, false, StaticBranch::Active,
                               AssignOp::Recursive};
    EXPECT_EQ(parsed.defines, std::vector<DefineDecl>{expected_define});
    ASSERT_EQ(parsed.assignments.size(), 1u);
    const Assignment& a = parsed.assignments[0];
    EXPECT_EQ(a.name, "X");
    EXPECT_EQ(a.value, "a\nb");
    EXPECT_EQ(a.column, 1u);
    EXPECT_EQ(a.op, AssignOp::Recursive);
    EXPECT_EQ(a.line, 1u);
    EXPECT_EQ(a.end_line, 4u);
    EXPECT_FALSE(a.targets.has_value());
    EXPECT_EQ(file_variables(parsed).at("X"), a);
    EXPECT_TRUE(parsed.issues.empty());
    EXPECT_TRUE(parsed.rules.empty());
}

struct DefineCase {
    std::string text;
    std::string body;
    std::string value;
    std::size_t end_line;
};

TEST(ParseStatementsRecords, DefineBodiesAsWritten) {
    // CRLF bodies keep their carriage returns, while the value loses the whole final line break. A
    // define without endef takes the rest of the text and ends on the last line. A nested define
    // and endef stay inside the outer body.
    const std::vector<DefineCase> cases = {
        {"define X\nendef", "", "", 2},
        {"define X\nfoo", "foo", "foo", 2},
        {"define X\r\na\r\nendef\r\n", "a\r\n", "a", 3},
        {"define X\n\tcmd \\\n# c\n\n endef", "\tcmd \\\n# c\n\n", "\tcmd \\\n# c\n", 5},
        {"define X", "", "", 1},
        {"define A\ndefine B\nendef\nendef", "define B\nendef\n", "define B\nendef", 4},
    };
    for (const DefineCase& c : cases) {
        SCOPED_TRACE(c.text);
        ParsedFile parsed = parse(c.text);
        ASSERT_EQ(parsed.defines.size(), 1u);
        EXPECT_EQ(parsed.defines[0].body, c.body);
        EXPECT_EQ(parsed.defines[0].value, c.value);
        EXPECT_EQ(parsed.defines[0].end_line, c.end_line);
    }
}

// Where GNU make 4.3 ends a define block, each shape checked with make itself: the keyword after
// ASCII white space only (a prefixed line is text), followed by a blank or the end; a body line
// continued by a backslash carries the next line, keyword and all.
TEST(ParseStatementsRecords, DefineEndsWhereMakeEndsIt) {
    struct EndCase {
        const char* name;
        std::string_view text;
        std::uint32_t end_line;  // of the first define block
    };
    const std::vector<EndCase> cases = {
        {"plain", "define V\na\nendef\nendef\n", 3},
        {"after spaces", "define V\na\n  endef\nendef\n", 3},
        {"after a vertical tab", "define V\na\n\vendef\nendef\n", 3},
        {"after a form feed", "define V\na\n\fendef\nendef\n", 3},
        {"after a carriage return", "define V\na\n\rendef\nendef\n", 3},
        {"before a space", "define V\na\nendef \nendef\n", 3},
        {"before a tab", "define V\na\nendef\t\nendef\n", 3},
        {"before a comment", "define V\na\nendef # c\nendef\n", 3},
        {"before other text", "define V\na\nendef x\nendef\n", 3},
        {"CRLF", "define V\r\na\r\nendef\r\nendef\r\n", 3},
        {"recipe prefix first", "define V\na\n\tendef\nendef\n", 4},
        {"after a no-break space", "define V\na\n\u00a0endef\nendef\n", 4},
        {"after an em space", "define V\na\n\u2003endef\nendef\n", 4},
        {"after an ideographic space", "define V\na\n\u3000endef\nendef\n", 4},
        {"after a next-line character", "define V\na\n\u0085endef\nendef\n", 4},
        {"before a no-break space", "define V\na\nendef\u00a0\nendef\n", 4},
        {"before a vertical tab", "define V\na\nendef\v\nendef\n", 4},
        {"before a form feed", "define V\na\nendef\f\nendef\n", 4},
        {"glued comment", "define V\na\nendef#c\nendef\n", 4},
        {"glued word", "define V\na\nendefx\nendef\n", 4},
        {"glued reference", "define V\na\nendef$(X)\nendef\n", 4},
        {"continued body line", "define V\na \\\nendef\nendef\n", 4},
        {"two backslashes end a line", "define V\na \\\\\nendef\nendef\n", 3},
        {"three backslashes continue it", "define V\na \\\\\\\nendef\nendef\n", 4},
        {"continued comment", "define V\n# c \\\nendef\nendef\n", 4},
        {"endef after a lone backslash", "define V\na\n\\\nendef\nendef\n", 4},
        {"endef split by a continuation", "define V\na\nend\\\nef\nendef\n", 5},
        {"continued endef takes the next line", "define V\na\nendef \\\nW=1\nendef\n", 4},
        {"continued define line", "define V \\\nendef\nW=1\nendef\n", 4},
        {"prefix set to >", ".RECIPEPREFIX = >\ndefine V\na\n>endef\nendef\n", 5},
        {"tab under prefix >", ".RECIPEPREFIX = >\ndefine V\na\n\tendef\nendef\n", 4},
        // Nesting: only "define" first, then a blank or the end.
        {"nested", "define V\na\ndefine W\nb\nendef\nc\nendef\nendef\n", 7},
        {"nested after spaces", "define V\na\n  define W\nb\nendef\nc\nendef\n", 7},
        {"nested without a name", "define V\na\ndefine\nb\nendef\nc\nendef\n", 7},
        {"nested with an operator", "define V\na\ndefine W = \nb\nendef\nc\nendef\n", 7},
        {"nested assignment look-alike", "define V\na\ndefine = x\nb\nendef\nc\nendef\n", 7},
        {"nested continued", "define V\na\ndefine \\\nW\nb\nendef\nc\nendef\n", 8},
        {"nested behind the prefix", "define V\na\n\tdefine W\nb\nendef\nc\nendef\n", 5},
        {"nested glued", "define V\na\ndefineX\nb\nendef\nc\nendef\n", 5},
        {"nested after a vertical tab", "define V\na\ndefine\vX\nb\nendef\nc\nendef\n", 5},
        {"nested after a no-break space", "define V\na\ndefine\u00a0X\nb\nendef\nc\nendef\n", 5},
        {"nested behind override", "define V\na\noverride define W\nb\nendef\nc\nendef\n", 5},
        {"nested behind export", "define V\na\nexport define W\nb\nendef\nc\nendef\n", 5},
    };
    // Only the first define's end line is checked, so issues from a later stray endef do not
    // matter here.
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedFile parsed = parse(c.text);
        ASSERT_FALSE(parsed.defines.empty());
        EXPECT_EQ(parsed.defines[0].end_line, c.end_line);
    }
}

// A line led by the recipe prefix is read as any other line outside a rule's recipe: a define
// there opens a body; inside a recipe it is a command.
TEST(ParseStatementsRecords, PrefixedDefineOutsideARecipe) {
    // Outside a recipe a tab-led define opens a body, so the ifeq line inside is body text: it is
    // marked DefineBody in lines and yields no conditional and no issue.
    ParsedFile outside = parse("X = 1\n\tdefine t\nifeq (a,b)\nendef\n");
    ASSERT_EQ(outside.defines.size(), 1u);
    EXPECT_EQ(outside.defines[0].name, "t");
    EXPECT_EQ(outside.defines[0].value, "ifeq (a,b)");
    ASSERT_EQ(outside.lines.size(), 4u);
    EXPECT_EQ(outside.lines[2].kind.kind, LineKind::DefineBody);  // what the project walk reads
    EXPECT_TRUE(outside.conditionals.empty());
    EXPECT_TRUE(outside.issues.empty());

    // The assignment ends the rule, so the tab-led define opens a body. The tab-led endef does not
    // close it, and MissingEndef is reported at the "define" after the tab, column 2.
    ParsedFile after_assignment = parse("all:\n\t@:\nX := 1\n\tdefine V\nW=1\n\tendef\n");
    ASSERT_EQ(after_assignment.defines.size(), 1u);
    EXPECT_EQ(after_assignment.issues, (Issues{at(MissingEndef{"V"}, 4, 2)}));

    // Inside all's recipe both tab-led lines are commands, so no define is made and W = 1 is an
    // ordinary assignment.
    ParsedFile in_recipe = parse("all:\n\tdefine V\n\tendef\nW = 1\n");
    EXPECT_TRUE(in_recipe.defines.empty());
    ASSERT_EQ(in_recipe.rules.size(), 1u);
    EXPECT_EQ(in_recipe.rules[0].recipe.size(), 2u);
    ASSERT_EQ(in_recipe.assignments.size(), 1u);
    EXPECT_EQ(in_recipe.assignments[0].name, "W");
}

TEST(ParseStatementsRecords, DefineModifiersAndBranch) {
    // Both modifiers and the ":=" operator reach the DefineDecl, and the assignment made from it
    // carries override and the Inactive branch too.
    ParsedFile parsed = parse("ifeq (a,b)\noverride export define Y :=\nv\nendef\nendif");
    ASSERT_EQ(parsed.defines.size(), 1u);
    const DefineDecl& d = parsed.defines[0];
    EXPECT_TRUE(d.override);
    EXPECT_TRUE(d.export_);
    EXPECT_EQ(d.op, AssignOp::Simple);
    EXPECT_EQ(d.branch, StaticBranch::Inactive);
    ASSERT_EQ(parsed.assignments.size(), 1u);
    EXPECT_TRUE(parsed.assignments[0].override);
    EXPECT_EQ(parsed.assignments[0].branch, StaticBranch::Inactive);
    // A define without a name makes no DefineDecl.
    EXPECT_TRUE(parse("define\nx\nendef").defines.empty());
}

TEST(ParseStatementsRecords, EmptyText) {
    ParsedFile parsed = parse("");
    EXPECT_TRUE(parsed.rules.empty());
    EXPECT_TRUE(parsed.issues.empty());
    EXPECT_FALSE(parsed.oneshell);
}

// --- reference positions -----------------------------------------------------------------

TEST(CheckReferences, PositionsCountFromTheStartOfData) {
    // The range starts late; line and column still count from the start of the data.
    auto issue = check_references("ab\n\u00e9 $(x\n", 3, 9, 7, false, "V");
    // The "$" follows one non-ASCII character and a space on its line, so its column is 3, counted
    // in characters.
    ASSERT_TRUE(issue);
    EXPECT_EQ(*issue, at(unclosed("V"), 8, 3));
    // With 0 and 0 as the second and third arguments nothing is reported, though the data holds
    // "$(x".
    EXPECT_FALSE(check_references("$(x", 0, 0, 1, false, std::nullopt));
    EXPECT_FALSE(check_references("a # $(x", 0, 7, 1, false, std::nullopt));
    // The fifth argument set to true makes "#" plain text, so the reference after it is reported.
    EXPECT_TRUE(check_references("a # $(x", 0, 7, 1, true, std::nullopt));
}

// --- hostile inputs ----------------------------------------------------------------------

// Their cost is measured by the parse benchmark; here only the results are checked.
void run_case(std::string_view label, const std::function<void()>& work) {
    SCOPED_TRACE(label);
    work();
}

TEST(ParseStatementsScale, PathologicalInputsGiveTheirIssues) {
    run_case("10,000 unterminated references on one line", [] {
        std::string text = "X = ";
        for (int i = 0; i < 10000; ++i) text += "$(";
        // Only the first unclosed opener is reported, at column 5 after "X = ".
        EXPECT_EQ(parse(text).issues, Issues{at(unclosed("X"), 1, 5)});
    });
    run_case("100,000 nested conditionals", [] {
        std::string text;
        for (int i = 0; i < 100000; ++i) text += "ifeq (a,b)\n";
        ParsedFile parsed = parse(text);
        ASSERT_EQ(parsed.issues.size(), 100000u);
        EXPECT_EQ(parsed.issues.back(), at(MissingEndif{"ifeq (a,b)"}, 100000, 1));
    });
    run_case("1 MB logical line", [] {
        std::string text = "X = ";
        for (int i = 0; i < 250000; ++i) text += "a \\\n";
        text += "$(b";
        ParsedFile parsed = parse(text);
        EXPECT_EQ(parsed.issues, Issues{at(unclosed("X"), 250001, 1)});
    });
    run_case("1 MB rule line", [] {
        std::string text = "t:";
        for (int i = 0; i < 250000; ++i) text += " a;b";
        ParsedFile parsed = parse(text);
        ASSERT_EQ(parsed.rules.size(), 1u);
        // The first ";" starts the inline recipe, and the rest of the line, later semicolons
        // included, is its single command.
        EXPECT_EQ(parsed.rules[0].recipe.size(), 1u);
    });
    run_case("100,000 appends to one variable", [] {
        std::string text = "A := 1\n";
        for (int i = 0; i < 100000; ++i) text += "A += $(x)\n";
        text += "A += $(y";
        EXPECT_EQ(parse(text).issues, Issues{at(unclosed(), 100002, 6)});
    });
}

// The statement pass takes the operators, separators and rule layouts the line pass found; on
// every line where the two could read a line apart it must build what its own search builds.
ParsedFile parse_taking_splits(std::string_view source, bool take_splits) {
    // parse_lines fills splits while reading the lines, so the splits exist before
    // parse_statements can take them. With take_splits false the statement pass searches each line
    // itself.
    LineSplits splits;
    ParsedFile lines = parse_lines(std::string(source), splits);
    return take_splits ? parse_statements(std::move(lines), splits) : parse_statements(std::move(lines));
}

TEST(LineSplitsTest, StatementsMatchTheStatementPassOwnSearch) {
    // The texts collect lines that could be split more than one way. They include "=" or ":" in
    // comments, substitution references holding ":" and "=", and escaped colons and equals. Every
    // assignment operator appears, along with grouped and double-colon targets, target-specific
    // values, changed recipe prefixes, conditional branches, define bodies, leading blanks and an
    // unclosed reference in a recipe.
    const char* const kTexts[] = {
        "a = b # c = d\n",
        "a := $(x:.c=.o) # x:y\n",
        "$(x:a=b) = c\n",
        "a\\:b = c\n",
        "a \\= b: c\n",
        "x ::= y\nx :::= y\nx += y\nx ?= y\nx != echo y\n",
        "override export a = $(b #) c\n",
        "a = $(b\n",
        "t: v = $(x) ; echo # c\n",
        "t: v := a:b ; c\n",
        "t: %.o: %.c ; cc $< # x=y\n",
        "t:: p | q r\n\techo\n",
        "a b &: c\n\ttouch a b\n",
        "a b &:: c\n",
        "t: p ; echo $$x # still recipe\n",
        "t: $(x:a=b) ; echo\n",
        "t: a#b=c\n",
        "t\\:u: v\n",
        "t: \\\n  v = w \\\n  x\n",
        ".PHONY: a b # c\nall: a\n",
        ".RECIPEPREFIX = >\nt: p\n> echo\n.RECIPEPREFIX :=\n",
        "ifeq ($(a),b)\nt: x = y\nelse\nt: p\nv = w # c\nendif\n",
        "define d =\nt: p\nv = w\nendef\nt: p\n",
        "define d\nt: p\n",
        "\t a = b\n",
        "   t: p\n",
        "export a: b\nunexport W := 4\n",
        "t: ; $(x # y\n",
        " = x\nt: = y\n",
    };
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        const ParsedFile taken = parse_taking_splits(text, true);
        const ParsedFile searched = parse_taking_splits(text, false);
        // Every record the statement pass builds from a line is compared, along with the issues
        // and oneshell.
        EXPECT_EQ(taken.rules, searched.rules);
        EXPECT_EQ(taken.assignments, searched.assignments);
        EXPECT_EQ(taken.phony, searched.phony);
        EXPECT_EQ(taken.defines, searched.defines);
        EXPECT_EQ(taken.issues, searched.issues);
        EXPECT_EQ(taken.oneshell, searched.oneshell);
    }
}

TEST(LineSplitsTest, RecordsWhatTheClassifierFound) {
    std::string joined;
    const std::string_view text = "a := b # c=d\n  t &:: p ; q\nv: w = x\n\techo\n";
    // measure_physical_lines and join_logical_lines are called directly so the splits can be read;
    // join_logical_lines writes both the joined text and the splits.
    std::vector<PhysicalLine> physical = measure_physical_lines(text);
    LineSplits splits;
    join_logical_lines(text, physical, joined, splits);

    ASSERT_EQ(splits.assignments.size(), 1u);
    // Lines in splits count from 0. The match holds the operator's offset, 2, and its text;
    // code_end is 7, where the "#" begins in "a := b # c=d".
    EXPECT_EQ(splits.assignments[0].line, 0u);
    EXPECT_EQ(splits.assignments[0].match, (OperatorMatch{2, ":="}));
    EXPECT_EQ(splits.assignments[0].code_end, 7u);  // at the "#"

    ASSERT_EQ(splits.rules.size(), 2u);
    EXPECT_EQ(splits.rules[0].line, 1u);
    // The ";" on the second line is recorded as the start of an inline recipe.
    EXPECT_EQ(splits.rules[0].separator, (RuleSeparator{2, 3, true, SeparatorKind::Double}));
    EXPECT_TRUE(splits.rules[0].rest.inline_recipe.found);
    EXPECT_EQ(splits.rules[1].line, 2u);
    EXPECT_TRUE(splits.rules[1].rest.assignment.has_value());  // target-specific: "echo" is no recipe
}

}  // namespace
}  // namespace oxle::syntax
