/*
 * Checks rule MK101, which flags lines longer than a configured number of characters and offers to
 * wrap a plain .PHONY list. Each case gives its findings as line and length pairs, plus the
 * replacement text and end column when a fix is expected, and expected() turns these into full
 * diagnostics. expect_findings_and_fixed_text runs the rule, applies the fixes with
 * lint::apply_fixes, and requires a second pass to leave the result unchanged.
 */
#include "rules/line_length_rule.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "lint/fix_apply.h"
#include "rules/rule_set.h"
#include "rules/syntax_rules_support.h"

namespace oxle::rules {
namespace {

using testing::check_text;

// Builds the rule state. Full-line comments and recipes are skipped unless their flag is set to
// false, which matches the default stated in the rule's description.
lint::LineLengthState limits(std::uint64_t max, bool ignore_comments = true, bool ignore_recipes = true) {
    return {max, ignore_comments, ignore_recipes};
}

// A line of `length` characters starting with `head`, padded with `fill`.
std::string line_of(std::string head, std::size_t length, const std::string& fill = "x") {
    while (head.size() < length) head += fill;
    // The loop compares bytes, so with a one-byte fill and a shorter head the line has exactly
    // length characters. A head that is already as long is returned as it is.
    return head;
}

// One expected finding. The four-argument constructor also describes the fix, while the
// two-argument one means no fix is offered.
struct Finding {
    Finding(std::uint64_t line, std::uint64_t length) : line(line), length(length) {}
    Finding(std::uint64_t line, std::uint64_t length, std::string replacement, std::uint64_t end_column)
        : line(line), length(length), replacement(std::move(replacement)), end_column(end_column) {}

    std::uint64_t line = 0;
    std::uint64_t length = 0;
    std::optional<std::string> replacement;  // the wrapped .PHONY declaration, when there is a fix
    std::uint64_t end_column = 0;            // the end of the replaced line, when there is a fix
};

lint::Diagnostic expected(const Finding& f, std::uint64_t max) {
    lint::Diagnostic d;
    d.code = "MK101";
    d.message = fmt::format("Line length {} exceeds maximum of {}", f.length, max);
    d.line = f.line;
    // The finding points at the first column past the limit, whatever the line's length.
    d.column = max + 1;
    d.severity = lint::Severity::Warning;
    if (f.replacement) {
        // The fix replaces the whole line from column 1 up to end_column, the line length plus
        // one: 14 for the 13-character ".PHONY: a b c". The line terminator is left in place.
        d.fix = lint::Fix{fmt::format("Wrap .PHONY declaration to {} columns", max),
                          {lint::TextEdit{f.line, 1, f.line, f.end_column, *f.replacement}},
                          lint::Applicability::Safe};
        d.fixable = true;
    }
    return d;
}

// Checks the findings of one text and the text their fixes give; formatting again changes nothing.
void expect_findings_and_fixed_text(const lint::LineLengthState& state, const std::string& text,
                                    const std::vector<Finding>& findings, const std::string& fixed_text) {
    const auto rule = make_rule("MK101", state);
    const std::vector<lint::Diagnostic> found = check_text(*rule, text);
    std::vector<lint::Diagnostic> wanted;
    for (const Finding& f : findings) wanted.push_back(expected(f, state.max));
    EXPECT_EQ(found, wanted);
    // An empty fixed_text stands for the input, so cases with no fix check that applying the
    // findings changes nothing.
    const std::string fixed = lint::apply_fixes(text, found).text;
    EXPECT_EQ(fixed, fixed_text.empty() ? text : fixed_text);
    // Runs the rule again on the fixed text and applies whatever it finds. A wrapped list must not
    // be wrapped again or changed any further.
    EXPECT_EQ(lint::apply_fixes(fixed, check_text(*rule, fixed)).text, fixed);
}

TEST(LineLengthRuleTest, Flags) {
    const auto rule = make_rule("MK101", lint::LineLengthState{});
    EXPECT_EQ(rule->code(), "MK101");
    EXPECT_EQ(rule->name(), "Line exceeds maximum length");
    EXPECT_EQ(rule->description(),
              "Declarative Makefile lines should not exceed the configured maximum length. Full-line comments and "
              "recipes are ignored by default because wrapping them is often noisy or unsafe.");
    EXPECT_EQ(rule->category(), lint::Category::Style);
    EXPECT_TRUE(rule->fixable());
    EXPECT_FALSE(rule->fix_is_unsafe());
    EXPECT_FALSE(rule->project_scope());
    EXPECT_TRUE(rule->formats());
}

TEST(LineLengthRuleTest, FindingsAndFixedText) {
    struct Case {
        std::string name;
        lint::LineLengthState state;
        std::string text;
        std::vector<Finding> findings;
        std::string fixed;  // empty: the text stays as it is
    };
    // Lengths count characters: assignment121 is one over the limit of 120 used below. comment200
    // and recipe200 are far over the limit but ignored by default.
    const std::string assignment121 = line_of("VALUE = ", 121);
    const std::string comment200 = line_of("# ", 200);
    const std::string recipe200 = line_of("\techo ", 200);
    // Lengths are characters, not bytes: "X = äöüäöüä" has 11 characters against 18 bytes, a tab
    // counts as one, and a "\r" before "\n" is not counted, so "Y = 22\r\n" is 6. A .PHONY line is
    // wrapped with " \\" after the last name that fits, and continues with 8 spaces. With limit
    // 12, ".PHONY: a b c" becomes ".PHONY: a \\" and "        b c", 11 characters each, keeping
    // CRLF endings. Any other shape, or a line inside a conditional, gets the finding without a
    // fix.
    const std::vector<Case> cases = {
        {"AssignmentOverDefault", limits(120), assignment121 + "\n", {{1, 121}}, ""},
        {"ExactlyMaxIsFine", limits(120), line_of("VALUE = ", 120) + "\n", {}, ""},
        {"CommentIgnoredByDefault", limits(120), comment200 + "\n", {}, ""},
        {"RecipeIgnoredByDefault", limits(120), "all:\n" + recipe200 + "\n", {}, ""},
        {"CommentCountsWhenAsked", limits(120, false), comment200 + "\n", {{1, 200}}, ""},
        {"RecipeCountsWhenAsked", limits(120, true, false), "all:\n" + recipe200 + "\n", {{2, 200}}, ""},
        {"ContinuedCommentIgnoredWhole", limits(120), "# a \\\n" + line_of("b ", 150) + "\n", {}, ""},
        {"ContinuedRecipeIgnoredWhole", limits(120), "all:\n\techo \\\n" + line_of("  b ", 150) + "\n", {}, ""},
        {"OrphanRecipeCounts", limits(20), line_of("\techo ", 30) + "\n", {{1, 30}}, ""},
        {"CharactersNotBytes", limits(120), line_of("", 100, "€") + " = 1\n", {}, ""},
        {"CharactersNotBytesOver", limits(10), "X = äöüäöüä\n", {{1, 11}}, ""},
        {"TabCountsOne", limits(6), "X =\t\t1\n", {}, ""},
        {"CarriageReturnIsTerminator", limits(5), "X = 1\r\nY = 22\r\n", {{2, 6}}, ""},
        {"LastLineWithoutTerminator", limits(5), "X = 1\nY = 22", {{2, 6}}, ""},
        {"PhonyWrapped", limits(12), ".PHONY: a b c\n", {{1, 13, ".PHONY: a \\\n        b c", 14}},
         ".PHONY: a \\\n        b c\n"},
        {"PhonyWithComment", limits(18), ".PHONY: a b  # note\n",
         {{1, 19, ".PHONY: a \\\n        b  # note", 20}}, ".PHONY: a \\\n        b  # note\n"},
        {"PhonyCrLf", limits(12), "X = 1\r\n.PHONY: a b c\r\n",
         {{2, 13, ".PHONY: a \\\r\n        b c", 14}}, "X = 1\r\n.PHONY: a \\\r\n        b c\r\n"},
        {"PhonyLastLineTakesFileEnding", limits(12), "X = 1\r\n.PHONY: a b c",
         {{2, 13, ".PHONY: a \\\r\n        b c", 14}}, "X = 1\r\n.PHONY: a \\\r\n        b c"},
        {"PhonyLastLineLf", limits(12), "X = 1\n.PHONY: a b c", {{2, 13, ".PHONY: a \\\n        b c", 14}},
         "X = 1\n.PHONY: a \\\n        b c"},
        {"PhonyInsideConditional", limits(12), "ifdef X\n.PHONY: a b c\nendif\n", {{2, 13}}, ""},
        {"PhonyAfterConditional", limits(12), "ifdef X\nendif\n.PHONY: a b c\n",
         {{3, 13, ".PHONY: a \\\n        b c", 14}}, "ifdef X\nendif\n.PHONY: a \\\n        b c\n"},
        {"PhonyLeadingBlank", limits(12), " .PHONY: a b c\n", {{1, 14}}, ""},
        {"PhonySpaceBeforeColon", limits(12), ".PHONY : a b c\n", {{1, 14}}, ""},
        {"PhonyOrderOnly", limits(12), ".PHONY: a | b c\n", {{1, 15}}, ""},
        {"PhonyInlineRecipe", limits(12), ".PHONY: a b ; c\n", {{1, 15}}, ""},
        {"PhonyReference", limits(12), ".PHONY: $(TARGETS) x\n", {{1, 20}}, ""},
        {"PhonyEscape", limits(12), ".PHONY: a\\ b c d\n", {{1, 16}}, ""},
        {"PhonySingleLongWord", limits(12), ".PHONY: averylongword\n", {{1, 21}}, ""},
        {"PhonyGrouped", limits(12), ".PHONY &: a b c\n", {{1, 15}}, ""},
        {"PhonyDoubleColon", limits(12), ".PHONY:: a b c\n", {{1, 14}}, ""},
        {"OtherTargetNotWrapped", limits(12), "all: a b c d e\n", {{1, 14}}, ""},
        {"PhonyContinuedNotWrapped", limits(12), ".PHONY: a b c \\\n  d\n", {{1, 15}}, ""},
        // A wrapped line that still does not fit leaves the finding without fix.
        {"PhonyWrapStillTooLong", limits(12), ".PHONY: a averylongword\n", {{1, 23}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_findings_and_fixed_text(c.state, c.text, c.findings, c.fixed);
    }
}

// A long .PHONY list is rewrapped only when every name reads the same on another line: escapes,
// a target-specific value and white space Make keeps inside a name leave it as written.
TEST(LineLengthRuleTest, PhonyListsWithOtherThanPlainNamesAreNotWrapped) {
    // The head alone runs past 120 characters, so every line built from it is flagged. Each odd
    // name sits just before the final name, zeta.
    const std::string head = ".PHONY: alpha-target-number-one beta-target-number-two gamma-target-number-three "
                             "delta-target-number-four epsilon-target-number-five ";
    const std::vector<std::string> odd_names = {
        "\\#x", "my\\ target", "a\\:b", "c\u00A0d", "e\u2003f", "\\", "y=a   b", "z\u00A0# note",
    };
    for (const std::string& name : odd_names) {
        SCOPED_TRACE(name);
        const std::string line = head + name + " zeta";
        // The expected length is utf8::char_count of the line, since U+00A0 and U+2003 take two
        // and three bytes but count as one character each.
        expect_findings_and_fixed_text(limits(120), line + "\nall:\n\t@echo ok\n",
                                       {{1, utf8::char_count(line)}}, "");
    }
    // The same list of plain names is wrapped.
    const std::string plain = head + "zeta";
    const auto fixed = lint::apply_fixes(plain + "\n", check_text(*make_rule("MK101", limits(120)), plain + "\n"));
    // The fill is greedy. The first line holds names through delta-target-number-four plus the
    // backslash, 107 characters, because adding epsilon-target-number-five would make it 134, past
    // 120.
    EXPECT_EQ(fixed.text, ".PHONY: alpha-target-number-one beta-target-number-two gamma-target-number-three "
                          "delta-target-number-four \\\n        epsilon-target-number-five zeta\n");
}

}  // namespace
}  // namespace oxle::rules
