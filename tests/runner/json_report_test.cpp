/*
 * Checks the JSON report for lint results: json_report renders a list of FileResult values as one
 * exact, pretty-printed JSON array, and json_diagnostics yields the records behind it. Each
 * finding becomes one record, and a fix becomes a single byte range into the file as stored on
 * disk, plus the text that replaces that range. The fix cases check that range against
 * lint::apply_fixes, so the two ways of applying a fix must agree. Other cases cover display paths
 * for findings in other files and JSON escaping of user text, including invalid UTF-8.
 */
#include "runner/json_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lint/fix_apply.h"
#include "runner/report_cases.h"
#include "support/scratch_dir.h"

namespace oxle::runner {
namespace {

using namespace report_cases;

// One whole-document case: the results to render and the exact text expected, trailing newline
// included.
struct DocumentCase {
    std::string name;
    std::vector<FileResult> results;
    std::string expected;
};

TEST(JsonReport, ExactDocuments) {
    // A finding with no end repeats its start as end_line and end_column (3:7 here). The
    // byte-order-mark case moves the fix range from 5..9 to 8..12, because the mark's three bytes
    // come before the text.
    const std::vector<DocumentCase> cases = {
        {"no results", {}, "[]\n"},
        {"a file without findings", clean_file(), "[]\n"},
        {"a finding with a fix", finding_with_fix(), R"json([
  {
    "file": "Makefile",
    "line": 2,
    "column": 1,
    "end_line": 2,
    "end_column": 5,
    "rule": "MK001",
    "message": "Recipe must be indented with tab, not spaces",
    "severity": "error",
    "fixable": true,
    "fix": {
      "applicability": "safe",
      "range": {
        "start": 5,
        "end": 9
      },
      "replacement": "\t"
    }
  }
]
)json"},
        {"a finding without a fix or an end", finding_without_fix(), R"json([
  {
    "file": "src/Makefile",
    "line": 3,
    "column": 7,
    "end_line": 3,
    "end_column": 7,
    "rule": "MK101",
    "message": "Line is too long",
    "severity": "warning",
    "fixable": false
  }
]
)json"},
        {"offsets count the byte-order mark", file_with_byte_order_mark(), R"json([
  {
    "file": "Makefile",
    "line": 2,
    "column": 1,
    "end_line": 2,
    "end_column": 5,
    "rule": "MK001",
    "message": "Recipe must be indented with tab, not spaces",
    "severity": "error",
    "fixable": true,
    "fix": {
      "applicability": "safe",
      "range": {
        "start": 8,
        "end": 12
      },
      "replacement": "\t"
    }
  }
]
)json"},
        {"a path with spaces and non-ASCII characters; offsets in bytes", path_with_spaces_and_non_ascii(), R"json([
  {
    "file": "my dir/ré ü.mk",
    "line": 3,
    "column": 1,
    "end_line": 3,
    "end_column": 3,
    "rule": "MK001",
    "message": "Recipe must be indented with tab, not spaces",
    "severity": "error",
    "fixable": true,
    "fix": {
      "applicability": "safe",
      "range": {
        "start": 10,
        "end": 12
      },
      "replacement": "\t"
    }
  }
]
)json"},
        {"a file that could not be written: its failure first, then its findings", file_not_written(), R"json([
  {
    "file": "Makefile",
    "line": 1,
    "column": 1,
    "end_line": 1,
    "end_column": 1,
    "rule": "write-error",
    "message": "File could not be written: Permission denied (os error 13)",
    "severity": "error",
    "fixable": false
  },
  {
    "file": "Makefile",
    "line": 2,
    "column": 1,
    "end_line": 2,
    "end_column": 5,
    "rule": "MK001",
    "message": "Recipe must be indented with tab, not spaces",
    "severity": "error",
    "fixable": true,
    "fix": {
      "applicability": "safe",
      "range": {
        "start": 5,
        "end": 9
      },
      "replacement": "\t"
    }
  }
]
)json"},
    };
    for (const DocumentCase& c : cases) {
        // The comparison is of whole strings, so key order, indentation and the final newline all
        // matter; the case name is streamed so a failure tells which case broke.
        EXPECT_EQ(json_report(c.results), c.expected) << c.name;
    }
}

// A fix with edits on lines 2 and 5 of "a\nb\nc\nd\ne\n" (line 2 at byte 2, line 5 at byte 8).
lint::Fix two_edit_fix(lint::Applicability applicability = lint::Applicability::Safe) {
    // In five_lines, edit one covers bytes 2..3 and edit two covers bytes 8..9. Merged, they give
    // range 2..9, and the replacement is "B", then the untouched "\nc\nd\n", then "E!".
    return lint::Fix{"capitalise", {{2, 1, 2, 2, "B"}, {5, 1, 5, 2, "E!"}}, applicability};
}

// An absent expected fix means the record must carry no fix at all.
struct FixCase {
    std::string name;
    FileResult result;
    std::optional<JsonFix> expected;
};

TEST(JsonReport, FixRanges) {
    const std::string five_lines = "a\nb\nc\nd\ne\n";
    // Builds a result for "Makefile" whose single finding sits at 2:1 and carries the given fix.
    // The text defaults to the five lines above.
    auto with_fix = [&](std::optional<lint::Fix> fix, bool fixable = true, std::string text = "a\nb\nc\nd\ne\n") {
        return result("Makefile", std::move(text),
                      {finding({.line = 2, .column = 1, .fix = std::move(fix), .fixable = fixable})});
    };
    FileResult marked = with_fix(two_edit_fix());
    // The mark shifts every offset by three bytes, so 2..9 becomes 5..12.
    marked.had_bom = true;
    FileResult elsewhere = with_fix(two_edit_fix());
    // The finding names a file other than the result's, so its edits cannot be located in this
    // text and no fix is expected.
    elsewhere.diagnostics.front().path = "/nonexistent/elsewhere.mk";

    // Worked ranges: the insertion at 1:2 is byte 1, giving 1..1. In "ab\r\nc\n", column 99 stops
    // at byte 2, before the CR. In "\xC3\xA9 = 1\n", column 2 lies after the two-byte character,
    // giving 2..3. The join from 1:2 to 2:1 gives 1..2.
    const std::vector<FixCase> cases = {
        {"several edits: one range over all of them, the text between kept", with_fix(two_edit_fix()),
         JsonFix{lint::Applicability::Safe, 2, 9, "B\nc\nd\nE!"}},
        {"several edits after a byte-order mark", marked, JsonFix{lint::Applicability::Safe, 5, 12, "B\nc\nd\nE!"}},
        {"edits in reverse order give the same range",
         with_fix(lint::Fix{"capitalise", {{5, 1, 5, 2, "E!"}, {2, 1, 2, 2, "B"}}, lint::Applicability::Safe}),
         JsonFix{lint::Applicability::Safe, 2, 9, "B\nc\nd\nE!"}},
        {"a held-back unsafe fix is still described", with_fix(two_edit_fix(lint::Applicability::Unsafe), false),
         JsonFix{lint::Applicability::Unsafe, 2, 9, "B\nc\nd\nE!"}},
        {"an insertion", with_fix(lint::Fix{"insert", {{1, 2, 1, 2, ":"}}, lint::Applicability::Safe}),
         JsonFix{lint::Applicability::Safe, 1, 1, ":"}},
        {"a column past the end of its line stops before CRLF",
         with_fix(lint::Fix{"cut", {{1, 2, 1, 99, ""}}, lint::Applicability::Safe}, true, "ab\r\nc\n"),
         JsonFix{lint::Applicability::Safe, 1, 2, ""}},
        {"columns count characters, offsets bytes",
         with_fix(lint::Fix{"space", {{1, 2, 1, 3, "  "}}, lint::Applicability::Safe}, true, "\xC3\xA9 = 1\n"),
         JsonFix{lint::Applicability::Safe, 2, 3, "  "}},
        {"a deletion that spans lines",
         with_fix(lint::Fix{"join", {{1, 2, 2, 1, " "}}, lint::Applicability::Safe}),
         JsonFix{lint::Applicability::Safe, 1, 2, " "}},
        {"no fix for a finding in another file", elsewhere, std::nullopt},
        {"no fix without edits", with_fix(lint::Fix{"nothing", {}, lint::Applicability::Safe}), std::nullopt},
        {"no fix when an edit lies past the text",
         with_fix(lint::Fix{"far", {{2, 1, 2, 2, "B"}, {9, 1, 9, 2, "x"}}, lint::Applicability::Safe}), std::nullopt},
        {"no fix for a reversed edit", with_fix(lint::Fix{"back", {{2, 2, 2, 1, "x"}}, lint::Applicability::Safe}),
         std::nullopt},
        {"no fix for overlapping edits",
         with_fix(lint::Fix{"overlap", {{2, 1, 3, 1, "x"}, {2, 2, 4, 1, "y"}}, lint::Applicability::Safe}),
         std::nullopt},
        {"no fix without a Fix", with_fix(std::nullopt, false), std::nullopt},
    };
    for (const FixCase& c : cases) {
        // Wraps the single result in a one-element span built from its address and a count of 1.
        const std::vector<JsonDiagnostic> records = json_diagnostics({&c.result, 1});
        // Each result here holds exactly one finding, so exactly one record must come back. The
        // assertion stops the case before front() is read.
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records.front().fix, c.expected) << c.name;
        if (!c.expected) continue;
        // Replacing the range of the text on disk yields the text with this fix alone applied.
        const std::string on_disk = (c.result.had_bom ? std::string(kByteOrderMark) : "") + c.result.output;
        lint::Diagnostic alone = c.result.diagnostics.front();
        // Sets fixable on a copy so that every case with an expected range, including the
        // held-back unsafe one, is applied in the same way.
        alone.fixable = true;
        const std::string fixed = lint::apply_fixes(c.result.output, {alone}).text;
        std::string replaced = on_disk;
        // Applies the range as start plus length, end - start; for the five-line case that is
        // replace(2, 7, "B\nc\nd\nE!").
        replaced.replace(c.expected->start, c.expected->end - c.expected->start, c.expected->replacement);
        EXPECT_EQ(replaced, (c.result.had_bom ? std::string(kByteOrderMark) : "") + fixed) << c.name;
    }
}

TEST(JsonReport, FindingsInOtherProjectFilesUseTheirDisplayPath) {
    testing::ScratchDir dir;
    // The working directory is the scratch directory while the guard lives, so paths inside it are
    // shown relative to it.
    testing::CurrentDirGuard in(dir.path());
    dir.write("inc/rules.mk", kSpacedRecipe);
    lint::Diagnostic elsewhere = spaced_recipe_finding();
    elsewhere.path = dir / "inc/rules.mk";
    const std::vector<FileResult> results = {result("Makefile", "include inc/rules.mk\n", {elsewhere})};
    const std::vector<JsonDiagnostic> records = json_diagnostics(results);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().file, "inc/rules.mk");
    // The finding stays fixable, but its edits belong to inc/rules.mk rather than the rendered
    // text, so no fix range is given.
    EXPECT_EQ(records.front().fix, std::nullopt);
    EXPECT_TRUE(records.front().fixable);
}

// Whatever a user's file names or messages hold, each string comes back whole from a JSON parser.
TEST(JsonReport, UsersTextStaysInsideItsString) {
    const std::vector<std::string> hostile = {
        "a\r\nb",  "50% of\nlines",       "\"quoted\" and 'quoted'", "back\\slash\\",   "::error ::x",
        "a,b:c",   "\x01\x02\x1b[31m\x7f", "tab\there\bform\ffeed",   "r\xC3\xA9 \xEF\xBF\xBD", "}]},{\"file\":\"x",
    };
    std::vector<FileResult> results;
    for (const std::string& text : hostile) {
        // Each hostile string is used both as a file name and inside a message, giving one record
        // per string, in order.
        results.push_back(result(text, "", {finding({.message = "Target '" + text + "' is odd"})}));
    }
    const std::string report = json_report(results);
    // The parse succeeds only if no string broke out of its quotes. The later comparisons then
    // prove that each value comes back unchanged.
    const nlohmann::json parsed = nlohmann::json::parse(report);
    ASSERT_EQ(parsed.size(), hostile.size());
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        EXPECT_EQ(parsed[i]["file"], hostile[i]);
        EXPECT_EQ(parsed[i]["message"], "Target '" + hostile[i] + "' is odd");
    }
    // Control characters as short escapes or \u00XX with lower-case digits; everything else as it is.
    EXPECT_NE(report.find(R"("file": "\u0001\u0002\u001b[31m)" "\x7f" R"(")"), std::string::npos) << report;
    EXPECT_NE(report.find(R"("file": "tab\there\bform\ffeed")"), std::string::npos) << report;
    // Valid multi-byte UTF-8, including the replacement character itself, is written as raw bytes
    // and not escaped.
    EXPECT_NE(report.find("\"file\": \"r\xC3\xA9 \xEF\xBF\xBD\""), std::string::npos) << report;
    EXPECT_NE(report.find(R"("file": "a\r\nb")"), std::string::npos) << report;
}

TEST(JsonReport, AStrayInvalidByteIsReplacedInsteadOfFailingTheReport) {
    const std::vector<FileResult> results = {result("bad\xff.mk", "", {finding({})})};
    const nlohmann::json parsed = nlohmann::json::parse(json_report(results));
    // The lone 0xFF byte becomes U+FFFD, encoded as EF BF BD. The rest of the name stays as
    // written, and the report stays valid JSON that the parser accepts.
    EXPECT_EQ(parsed[0]["file"], "bad\xEF\xBF\xBD.mk");
}

}  // namespace
}  // namespace oxle::runner
