/*
 * Tests unified_diff two ways. A parameterised round trip applies each produced diff with the
 * patch program to the old text and expects the new text back. Exact comparisons cover headers,
 * hunk ranges, context lines and the no-newline marker. Helpers build numbered line runs,
 * scattered edits and large rewrites that push the diff search past its cost limit. ScratchDir
 * holds the files that patch reads and rewrites.
 */
#include "runner/unified_diff.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cli/run_process.h"
#include "support/scratch_dir.h"

namespace oxle::runner {
namespace {

// Binary mode returns the bytes exactly as patch left them, so CRLF endings and a missing final
// newline are compared faithfully.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Applies the diff with `patch` to a file holding the old text and returns what it becomes.
std::string patched(const std::string& old_text, const std::string& diff) {
    testing::ScratchDir dir;
    std::string target = dir.write("Makefile", old_text);
    std::string diff_file = dir.write("change.diff", diff);
    // --batch and --silent keep patch from asking or printing, and --no-backup-if-mismatch stops
    // it leaving backup files. A non-zero status fails the test and shows patch's output together
    // with the diff.
    auto run = testing::run_process({"patch", "--batch", "--silent", "--no-backup-if-mismatch", "-i", diff_file, target});
    EXPECT_EQ(run.status, 0) << run.out << run.err << diff;
    return read_file(target);
}

std::string numbered_lines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

struct DiffCase {
    const char* name;
    std::string old_text;
    std::string new_text;
};

class UnifiedDiffRoundTrip : public ::testing::TestWithParam<DiffCase> {};

TEST_P(UnifiedDiffRoundTrip, PatchTurnsTheOldTextIntoTheNew) {
    const DiffCase& c = GetParam();
    std::string diff = unified_diff(c.old_text, c.new_text, "Makefile", "Makefile");
    // Every row changes the text, so an empty diff is already a failure. ASSERT stops the row
    // before patch is run on nothing.
    ASSERT_FALSE(diff.empty());
    EXPECT_EQ(patched(c.old_text, diff), c.new_text);
}

std::string many_lines_with_edits() {
    std::string text;
    for (int i = 1; i <= 60; ++i) {
        if (i % 13 == 0) continue;
        text += i % 7 == 0 ? "changed " + std::to_string(i) + "\n" : "line " + std::to_string(i) + "\n";
        if (i % 11 == 0) text += "\tinserted\n";
    }
    return text;
}

// Every old line replaced, long enough to pass the limit where the search gives up minimality.
std::string wholly_rewritten(int lines, const char* word) {
    std::string text;
    // The number after the word is i*7919 modulo the count, so neighbouring lines carry far-apart
    // numbers: with 3000 lines, i=1 gives 1919 and i=2 gives 838.
    for (int i = 0; i < lines; ++i) text += std::string(word) + std::to_string(i * 7919 % lines) + "\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnifiedDiffRoundTrip,
    ::testing::Values(
        DiffCase{"one_line_changed", "all:\n\techo hi\n", "all:\n\techo bye\n"},
        DiffCase{"change_in_the_middle", numbered_lines(1, 20), numbered_lines(1, 9) + "ten\n" + numbered_lines(11, 20)},
        DiffCase{"changes_far_apart", numbered_lines(1, 30),
                 "first\n" + numbered_lines(2, 29) + "last\n"},
        DiffCase{"many_scattered_edits", numbered_lines(1, 60), many_lines_with_edits()},
        DiffCase{"from_empty", "", "a\nb\n"},
        DiffCase{"to_empty", "a\nb\n", ""},
        DiffCase{"final_newline_added", "a\nb", "a\nb\n"},
        DiffCase{"final_newline_removed", "a\nb\n", "a\nb"},
        DiffCase{"both_without_final_newline", "a\nb\nc", "a\nB\nc"},
        DiffCase{"last_line_changed_without_newline", numbered_lines(1, 5) + "end", numbered_lines(1, 5) + "END"},
        DiffCase{"single_line_without_newline", "x", "y"},
        DiffCase{"crlf_lines", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n"},
        DiffCase{"byte_order_mark_on_both_sides", "\xEF\xBB\xBF" "a:\n\tx\n", "\xEF\xBB\xBF" "a:\n\ty\n"},
        DiffCase{"repeated_lines", "x\nx\nx\nx\ny\nx\nx\n", "x\ny\nx\nx\nx\nx\ny\n"},
        DiffCase{"middle_repeats_the_shared_ends", "h\nt\nh\nq\nt\nh\nt\n", "h\nt\nt\nh\nh\nt\n"},
        DiffCase{"wholly_rewritten", wholly_rewritten(3000, "old "), wholly_rewritten(3000, "new ")},
        DiffCase{"interleaved_beyond_cost_limit", wholly_rewritten(4000, "k "),
                 [] {
                     std::string text;
                     // Odd positions keep the old line and even ones get a new prefix, so matches
                     // and changes alternate through the whole text.
                     for (int i = 0; i < 4000; ++i) text += (i % 2 ? "k " : "n ") + std::to_string(i * 7919 % 4000) + "\n";
                     return text;
                 }()}),
    [](const ::testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.name); });

// Equal texts give the empty string, not headers without hunks.
TEST(UnifiedDiff, EqualTextsGiveNoDiff) { EXPECT_EQ(unified_diff("a\nb\n", "a\nb\n", "x", "x"), ""); }

struct ExactCase {
    const char* name;
    std::string old_text;
    std::string new_text;
    std::string expected;
};

TEST(UnifiedDiff, HeadersRangesContextAndMarkers) {
    const ExactCase cases[] = {
        {"three lines of context, both labels", numbered_lines(1, 10),
         numbered_lines(1, 4) + "five\n" + numbered_lines(6, 10),
         "--- old/Makefile\n+++ new/Makefile\n@@ -2,7 +2,7 @@\n line 2\n line 3\n line 4\n-line 5\n+five\n"
         " line 6\n line 7\n line 8\n"},
        {"six unchanged lines between changes share one hunk", numbered_lines(1, 8),
         "one\n" + numbered_lines(2, 7) + "eight\n",
         "--- old/Makefile\n+++ new/Makefile\n@@ -1,8 +1,8 @@\n-line 1\n+one\n line 2\n line 3\n line 4\n line 5\n"
         " line 6\n line 7\n-line 8\n+eight\n"},
        {"seven unchanged lines between changes make two hunks", numbered_lines(1, 9),
         "one\n" + numbered_lines(2, 8) + "nine\n",
         "--- old/Makefile\n+++ new/Makefile\n@@ -1,4 +1,4 @@\n-line 1\n+one\n line 2\n line 3\n line 4\n"
         "@@ -6,4 +6,4 @@\n line 6\n line 7\n line 8\n-line 9\n+nine\n"},
        {"a single line is shown without a count", "a\n", "b\n",
         "--- old/Makefile\n+++ new/Makefile\n@@ -1 +1 @@\n-a\n+b\n"},
        {"an empty side starts at line zero", "", "a\n", "--- old/Makefile\n+++ new/Makefile\n@@ -0,0 +1 @@\n+a\n"},
        {"newline added at the end", "a\nb", "a\nb\n",
         "--- old/Makefile\n+++ new/Makefile\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
    };
    // The labels become the --- and +++ headers as given. Context is three lines, so six unchanged
    // lines between two changes are covered from both sides and share a hunk. Seven leave the
    // middle one uncovered and split the hunk. A one-line range omits its count, and an empty side
    // is written as 0,0.
    for (const ExactCase& c : cases) {
        EXPECT_EQ(unified_diff(c.old_text, c.new_text, "old/Makefile", "new/Makefile"), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace oxle::runner
