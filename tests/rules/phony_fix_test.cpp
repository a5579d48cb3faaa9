/*
 * Tests `phony_fix`, which turns command-target findings (name, line, column) into one Unsafe fix
 * that declares those names .PHONY. Where the declaration goes depends on the Auto, Top or
 * Adjacent placement. Each fix is judged by applying it to the original text. The file also covers
 * the helpers the fix relies on: `is_writable_phony_name`, `phony_lines`, `phony_declarations` and
 * `declares_phony_with_double_colon`.
 */
#include "rules/phony_fix.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "lint/fix_apply.h"
#include "rules/syntax_rules_support.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {
namespace {

using lint::PhonyPlacement;

// Short aliases for the three placements used throughout the tables.
constexpr PhonyPlacement kAuto = PhonyPlacement::Auto;
constexpr PhonyPlacement kTop = PhonyPlacement::Top;
constexpr PhonyPlacement kAdjacent = PhonyPlacement::Adjacent;

// Parses the text and hands both the parse and the raw text to `phony_fix`.
std::optional<lint::Fix> fix_of(std::string_view text, const std::vector<CommandTargetFinding>& findings,
                                PhonyPlacement placement) {
    return phony_fix(syntax::parse_makefile(text), findings, text, placement);
}

// Wraps the fix in a diagnostic marked fixable so that `apply_fixes` applies it, then returns the
// resulting text.
std::string fixed_text(std::string_view text, const std::optional<lint::Fix>& fix) {
    lint::Diagnostic carrier;
    carrier.fix = fix;
    carrier.fixable = true;
    return lint::apply_fixes(text, {carrier}).text;
}

// `count` names of nine characters: target_01, target_02, ...
std::vector<std::string> long_names(std::size_t count) {
    std::vector<std::string> names;
    // The `{:02}` format zero-pads the number, so every name is exactly nine characters long, from
    // target_01 to target_12.
    for (std::size_t i = 1; i <= count; ++i) names.push_back(fmt::format("target_{:02}", i));
    return names;
}

// Names are joined with single spaces, as on a .PHONY line.
std::string joined(const std::vector<std::string>& names) { return fmt::format("{}", fmt::join(names, " ")); }

TEST(PhonyFix, ExtendsOrInsertsAtEachPlacement) {
    // Eleven names of nine characters plus ten spaces make 109 characters, and ".PHONY: " adds 8,
    // for 117. Appending " clean" would reach 123, so that case must break the line instead of
    // extending it.
    const std::string eleven = joined(long_names(11));  // ".PHONY: " + eleven is 117 characters
    struct Case {
        std::string name;
        std::string text;
        std::vector<CommandTargetFinding> findings;
        PhonyPlacement placement;
        std::string fixed;
    };
    // Auto extends an existing unconditional declaration when one exists. It picks the one listing
    // the most names and, on a tie, the first. When every declaration lists only one name, Auto
    // instead puts a new line beside each reported rule. A declaration too long to extend is
    // continued with a backslash, unless it ends in a comment, in which case a new line goes above
    // it.
    const std::vector<Case> cases = {
        {"auto inserts above the first reported rule", "a:\n\nx = 1\n\nclean:\n\trm\n", {{"clean", 5, 1}}, kAuto,
         "a:\n\nx = 1\n\n.PHONY: clean\nclean:\n\trm\n"},
        {"the inserted line takes the file's line endings", "a:\r\n\r\nclean:\r\n", {{"clean", 3, 1}}, kAuto,
         "a:\r\n\r\n.PHONY: clean\r\nclean:\r\n"},
        {"same-line extension after the last name", "x = 1\n.PHONY: all\nclean:\n", {{"clean", 3, 1}}, kAuto,
         "x = 1\n.PHONY: all clean\nclean:\n"},
        {"same-line extension keeps the comment after the names", "x = 1\n.PHONY: all   # entry points\nclean:\n",
         {{"clean", 3, 1}}, kAuto, "x = 1\n.PHONY: all clean   # entry points\nclean:\n"},
        {"a line too long for the names is rewritten whole", ".PHONY: " + eleven + "\nclean:\n", {{"clean", 2, 1}},
         kAuto, ".PHONY: " + eleven + " \\\n        clean\nclean:\n"},
        {"with a comment new lines go above instead", ".PHONY: " + eleven + " # x\nclean:\n", {{"clean", 2, 1}},
         kAuto, ".PHONY: clean\n.PHONY: " + eleven + " # x\nclean:\n"},
        {"a continued declaration is rewritten whole, each name once",
         ".PHONY: a \\\n  clean \\\n  b\nclean:\ntest:\n", {{"clean", 4, 1}, {"test", 5, 1}}, kAuto,
         ".PHONY: a clean b test\nclean:\ntest:\n"},
        {"auto with one-name declarations only goes beside each rule",
         ".PHONY: a\na:\n\nclean:\n\n\n.PHONY: b\nb:\ntest:\n", {{"clean", 4, 1}, {"test", 9, 1}}, kAuto,
         ".PHONY: a\na:\n\n.PHONY: clean\nclean:\n\n\n.PHONY: b\nb:\n.PHONY: test\ntest:\n"},
        {"auto extends the declaration listing most names", ".PHONY: a\n.PHONY: b c\nclean:\n", {{"clean", 3, 1}},
         kAuto, ".PHONY: a\n.PHONY: b c clean\nclean:\n"},
        {"of equal ones the first", ".PHONY: a b\n.PHONY: c d\nclean:\n", {{"clean", 3, 1}}, kAuto,
         ".PHONY: a b clean\n.PHONY: c d\nclean:\n"},
        {"a declaration inside a conditional block is never extended",
         "ifdef X\n.PHONY: a\nendif\nclean:\n", {{"clean", 4, 1}}, kAuto,
         "ifdef X\n.PHONY: a\nendif\n.PHONY: clean\nclean:\n"},
        {"top extends the first declaration", ".PHONY: a b c\n.PHONY: d\nclean:\n", {{"clean", 3, 1}}, kTop,
         ".PHONY: a b c clean\n.PHONY: d\nclean:\n"},
        {"top inserts above the first rule, even when later rules are reported", "x = 1\n\na:\n\nclean:\ntest:\n",
         {{"clean", 5, 1}, {"test", 6, 1}}, kTop, "x = 1\n\n.PHONY: clean test\na:\n\nclean:\ntest:\n"},
        {"top wraps its declaration", "a:\n", {{"target_01", 1, 1}},
         kTop, ".PHONY: target_01\na:\n"},
        {"adjacent: one line per reported rule, in line order", "x:\n\n\nclean test:\n\n\n\n\nall:\n",
         {{"clean", 4, 1}, {"test", 4, 1}, {"all", 9, 1}}, kAdjacent,
         "x:\n\n\n.PHONY: clean test\nclean test:\n\n\n\n\n.PHONY: all\nall:\n"},
        {"adjacent ignores existing declarations", ".PHONY: a b\nclean:\n", {{"clean", 2, 1}}, kAdjacent,
         ".PHONY: a b\n.PHONY: clean\nclean:\n"},
    };
    // Every case must produce a fix, and a .PHONY fix is always marked Unsafe.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<lint::Fix> fix = fix_of(c.text, c.findings, c.placement);
        ASSERT_TRUE(fix);
        EXPECT_EQ(fix->applicability, lint::Applicability::Unsafe);
        EXPECT_EQ(fixed_text(c.text, fix), c.fixed);
    }
}

TEST(PhonyFix, EditsAndDescription) {
    const std::optional<lint::Fix> fix =
        fix_of("a:\n.PHONY: all\nclean:\n", {{"all", 1, 1}, {"clean", 3, 1}}, kAuto);
    ASSERT_TRUE(fix);
    EXPECT_EQ(*fix, (lint::Fix{"Declare all clean as .PHONY", {{2, 12, 2, 12, " all clean"}},
                               lint::Applicability::Unsafe}));
    // A file without rules gets its declaration on line 1.
    EXPECT_EQ(fix_of("x = 1\n", {{"all", 1, 1}}, kTop)->edits,
              (std::vector<lint::TextEdit>{{1, 1, 1, 1, ".PHONY: all\n"}}));
}

// Names are written back only when every name of the declaration is plain; any other
// declaration gets a new line above it and keeps its own text.
TEST(PhonyFix, DeclarationsWithoutPlainNamesAreNeverRewritten) {
    const std::string eleven = joined(long_names(11));
    struct Case {
        std::string declaration;
    };
    // Every case expects the same outcome: a new ".PHONY: clean" line above the declaration, whose
    // own text stays unchanged.
    const std::vector<Case> cases = {
        // Without the escape, '#' would start a comment that hides 'bar' and every name after.
        {".PHONY: foo\\#bar"},
        {".PHONY: foo\\ bar"},
        {".PHONY: a\\:b"},
        {".PHONY: $(CMDS) x"},
        {".PHONY: a\u00a0b"},
        {".PHONY: X = 1"},
        // An inline recipe or order-only names: the names would land in the recipe or the list.
        {".PHONY: all ; @:"},
        {".PHONY: a | b"},
        // Continued or long, where the plain case would be rewritten whole.
        {".PHONY: a \\\n  foo\\#bar"},
        {".PHONY: foo\\#bar " + eleven},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declaration);
        const std::string text = c.declaration + "\nclean:\n";
        const std::optional<lint::Fix> fix = fix_of(text, {{"clean", 2, 1}}, kAuto);
        EXPECT_EQ(fixed_text(text, fix), ".PHONY: clean\n" + text);
    }
}

// Make may never read a .PHONY line inside a conditional block, also one that is never closed:
// a name added there stays undeclared and the next run would add it again. New declarations for
// the whole file go above the outermost block around their place.
TEST(PhonyFix, DeclarationsMakeMayNotReadAreLeftAlone) {
    struct Case {
        std::string text;
        std::vector<CommandTargetFinding> findings;
        PhonyPlacement placement;
        std::string fixed;
    };
    // An unclosed `ifdef` hides every .PHONY line after it, so the fix inserts a new line at the
    // top rather than extending the hidden one. Top and Auto both climb out of nested blocks to
    // the outermost one. A block that is already closed before the rule does not move the
    // insertion point.
    const std::vector<Case> cases = {
        {"all:\nifdef X\n.PHONY: foo\n", {{"all", 1, 1}}, kAuto, ".PHONY: all\nall:\nifdef X\n.PHONY: foo\n"},
        {"all:\nifdef X\nendif\nifdef Y\n.PHONY: foo\n", {{"all", 1, 1}}, kTop,
         ".PHONY: all\nall:\nifdef X\nendif\nifdef Y\n.PHONY: foo\n"},
        // Top puts a new declaration above the conditional that holds the first rule.
        {"x = 1\nifeq (a,b)\nifdef Y\na:\nendif\nendif\nall:\n", {{"all", 7, 1}}, kTop,
         "x = 1\n.PHONY: all\nifeq (a,b)\nifdef Y\na:\nendif\nendif\nall:\n"},
        {"x = 1\nifeq (a,b)\na:\n", {{"a", 3, 1}}, kTop, "x = 1\n.PHONY: a\nifeq (a,b)\na:\n"},
        {"x = 1\nifeq (a,b)\nendif\na:\n", {{"a", 4, 1}}, kTop, "x = 1\nifeq (a,b)\nendif\n.PHONY: a\na:\n"},
        // So does Auto's above the first reported rule; Adjacent's stays beside its rule.
        {"ifdef DEBUG\nhelp:\nendif\nclean:\n", {{"help", 2, 1}, {"clean", 4, 1}}, kAuto,
         ".PHONY: help clean\nifdef DEBUG\nhelp:\nendif\nclean:\n"},
        {"ifdef DEBUG\nhelp:\nendif\nclean:\n", {{"help", 2, 1}, {"clean", 4, 1}}, kAdjacent,
         "ifdef DEBUG\n.PHONY: help\nhelp:\nendif\n.PHONY: clean\nclean:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fixed_text(c.text, fix_of(c.text, c.findings, c.placement)), c.fixed);
    }
}

TEST(PhonyFix, NamesThatWouldNeedEscapingAreNotWritten) {
    // 'a|b' would declare a and b order-only, 'te?t' whatever file the pattern matches.
    const std::optional<lint::Fix> fix =
        fix_of("a|b:\nte?t:\nclean:\n", {{"a|b", 1, 1}, {"te?t", 2, 1}, {"clean", 3, 1}}, kAuto);
    ASSERT_TRUE(fix);
    EXPECT_EQ(fix->description, "Declare clean as .PHONY");
    EXPECT_EQ(fix->edits, (std::vector<lint::TextEdit>{{3, 1, 3, 1, ".PHONY: clean\n"}}));
    EXPECT_FALSE(fix_of("a|b:\n", {{"a|b", 1, 1}}, kAuto));

    // Plain names may include '-', '.', '/', braces, a trailing '~' and non-ASCII letters.
    for (std::string_view name : {"clean", "dist-2", "é", "a.b", "x/y", "{a}", "a~"}) {
        EXPECT_TRUE(is_writable_phony_name(name)) << name;
    }
    // Rejected names are the empty name, Make's separators and comment sign, backslash,
    // references, patterns and wildcards, archive members, a leading '~', and any whitespace,
    // including a no-break space.
    for (std::string_view name : {"", "a|b", "a;b", "a=b", "a:b", "a#b", "a\\b", "$x", "%.o", "*", "a?", "[ab]",
                                  "lib(a)", "~x", "a b", "a\u00a0b"}) {
        EXPECT_FALSE(is_writable_phony_name(name)) << name;
    }
}

TEST(PhonyFix, PhonyLinesSplitBeforeOneHundredTwentyCharacters) {
    // ".PHONY:" is 7 characters and each name adds 10 (a space plus nine characters), so twelve
    // names give 127. The first line therefore takes eleven names (117 characters) and the twelfth
    // starts a new line. A name too long for any line still gets a line of its own, and the given
    // line ending is used after every line.
    const std::vector<std::string> names = long_names(12);  // 7 + 12 * 10 = 127 characters on one line
    std::vector<std::string> first(names.begin(), names.begin() + 11);
    EXPECT_EQ(phony_lines(names, "\n"), ".PHONY: " + joined(first) + "\n.PHONY: target_12\n");
    const std::string huge(130, 'x');
    EXPECT_EQ(phony_lines({huge, "a"}, "\r\n"), ".PHONY: " + huge + "\r\n.PHONY: a\r\n");
    EXPECT_EQ(phony_lines({"a", huge}, "\n"), ".PHONY: a\n.PHONY: " + huge + "\n");
}

TEST(PhonyFix, DeclarationsOfAFile) {
    const syntax::ParsedFile parsed = syntax::parse_makefile(
        ".PHONY: a b # c\n"
        "ifdef X\n.PHONY: hidden\nendif\n"
        ".PHONY : d \\\n  e\n"
        ".PHONY: $(X) f\n"
        ".PHONY:: g\n"
        "x: .PHONY\n");
    // Each entry lists the names, the first and last line of the declaration, and two flags. The
    // line inside the ifdef block and the rule that only depends on .PHONY are absent. The second
    // flag is false only for the entry with a reference and the '::' entry.
    const std::vector<PhonyDeclaration> want = {
        {{"a", "b"}, 1, 1, true, true},
        {{"d", "e"}, 5, 6, false, true},
        {{"$(X)", "f"}, 7, 7, false, false},
        {{"g"}, 8, 8, false, false},
    };
    EXPECT_EQ(phony_declarations(parsed), want);
    EXPECT_TRUE(declares_phony_with_double_colon(parsed));
    // Only a '::' on .PHONY itself counts; a '::' rule for another target does not.
    EXPECT_FALSE(declares_phony_with_double_colon(syntax::parse_makefile(".PHONY: a\nb::\n")));
}

}  // namespace
}  // namespace oxle::rules
