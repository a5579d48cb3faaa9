/*
 * Tests that turn editor edits into byte ranges and apply them to text. LineIndex maps a 1-based
 * line and a character column to a byte offset, or refuses the position. edit_byte_range turns one
 * TextEdit into a ByteRange. fix_byte_edits sorts one fix's edits into ByteEdits that borrow their
 * replacement strings and records the span they cover. apply_fixes chooses which findings' fixes
 * fit together and reports the text it builds and the indices of the findings it used.
 */
#include "lint/fix_apply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace oxle::lint {
namespace {

// Builds a TextEdit from start and end positions, each a 1-based line and column. The end column
// is exclusive: edit(1, 2, 1, 3, "XY") on "abc" replaces only "b".
TextEdit edit(std::uint64_t sl, std::uint64_t sc, std::uint64_t el, std::uint64_t ec, std::string replacement) {
    TextEdit e;
    e.start_line = sl;
    e.start_column = sc;
    e.end_line = el;
    e.end_column = ec;
    e.replacement = std::move(replacement);
    return e;
}

// Wraps the edits in a Safe fix on an MK101 finding at 1:1. Passing false for fixable lets a case
// check that apply_fixes skips the fix even though it is present.
Diagnostic finding(std::vector<TextEdit> edits, bool fixable = true) {
    Diagnostic d;
    d.code = "MK101";
    d.line = 1;
    d.column = 1;
    d.fixable = fixable;
    d.fix = Fix{"fix", std::move(edits), Applicability::Safe};
    return d;
}

// A nullopt in expected means the position is refused rather than clamped.
struct OffsetCase {
    const char* name;
    std::string text;
    std::uint64_t line;
    std::uint64_t column;
    std::optional<std::size_t> expected;
};

TEST(LineIndexTest, OffsetsOfLinesAndCharacterColumns) {
    const std::vector<OffsetCase> cases = {
        {"first character", "ab\ncd", 1, 1, 0},
        {"second line", "ab\ncd", 2, 2, 4},
        {"column past the end stops at the line end", "ab\ncd", 1, 99, 2},
        {"huge column stops at the line end", "ab\ncd", 2, UINT64_MAX, 5},
        {"line zero", "ab", 0, 1, std::nullopt},
        {"column zero", "ab", 1, 0, std::nullopt},
        {"line past the last", "ab\ncd", 3, 1, std::nullopt},
        {"huge line", "ab", UINT64_MAX, 1, std::nullopt},
        {"empty last line after a final line feed", "ab\n", 2, 1, 3},
        {"empty text has one empty line", "", 1, 5, 0},
        {"two-byte character counts once", "\xC3\xA9x", 1, 2, 2},
        {"three- and four-byte characters", "\xE2\x82\xAC\xF0\x9F\x98\x80z", 1, 3, 7},
        {"CRLF: column past the end lands before CR", "ab\r\ncd", 1, 9, 2},
        {"CRLF: the column of the CR itself lands before it", "ab\r\ncd", 1, 3, 2},
        {"last line ending in a lone CR loses it", "ab\ncd\r", 2, 9, 5},
        {"lone CR inside a line is a character", "a\rb\n", 1, 3, 2},
    };
    for (const auto& c : cases) {
        // Each case builds its own index over its own text; the case name is streamed so that a
        // failure says which row broke.
        LineIndex index(c.text);
        EXPECT_EQ(index.offset(c.line, c.column), c.expected) << c.name;
    }
}

TEST(EditByteRangeTest, PlacesOrRefusesAnEdit) {
    EXPECT_EQ(edit_byte_range("ab\ncd\n", edit(1, 2, 2, 2, "")), (ByteRange{1, 4}));
    EXPECT_EQ(edit_byte_range("ab\ncd\n", edit(2, 1, 1, 1, "")), std::nullopt) << "start after end";
    EXPECT_EQ(edit_byte_range("ab\ncd\n", edit(1, 1, 4, 1, "")), std::nullopt) << "line past the last";
}

TEST(FixByteEditsTest, SortsEditsAndRefusesOverlapOrNoEdits) {
    LineIndex index("abcdefgh");
    // The edits are given out of order and include a zero-width insertion at column 3.
    const std::vector<TextEdit> edits = {edit(1, 1, 1, 2, "X"), edit(1, 5, 1, 7, "Y"), edit(1, 3, 1, 3, "Z")};
    auto placed = fix_byte_edits(index, edits);  // the replacements are borrowed from `edits`
    ASSERT_TRUE(placed);
    ASSERT_EQ(placed->edits.size(), 3u);
    // The edits come back in descending start order: [4,6), [2,2), [0,1). Applying them in that
    // order leaves the offsets of the edits still to come unchanged.
    EXPECT_EQ(placed->edits[0], (ByteEdit{"Y", 4, 6}));
    EXPECT_EQ(placed->edits[1], (ByteEdit{"Z", 2, 2}));
    EXPECT_EQ(placed->edits[2], (ByteEdit{"X", 0, 1}));
    // The span runs from the lowest start (0) to the highest end (6) over all the edits.
    EXPECT_EQ(placed->span_start, 0u);
    EXPECT_EQ(placed->span_end, 6u);

    EXPECT_FALSE(fix_byte_edits(index, {})) << "no edits";
    // The byte ranges [0,3) and [2,4) share byte 2, so the whole fix is refused.
    EXPECT_FALSE(fix_byte_edits(index, {edit(1, 1, 1, 4, ""), edit(1, 3, 1, 5, "")})) << "overlapping edits";
    EXPECT_FALSE(fix_byte_edits(index, {edit(1, 1, 1, 2, ""), edit(3, 1, 3, 2, "")})) << "one edit unplaceable";
    // The ranges [0,2) and [2,4) only touch, and an end equal to the next start does not count as
    // overlap.
    EXPECT_TRUE(fix_byte_edits(index, {edit(1, 1, 1, 3, ""), edit(1, 3, 1, 5, "")})) << "touching edits";
}

// expected_applied lists, in ascending order, the indices into findings of those whose fixes were
// applied.
struct ApplyCase {
    const char* name;
    std::string text;
    std::vector<Diagnostic> findings;
    std::string expected_text;
    std::vector<std::uint64_t> expected_applied;
};

TEST(ApplyFixesTest, ChoosesAndAppliesFixes) {
    // For "the later start wins", the fixes cover [0,3) and [2,5). Only the second is kept, so
    // "ab" + "2" + "f" gives "ab2f". For "waits for it", fix 0's span [0,9) encloses fix 1's edit
    // at [4,5) although their edits never overlap, so only fix 1 is applied. For CRLF, column 50
    // clamps to just before the CR, so ";" lands before "\r\n".
    const std::vector<ApplyCase> cases = {
        {"no fixable finding leaves the text", "abc\n", {finding({edit(1, 1, 1, 2, "X")}, false)}, "abc\n", {}},
        {"finding without fix", "abc\n", {[] { Diagnostic d; d.fixable = true; return d; }()}, "abc\n", {}},
        {"one replacement", "abc\n", {finding({edit(1, 2, 1, 3, "XY")})}, "aXYc\n", {0}},
        {"overlapping fixes: the later start wins",
         "abcdef",
         {finding({edit(1, 1, 1, 4, "1")}), finding({edit(1, 3, 1, 6, "2")})},
         "ab2f",
         {1}},
        {"same start: the later end wins",
         "abcdef",
         {finding({edit(1, 2, 1, 6, "L")}), finding({edit(1, 2, 1, 3, "S")})},
         "aLf",
         {0}},
        {"touching fixes are both applied",
         "abcdef",
         {finding({edit(1, 1, 1, 3, "1")}), finding({edit(1, 3, 1, 5, "2")})},
         "12ef",
         {0, 1}},
        {"insertions of two findings at one offset: the later finding's text first",
         "ab",
         {finding({edit(1, 2, 1, 2, "X")}), finding({edit(1, 2, 1, 2, "Y")})},
         "aYXb",
         {0, 1}},
        {"two insertion edits of one fix at one offset: the later edit's text first",
         "ab",
         {finding({edit(1, 2, 1, 2, "X"), edit(1, 2, 1, 2, "Y")})},
         "aYXb",
         {0}},
        {"a fix that cannot be placed is left out",
         "ab\n",
         {finding({edit(5, 1, 5, 2, "X")}), finding({edit(1, 2, 1, 1, "X")}), finding({edit(1, 1, 1, 2, "Z")})},
         "Zb\n",
         {2}},
        {"a fix spanning another's edits waits for it",
         "abcdefghij",
         {finding({edit(1, 1, 1, 2, "A"), edit(1, 9, 1, 10, "I")}), finding({edit(1, 5, 1, 6, "E")})},
         "abcdEfghij",
         {1}},
        {"multi-byte columns", "\xC3\xA9\xE2\x82\xAC" "x\n", {finding({edit(1, 2, 1, 3, "e")})}, "\xC3\xA9" "ex\n", {0}},
        {"CRLF: appending at a far column keeps CR LF",
         "ab\r\ncd\r\n",
         {finding({edit(1, 50, 1, 50, ";")}), finding({edit(2, 1, 2, 99, "Z")})},
         "ab;\r\nZ\r\n",
         {0, 1}},
        {"fix across lines", "ab\ncd\n", {finding({edit(1, 2, 2, 2, "-")})}, "a-d\n", {0}},
    };
    for (const auto& c : cases) {
        // Each row runs on its own; apply_fixes gets the original text and all the findings at
        // once.
        FixApplication application = apply_fixes(c.text, c.findings);
        EXPECT_EQ(application.text, c.expected_text) << c.name;
        EXPECT_EQ(application.applied, c.expected_applied) << c.name;
    }
}

}  // namespace
}  // namespace oxle::lint
