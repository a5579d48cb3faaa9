/*
 * Tests the parsers that turn one logical make line into a record: recipe lines, variable
 * assignments and their operators, rule lines and `define` headers, and it tests splitting include
 * operands into words. Each parser copies the line and end line it is given into the record. The
 * tests also check columns, which are 1-based and counted in characters rather than bytes. A rule
 * line goes through `split_rule_line` and then `build_rule_decl`, which the helper `build_rule`
 * joins together. The tests are tables of cases, and `SCOPED_TRACE` tags each failure with the
 * input text.
 */
#include "syntax/records.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <type_traits>
#include <string>
#include <vector>

namespace oxle::syntax {
namespace {

using Words = std::vector<std::string>;

// --- recipe lines ------------------------------------------------------------------------

struct RecipeCase {
    std::string text;
    // `column_in` is the column where the text starts; `column` is where the command starts after
    // the flags. For example, "@-echo hi" at column 2 gives 4.
    std::size_t column_in;
    std::string command;
    std::size_t column;
    bool silent;
    bool ignore_errors;
    bool always;
};

TEST(ParseRecipeLine, FlagsAndColumns) {
    // Leading `@`, `-` and `+` set `silent`, `ignore_errors` and `always`, and they may repeat in
    // any order. Leading White_Space is skipped and counted per character, so two no-break spaces
    // before "@x" at column 1 put the command at 4. A `@` later in the text is not a flag.
    const std::vector<RecipeCase> cases = {
        {"@-echo hi", 2, "echo hi", 4, true, true, false},
        {" @ echo", 2, " echo", 4, true, false, false},  // not trimmed again after the flags
        {"@@", 2, "", 4, true, false, false},            // column just past the last flag
        {"", 2, "", 2, false, false, false},
        {"+make -C x", 1, "make -C x", 2, false, false, true},
        {"-+@@ x", 1, " x", 5, true, true, true},
        {"\u00a0\u00a0@x", 1, "x", 4, true, false, false},  // White_Space counted in characters
        {"echo @", 3, "echo @", 3, false, false, false},
    };
    for (const RecipeCase& c : cases) {
        SCOPED_TRACE(c.text);
        RecipeLine recipe = parse_recipe_line(c.text, 3, 4, c.column_in, "\t", false);
        EXPECT_EQ(recipe.command, c.command);
        EXPECT_EQ(recipe.column, c.column);
        EXPECT_EQ(recipe.silent, c.silent);
        EXPECT_EQ(recipe.ignore_errors, c.ignore_errors);
        EXPECT_EQ(recipe.always, c.always);
        EXPECT_EQ(recipe.prefix, "\t");
        EXPECT_EQ(recipe.line, 3u);
        EXPECT_EQ(recipe.end_line, 4u);
        EXPECT_FALSE(recipe.inline_);
    }
}

TEST(ParseRecipeLine, KeepsInnerNewlinesAndInlineFlag) {
    // A backslash-newline continuation is kept inside the command as written, and an inline recipe
    // carries an empty prefix.
    RecipeLine recipe = parse_recipe_line("echo a \\\n\t  b", 2, 3, 2, "", true);
    EXPECT_EQ(recipe.command, "echo a \\\n\t  b");
    EXPECT_TRUE(recipe.inline_);
    EXPECT_EQ(recipe.prefix, "");
}

// --- assignments -------------------------------------------------------------------------

struct AssignmentCase {
    std::string text;
    std::optional<std::string> name;  // none: no assignment
    std::string value;
    AssignOp op;
    std::size_t column;
    bool export_;
    bool override;
};

TEST(ParseAssignment, NamesValuesAndModifiers) {
    // `export` and `override` count as modifiers only when more follows, so "export = 1" names a
    // variable called `export`, and repeated modifiers are accepted. The value is trimmed and cut
    // at a `#` comment, except for an escaped `#` or one inside `$(...)`. A missing name or
    // operator yields no assignment.
    const std::vector<AssignmentCase> cases = {
        {"export override X := a b # c", "X", "a b", AssignOp::Simple, 1, true, true},
        {"  X ?=", "X", "", AssignOp::Conditional, 3, false, false},
        {"A B = 1", "A B", "1", AssignOp::Recursive, 1, false, false},
        {" = 1", std::nullopt, "", AssignOp::Recursive, 0, false, false},
        {"export = 1", "export", "1", AssignOp::Recursive, 1, false, false},
        {"export export X = 1", "X", "1", AssignOp::Recursive, 1, true, false},
        {"X = \\# not a comment", "X", "\\# not a comment", AssignOp::Recursive, 1, false, false},
        {"X = $(a # b) # c", "X", "$(a # b)", AssignOp::Recursive, 1, false, false},
        {"X   =   spaced out   ", "X", "spaced out", AssignOp::Recursive, 1, false, false},
        {"X ::= 1", "X", "1", AssignOp::PosixSimple, 1, false, false},
        {"X :::= 1", "X", "1", AssignOp::Immediate, 1, false, false},
        {"X += 1", "X", "1", AssignOp::Append, 1, false, false},
        {"X != ls", "X", "ls", AssignOp::Shell, 1, false, false},
        {"override", std::nullopt, "", AssignOp::Recursive, 0, false, false},  // no operator
        {"\u00e9\u00e9 = 1", "\u00e9\u00e9", "1", AssignOp::Recursive, 1, false, false},
        {"\u3000X = 1", "X", "1", AssignOp::Recursive, 2, false, false},  // column in characters
    };
    for (const AssignmentCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto assignment = parse_assignment(c.text, 5, 6, std::nullopt, StaticBranch::Unknown);
        ASSERT_EQ(assignment.has_value(), c.name.has_value());
        if (!assignment) continue;
        EXPECT_EQ(assignment->name, *c.name);
        EXPECT_EQ(assignment->value, c.value);
        EXPECT_EQ(assignment->op, c.op);
        EXPECT_EQ(assignment->column, c.column);
        EXPECT_EQ(assignment->export_, c.export_);
        EXPECT_EQ(assignment->override, c.override);
        EXPECT_FALSE(assignment->unexport);
        EXPECT_FALSE(assignment->private_);
        EXPECT_EQ(assignment->line, 5u);
        EXPECT_EQ(assignment->end_line, 6u);
        EXPECT_EQ(assignment->branch, StaticBranch::Unknown);
        EXPECT_FALSE(assignment->targets.has_value());
    }
}

TEST(ParseAssignment, UnexportPrivateAndTargets) {
    // With a target list and two other modifiers, `unexport` and `private_` are set and the target
    // list is stored as given.
    auto assignment = parse_assignment("unexport private Y = 2", 1, 1, Words{"t"}, StaticBranch::Active);
    ASSERT_TRUE(assignment);
    EXPECT_TRUE(assignment->unexport);
    EXPECT_TRUE(assignment->private_);
    EXPECT_EQ(assignment->name, "Y");
    EXPECT_EQ(assignment->targets, Words{"t"});
}

TEST(AssignOpFromOperator, MapsEveryOperatorAndRejectsOthers) {
    EXPECT_EQ(assign_op_from_operator("="), AssignOp::Recursive);
    EXPECT_EQ(assign_op_from_operator(":="), AssignOp::Simple);
    EXPECT_EQ(assign_op_from_operator("::="), AssignOp::PosixSimple);
    EXPECT_EQ(assign_op_from_operator(":::="), AssignOp::Immediate);
    EXPECT_EQ(assign_op_from_operator("?="), AssignOp::Conditional);
    EXPECT_EQ(assign_op_from_operator("+="), AssignOp::Append);
    EXPECT_EQ(assign_op_from_operator("!="), AssignOp::Shell);
    // Any text other than the seven operators throws `std::logic_error`, so callers pass only an
    // operator they have already recognised.
    EXPECT_THROW(assign_op_from_operator("=="), std::logic_error);
}

// --- rule lines --------------------------------------------------------------------------

RuleBuild build_rule(std::string_view text) {
    return build_rule_decl(split_rule_line(text), 7, 8, StaticBranch::Active);
}

TEST(SplitRuleLine, CutsAtTheSeparator) {
    // The two leading spaces are trimmed and give column 3. The text after "::" keeps its leading
    // space, and the targets are split on whitespace.
    RuleLineParts parts = split_rule_line("  a b:: c");
    EXPECT_EQ(parts.trimmed, "a b:: c");
    EXPECT_EQ(parts.column, 3u);
    EXPECT_EQ(parts.targets, (Words{"a", "b"}));
    EXPECT_EQ(parts.rest, " c");
    EXPECT_EQ(parts.separator.kind, SeparatorKind::Double);
    // A line with no separator throws, so a caller must know that a rule separator is present
    // before splitting.
    EXPECT_THROW(split_rule_line("no separator"), std::logic_error);
}

struct RuleCase {
    std::string text;
    Words targets;
    Words prerequisites;
    Words order_only;
    HeapOptional<std::string> static_pattern;
    std::size_t column;
    bool double_colon;
    bool grouped;
};

TEST(BuildRuleDecl, TargetsPrerequisitesAndSeparators) {
    // The cases show that `|` starts order-only prerequisites and that a second colon makes the
    // word before it a static pattern. `&:` marks a grouped rule, and doubling its colon makes it
    // double-colon as well. An empty target list is accepted, and `#` ends the line. An escaped
    // space joins a word without its backslash, and `$(...)` stays one word.
    const std::vector<RuleCase> cases = {
        {"a b: c d | e f", {"a", "b"}, {"c", "d"}, {"e", "f"}, std::nullopt, 1, false, false},
        {"objs: %.o: %.c | dir", {"objs"}, {"%.c"}, {"dir"}, "%.o", 1, false, false},
        {"a &: b", {"a"}, {"b"}, {}, std::nullopt, 1, false, true},
        {"a &:: b", {"a"}, {"b"}, {}, std::nullopt, 1, true, true},
        {"a:: b", {"a"}, {"b"}, {}, std::nullopt, 1, true, false},
        {"  a: b", {"a"}, {"b"}, {}, std::nullopt, 3, false, false},
        {": b", {}, {"b"}, {}, std::nullopt, 1, false, false},
        {"t: a # x ; y", {"t"}, {"a"}, {}, std::nullopt, 1, false, false},
        {"t: a\\ b $(x y)", {"t"}, {"a b", "$(x y)"}, {}, std::nullopt, 1, false, false},
        {"t: |", {"t"}, {}, {}, std::nullopt, 1, false, false},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.text);
        RuleBuild build = build_rule(c.text);
        const RuleDecl& rule = build.rule;
        EXPECT_FALSE(build.missing_name);
        EXPECT_EQ(rule.targets, c.targets);
        EXPECT_EQ(rule.prerequisites, c.prerequisites);
        EXPECT_EQ(rule.order_only, c.order_only);
        EXPECT_EQ(rule.static_pattern, c.static_pattern);
        EXPECT_EQ(rule.column, c.column);
        EXPECT_EQ(rule.double_colon, c.double_colon);
        EXPECT_EQ(rule.grouped, c.grouped);
        EXPECT_FALSE(rule.target_assignment.has_value());
        EXPECT_TRUE(rule.recipe.empty());
        EXPECT_EQ(rule.line, 7u);
        EXPECT_EQ(rule.end_line, 8u);
    }
}

struct TargetAssignmentCase {
    std::string text;
    std::string name;
    std::string value;
    AssignOp op;
    bool override;
};

TEST(BuildRuleDecl, TargetSpecificAssignments) {
    // A `;` inside the value keeps everything after it, including a `#`. A `#` that comes before
    // any `;` ends the value, and a `;` inside `$(...)` stays in the value.
    const std::vector<TargetAssignmentCase> cases = {
        {"t: X = 1", "X", "1", AssignOp::Recursive, false},
        {"t: X = a;b # c", "X", "a;b # c", AssignOp::Recursive, false},  // the ";" keeps the rest
        {"t: X = a # c; b", "X", "a", AssignOp::Recursive, false},        // ";" inside the comment
        {"t: override X += y", "X", "y", AssignOp::Append, true},
        {"%.o: X=1; cc", "X", "1; cc", AssignOp::Recursive, false},
        {"t: X := $(a;b)", "X", "$(a;b)", AssignOp::Simple, false},
    };
    for (const TargetAssignmentCase& c : cases) {
        SCOPED_TRACE(c.text);
        RuleBuild build = build_rule(c.text);
        // When a target-specific assignment is found, the rule carries no prerequisites,
        // order-only words, static pattern or recipe.
        ASSERT_TRUE(build.rule.target_assignment.has_value());
        const Assignment& assignment = *build.rule.target_assignment;
        EXPECT_EQ(assignment.name, c.name);
        EXPECT_EQ(assignment.value, c.value);
        EXPECT_EQ(assignment.op, c.op);
        EXPECT_EQ(assignment.override, c.override);
        EXPECT_EQ(assignment.column, 1u);
        // The assignment carries a copy of the rule's target list, which is what makes it
        // target-specific.
        EXPECT_EQ(assignment.targets, build.rule.targets);
        EXPECT_EQ(assignment.line, 7u);
        EXPECT_TRUE(build.rule.prerequisites.empty());
        EXPECT_TRUE(build.rule.order_only.empty());
        EXPECT_FALSE(build.rule.static_pattern.has_value());
        EXPECT_TRUE(build.rule.recipe.empty());
    }
}

TEST(BuildRuleDecl, TargetSpecificAssignmentWithoutName) {
    // An operator with no name before it sets `missing_name` instead of producing an assignment;
    // the targets are still kept.
    RuleBuild build = build_rule("t: = 1");
    EXPECT_TRUE(build.missing_name);
    EXPECT_FALSE(build.rule.target_assignment.has_value());
    EXPECT_TRUE(build.rule.prerequisites.empty());
    EXPECT_EQ(build.rule.targets, Words{"t"});
}

struct InlineCase {
    std::string rest;
    bool found;
    // `offset` is the byte index of the `;` within `rest`; for example, " ; @echo" gives 1.
    std::size_t offset;
};

TEST(FindInlineRecipe, DecidesWhatTheSemicolonStarts) {
    // A `;` starts an inline recipe unless it sits in a comment, inside a reference, or in the
    // value of a target-specific assignment. A colon before the `=` marks a static pattern header
    // instead, so its `;` does start a recipe.
    const std::vector<InlineCase> cases = {
        {" ; @echo", true, 1},
        {" a ;", true, 3},
        {" a # x ; y", false, 0},  // in the comment
        {" X=1; cc", false, 0},    // part of a target-specific value
        {" %.o:X=1; cc", true, 8}, // a colon before the "=": static pattern header
        {" a", false, 0},
        {" $(a;b) c", false, 0},   // inside a reference
    };
    for (const InlineCase& c : cases) {
        SCOPED_TRACE(c.rest);
        InlineRecipe found = find_inline_recipe(c.rest);
        EXPECT_EQ(found.found, c.found);
        if (c.found) {
            EXPECT_EQ(found.offset, c.offset);
        }
    }
}

TEST(BuildRuleDecl, InlineRecipes) {
    RuleBuild build = build_rule("t: ; @echo");
    ASSERT_EQ(build.rule.recipe.size(), 1u);
    const RecipeLine& recipe = build.rule.recipe.front();
    EXPECT_EQ(recipe.command, "echo");
    EXPECT_TRUE(recipe.silent);
    EXPECT_TRUE(recipe.inline_);
    EXPECT_EQ(recipe.prefix, "");
    // The command "echo" starts at column 7: t, colon, space, `;`, space, then the `@` flag at
    // column 6.
    EXPECT_EQ(recipe.column, 7u);
    EXPECT_EQ(recipe.line, 7u);
    EXPECT_EQ(recipe.end_line, 8u);

    // Nothing but whitespace after the `;` gives no recipe line at all.
    EXPECT_TRUE(build_rule("t: a ;").rule.recipe.empty());
    EXPECT_TRUE(build_rule("t: a ;   ").rule.recipe.empty());

    RuleBuild pattern = build_rule("a: %.o:X=1; cc");
    EXPECT_EQ(pattern.rule.static_pattern, "%.o");
    // Behind the static pattern, "X=1" is an ordinary prerequisite word, not an assignment.
    EXPECT_EQ(pattern.rule.prerequisites, Words{"X=1"});
    ASSERT_EQ(pattern.rule.recipe.size(), 1u);
    EXPECT_EQ(pattern.rule.recipe.front().command, "cc");
    EXPECT_FALSE(pattern.rule.target_assignment.has_value());
}

TEST(BuildRuleDecl, InlineRecipeColumnCountsCharacters) {
    // Leading whitespace, the targets and the text before ";" are counted in characters.
    RuleBuild build = build_rule("  \u00e9\u00e9: d\u00e9p ; x # y");
    ASSERT_EQ(build.rule.recipe.size(), 1u);
    EXPECT_EQ(build.rule.recipe.front().command, "x # y");
    // Two spaces take columns 1 and 2, and "éé:" takes 3 to 5. The space takes 6, "dép" takes 7 to
    // 9, then a space at 10, `;` at 11 and a space at 12, so "x" starts at 13.
    EXPECT_EQ(build.rule.recipe.front().column, 13u);
    EXPECT_EQ(build.rule.prerequisites, Words{"d\u00e9p"});
}

// --- define headers ----------------------------------------------------------------------

struct DefineCase {
    std::string text;
    std::optional<std::string> name;
    AssignOp op;
    bool export_;
    bool override;
};

TEST(ParseDefineHeader, NamesOperatorsAndModifiers) {
    // Modifiers may come in any order and repeat. Text after the operator and a `#` comment are
    // ignored. "exporter" is not a modifier and "definex" is not a header. "define =" has no name,
    // and a bare "export" still sets `export_`.
    const std::vector<DefineCase> cases = {
        {"override define FOO :=", "FOO", AssignOp::Simple, false, true},
        {"define FOO = junk", "FOO", AssignOp::Recursive, false, false},
        {"define A B", "A B", AssignOp::Recursive, false, false},
        {"define $(N)", "$(N)", AssignOp::Recursive, false, false},
        {"define", std::nullopt, AssignOp::Recursive, false, false},
        {"export define X # c", "X", AssignOp::Recursive, true, false},
        {"  define X +=", "X", AssignOp::Append, false, false},
        {"override export override define Y", "Y", AssignOp::Recursive, true, true},
        {"exporter define X", std::nullopt, AssignOp::Recursive, false, false},
        {"definex", std::nullopt, AssignOp::Recursive, false, false},
        {"define =", std::nullopt, AssignOp::Recursive, false, false},
        {"export", std::nullopt, AssignOp::Recursive, true, false},
    };
    for (const DefineCase& c : cases) {
        SCOPED_TRACE(c.text);
        DefineHeader header = parse_define_header(c.text);
        EXPECT_EQ(header.name, c.name);
        // The operator is checked only when a name was parsed, because the cases leave it
        // unspecified otherwise.
        if (c.name) {
            EXPECT_EQ(header.op, c.op);
        }
        EXPECT_EQ(header.export_, c.export_);
        EXPECT_EQ(header.override, c.override);
    }
}

// --- include operands --------------------------------------------------------------------

TEST(SplitIncludeOperand, WordsEscapesCommentsAndReferences) {
    // An escaped space stays in the word with its backslash, while a doubled backslash becomes one
    // and lets the next space split. A backslash before `#` gives a literal `#`, and an unescaped
    // `#` ends the operand. `$(...)` keeps its spaces even when unclosed. Tabs, newlines and
    // no-break spaces separate words, and a trailing lone backslash is kept.
    const std::vector<std::pair<std::string, Words>> cases = {
        {"a.mk b.mk", {"a.mk", "b.mk"}},
        {"a\\ b", {"a\\ b"}},
        {"a\\\\ b", {"a\\", "b"}},
        {"a\\#b", {"a#b"}},
        {"a # b", {"a"}},
        {"a\\\\#b", {"a\\"}},
        {"$(x y) z", {"$(x y)", "z"}},
        {"a\\$(x)", {"a\\$(x)"}},
        {"$(a b", {"$(a b"}},
        {"", {}},
        {"a\\", {"a\\"}},
        {"a\tb\nc", {"a", "b", "c"}},
        {"a\u00a0b", {"a", "b"}},
        {"d\u00e9j\u00e0.mk", {"d\u00e9j\u00e0.mk"}},
        {"\\\\\\\\ x", {"\\\\", "x"}},
        {"#all comment", {}},
        {"$$x y", {"$$x", "y"}},
    };
    for (const auto& [operand, words] : cases) {
        SCOPED_TRACE(operand);
        EXPECT_EQ(split_include_operand(operand), words);
    }
}

// Records live in vectors and hash maps of the parse result.
static_assert(std::is_default_constructible_v<ParseIssue> && std::is_nothrow_move_constructible_v<RuleDecl>);

}  // namespace
}  // namespace oxle::syntax
