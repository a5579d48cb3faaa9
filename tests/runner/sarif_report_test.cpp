/*
 * Tests the SARIF log writer from two directions. report_of turns FileResult lists into the full
 * report text and parses it back, while log_of feeds findings straight to build_sarif_log with a
 * chosen source text. Table-driven cases compare whole result objects, regions, fix replacements
 * and URIs against JSON literals, so only content matters and key order inside a literal does not.
 * Every log passes through checked, which ties each test to the schema fixture. PathToUri and
 * OffsetToLineColumn pin the URI encoding and the character-based column counting that regions
 * rely on.
 */
#include "runner/sarif_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lint/rule_codes.h"
#include "lint/rule_registry.h"
#include "runner/report_cases.h"
#include "support/sarif_schema.h"
#include "support/scratch_dir.h"

namespace oxle::runner {
namespace {

using namespace report_cases;
using nlohmann::json;

// Every log a test builds is checked against the SARIF 2.1.0 schema when the test ends.
class SarifReportTest : public testing::SarifSchemaTest {
protected:
    // The report of the results, parsed back; run in a scratch directory that is the current one.
    json report_of(const std::vector<FileResult>& results) {
        // A failed report becomes an exception carrying the error text, so the test stops with a
        // readable message instead of reading an empty result.
        auto report = sarif_report(results);
        if (!report) throw std::runtime_error(report.error().to_string());
        // The text goes through checked before parsing, so the schema fixture sees exactly the
        // text the writer produced.
        return json::parse(checked(*report));
    }

    // The log built from findings of a file "f.mk" whose text is `source`.
    json log_of(const std::vector<lint::Diagnostic>& findings, std::optional<std::string_view> source = "") {
        // Every entry shares the path "f.mk" and the same source; passing std::nullopt leaves the
        // entries without text, and the fix cases show that such entries get no fixes.
        std::vector<SarifEntry> entries;
        for (const lint::Diagnostic& diagnostic : findings) entries.push_back(SarifEntry{"f.mk", diagnostic, source});
        // The working directory is fixed at "/work" rather than the scratch directory, so these
        // logs do not depend on where the test runs.
        json log = build_sarif_log(entries, {}, "/work", true);
        // The dumped text is validated, but the json object itself is returned, so callers index
        // it without parsing it a second time.
        checked(log.dump());
        return log;
    }

    // Declared before in_, so the directory exists before the guard enters it and is removed only
    // after the guard has restored the previous current directory.
    testing::ScratchDir dir_;
    testing::CurrentDirGuard in_{dir_.path()};
};

// One named run of report_of: its input results and the exact results array expected back, parsed
// before comparing so spacing and key order in the literal are free.
struct ResultsCase {
    std::string name;
    std::vector<FileResult> results;
    std::string expected_results;  // the run's "results" array
};

const std::string kFixResult = R"json({
  "fixes": [{
    "artifactChanges": [{
      "artifactLocation": {"uri": "Makefile"},
      "replacements": [{
        "deletedRegion": {"endColumn": 5, "endLine": 2, "startColumn": 1, "startLine": 2},
        "insertedContent": {"text": "\t"}
      }]
    }],
    "description": {"text": "Replace spaces with tab"}
  }],
  "level": "error",
  "locations": [{"physicalLocation": {
    "artifactLocation": {"uri": "Makefile"},
    "region": {"endColumn": 5, "endLine": 2, "startColumn": 1, "startLine": 2}
  }}],
  "message": {"text": "Recipe must be indented with tab, not spaces"},
  "properties": {"fixApplicability": "safe", "fixable": true},
  "ruleId": "MK001",
  "ruleIndex": 0
})json";

// Each case checks only the run's results array; the log around it is covered by
// TheLogAroundTheResults.
TEST_F(SarifReportTest, ExactResults) {
    const std::vector<ResultsCase> cases = {
        {"no results", {}, "[]"},
        {"a file without findings", clean_file(), "[]"},
        {"a finding with a fix", finding_with_fix(), "[" + kFixResult + "]"},
        {"a finding without a fix or an end", finding_without_fix(), R"json([{
          "level": "warning",
          "locations": [{"physicalLocation": {
            "artifactLocation": {"uri": "src/Makefile"},
            "region": {"startColumn": 7, "startLine": 3}
          }}],
          "message": {"text": "Line is too long"},
          "properties": {"fixable": false},
          "ruleId": "MK101",
          "ruleIndex": 7
        }])json"},
        {"a byte-order mark changes nothing: regions count characters of the text", file_with_byte_order_mark(),
         "[" + kFixResult + "]"},
        {"a path with spaces and non-ASCII characters", path_with_spaces_and_non_ascii(), R"json([{
          "fixes": [{
            "artifactChanges": [{
              "artifactLocation": {"uri": "my%20dir/r%C3%A9%20%C3%BC.mk"},
              "replacements": [{
                "deletedRegion": {"endColumn": 3, "endLine": 3, "startColumn": 1, "startLine": 3},
                "insertedContent": {"text": "\t"}
              }]
            }],
            "description": {"text": "Replace spaces with tab"}
          }],
          "level": "error",
          "locations": [{"physicalLocation": {
            "artifactLocation": {"uri": "my%20dir/r%C3%A9%20%C3%BC.mk"},
            "region": {"endColumn": 3, "endLine": 3, "startColumn": 1, "startLine": 3}
          }}],
          "message": {"text": "Recipe must be indented with tab, not spaces"},
          "properties": {"fixApplicability": "safe", "fixable": true},
          "ruleId": "MK001",
          "ruleIndex": 0
        }])json"},
        {"a file that could not be written keeps its findings", file_not_written(), "[" + kFixResult + "]"},
    };
    // The case name goes into the failure message, so a mismatch points at its row.
    for (const ResultsCase& c : cases) {
        const json log = report_of(c.results);
        EXPECT_EQ(log["runs"][0]["results"], json::parse(c.expected_results)) << c.name;
    }
}

TEST_F(SarifReportTest, TheLogAroundTheResults) {
    // An empty list still yields a full log with one run; the raw text is kept to check its exact
    // layout.
    const std::string text = *sarif_report({});
    checked(text);
    // Keys in byte order, two-space indentation, a line end after the log.
    EXPECT_TRUE(text.starts_with("{\n  \"$schema\": \"https://docs.oasis-open.org/sarif/sarif/v2.1.0/"))
        << text.substr(0, 200);
    // The runs array closes before "version", which sorts last among the top-level keys.
    EXPECT_TRUE(text.ends_with("\n  ],\n  \"version\": \"2.1.0\"\n}\n")) << text.substr(text.size() - 200);

    const json log = json::parse(text);
    const json& run = log["runs"][0];
    EXPECT_EQ(log["runs"].size(), 1u);
    // Columns count code points, matching the regions below where a two-byte character takes one
    // column.
    EXPECT_EQ(run["columnKind"], "unicodeCodePoints");
    EXPECT_EQ(run["invocations"],
              json::parse(R"json([{"executionSuccessful": true, "workingDirectory": {"uri": "file://)json" +
                          path_to_uri(dir_.path()).substr(7) + R"json("}}])json"));
    const json& driver = run["tool"]["driver"];
    EXPECT_EQ(driver["name"], "oxle");
    EXPECT_EQ(driver["semanticVersion"], OXLE_VERSION);
    EXPECT_EQ(driver["informationUri"], "https://oxle.dev");

    // Every rule of the table, in table order, so that a result's ruleIndex finds its rule.
    ASSERT_EQ(driver["rules"].size(), lint::kRuleCount);
    // ruleIndex is a position in this array, so rules must appear exactly as in RULE_CODES; MK001
    // sits at index 0, the index kFixResult uses.
    for (std::size_t i = 0; i < lint::kRuleCount; ++i) EXPECT_EQ(driver["rules"][i]["id"], lint::RULE_CODES[i]);
    const lint::RuleInfo& mk001 = lint::rule_info("MK001");
    // fullDescription and help both carry the rule's description, shortDescription carries its
    // name, and the help link uses the code in lower case.
    EXPECT_EQ(driver["rules"][0], json({
                                      {"fullDescription", {{"text", mk001.description}}},
                                      {"help", {{"text", mk001.description}}},
                                      {"helpUri", "https://oxle.dev/rules/mk001.md"},
                                      {"id", "MK001"},
                                      {"properties", {{"tags", {"syntax"}}}},
                                      {"shortDescription", {{"text", mk001.name}}},
                                  }));
    // Indexes 13 and 7 are the rules that other tests see as MK201 and MK101.
    EXPECT_EQ(driver["rules"][13]["properties"]["tags"], json({"best-practices"}));
    EXPECT_EQ(driver["rules"][7]["properties"]["tags"], json({"style"}));
}

TEST_F(SarifReportTest, ExecutionIsUnsuccessfulWhenAPathWasNotReadOrAFileNotAnalysedOrWritten) {
    // A directory given as a path has no text to analyse; its read status alone marks the run
    // unsuccessful, whatever findings the entry carries.
    std::vector<FileResult> unreadable = {result("vendor", "", {finding({.code = "MK007", .line = 1, .column = 1})})};
    unreadable.front().read_status = ReadStatus::Directory;
    EXPECT_EQ(report_of(unreadable)["runs"][0]["invocations"][0]["executionSuccessful"], false);
    // A clean read with findings still counts as a successful execution: findings are results, not
    // failures of the tool.
    EXPECT_EQ(report_of(finding_with_fix())["runs"][0]["invocations"][0]["executionSuccessful"], true);

    // A failed write says nothing about the code: a notification of the run, not a result.
    const json invocation = report_of(file_not_written())["runs"][0]["invocations"][0];
    EXPECT_EQ(invocation["executionSuccessful"], false);
    // The notification names the file without a region, and its message carries the
    // operating-system error text.
    EXPECT_EQ(invocation["toolExecutionNotifications"], json::parse(R"json([{
        "descriptor": {"id": "write-error"},
        "level": "error",
        "locations": [{"physicalLocation": {"artifactLocation": {"uri": "Makefile"}}}],
        "message": {"text": "File could not be written: Permission denied (os error 13)"}
    }])json"));
    // A file that could not be analysed is reported the same way, under its own descriptor id.
    const json not_analysed = report_of(file_not_analysed())["runs"][0]["invocations"][0];
    EXPECT_EQ(not_analysed["executionSuccessful"], false);
    EXPECT_EQ(not_analysed["toolExecutionNotifications"][0]["descriptor"]["id"], "internal-error");
}

TEST_F(SarifReportTest, Regions) {
    struct Case {
        std::string name;
        lint::Diagnostic diagnostic;
        std::string region;
    };
    // Rules traced by the rows: a zero line or column becomes 1; endColumn is dropped when it is 0
    // or not after startColumn on the same line; endLine is dropped when it is before startLine.
    // With start 3:7, an end of 3:7 keeps endLine 3 but drops endColumn, while an end of 2:9 drops
    // endLine and keeps endColumn 9.
    const std::vector<Case> cases = {
        {"line and column 0 become 1", finding({.line = 0, .column = 0}), R"({"startColumn": 1, "startLine": 1})"},
        {"an end after the start on its line", finding({.end_line = 3, .end_column = 9}),
         R"({"endColumn": 9, "endLine": 3, "startColumn": 7, "startLine": 3})"},
        {"an end equal to the start keeps only the end line", finding({.end_line = 3, .end_column = 7}),
         R"({"endLine": 3, "startColumn": 7, "startLine": 3})"},
        {"an end across lines", finding({.end_line = 5, .end_column = 2}),
         R"({"endColumn": 2, "endLine": 5, "startColumn": 7, "startLine": 3})"},
        {"no end", finding({}), R"({"startColumn": 7, "startLine": 3})"},
        {"an end column 0 is left out", finding({.end_line = 4, .end_column = 0}),
         R"({"endLine": 4, "startColumn": 7, "startLine": 3})"},
        {"an end line before the start is left out", finding({.end_line = 2, .end_column = 9}),
         R"({"endColumn": 9, "startColumn": 7, "startLine": 3})"},
        {"an end column before the column on the same line is left out", finding({.end_line = 3, .end_column = 2}),
         R"({"endLine": 3, "startColumn": 7, "startLine": 3})"},
    };
    for (const Case& c : cases) {
        // The source text is empty here, yet regions are still written in full, unlike fixes,
        // which need text.
        const json log = log_of({c.diagnostic});
        EXPECT_EQ(log["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["region"], json::parse(c.region))
            << c.name;
    }
}

TEST_F(SarifReportTest, LevelsPropertiesAndRuleIndexes) {
    // An unsafe fix with one edit, attached to a finding marked not fixable.
    const lint::Fix unsafe{"rewrite", {{1, 1, 1, 2, "x"}}, lint::Applicability::Unsafe};
    // Severity Error maps to "error" and Info to "note"; the third finding keeps the helper's
    // default severity and comes out as "warning".
    const json log = log_of({finding({.code = "MK301", .severity = lint::Severity::Error}),
                             finding({.code = "MK201", .severity = lint::Severity::Info}),
                             finding({.code = "configuration", .fix = unsafe, .fixable = false})},
                            "ab\n");
    const json& results = log["runs"][0]["results"];
    EXPECT_EQ(results[0]["level"], "error");
    // ruleIndex is the code's position in RULE_CODES: MK301 at 31, MK201 at 13.
    EXPECT_EQ(results[0]["ruleIndex"], 31);
    EXPECT_EQ(results[1]["level"], "note");
    EXPECT_EQ(results[1]["ruleIndex"], 13);
    EXPECT_EQ(results[2]["level"], "warning");
    // A code absent from the rule table, such as "configuration", gets no ruleIndex at all.
    EXPECT_FALSE(results[2].contains("ruleIndex"));
    // A held-back unsafe fix is described in the properties and never offered.
    EXPECT_EQ(results[2]["properties"], json({{"fixApplicability", "unsafe"}, {"fixable", false}}));
    EXPECT_FALSE(results[2].contains("fixes"));
}

TEST_F(SarifReportTest, FixesOnlyWhereEveryEditCanBePlaced) {
    // Wraps the edits in a safe fix on a fixable finding, so only the edits decide whether fixes
    // appear.
    auto fixable = [](std::vector<lint::TextEdit> edits) {
        return finding({.fix = lint::Fix{"fix", std::move(edits), lint::Applicability::Safe}, .fixable = true});
    };
    const std::string text = "a\n\xC3\xA9xy z\nlast\n";
    struct Case {
        std::string name;
        lint::Diagnostic diagnostic;
        std::optional<std::string_view> source;
        std::string replacements;  // "none" for no fixes
    };
    const std::vector<Case> cases = {
        {"columns after a two-byte character count characters", fixable({{2, 2, 2, 4, "XY"}}), text,
         R"([{"deletedRegion": {"endColumn": 4, "endLine": 2, "startColumn": 2, "startLine": 2},
              "insertedContent": {"text": "XY"}}])"},
        {"a column past the end of its line becomes that end", fixable({{1, 1, 1, 50, "b"}}), text,
         R"([{"deletedRegion": {"endColumn": 2, "endLine": 1, "startColumn": 1, "startLine": 1},
              "insertedContent": {"text": "b"}}])"},
        {"edits in the fix's own order", fixable({{3, 1, 3, 2, "L"}, {1, 1, 1, 2, "A"}}), text,
         R"([{"deletedRegion": {"endColumn": 2, "endLine": 3, "startColumn": 1, "startLine": 3},
              "insertedContent": {"text": "L"}},
             {"deletedRegion": {"endColumn": 2, "endLine": 1, "startColumn": 1, "startLine": 1},
              "insertedContent": {"text": "A"}}])"},
        {"an edit up to the end of the text", fixable({{3, 1, 4, 1, ""}}), text,
         R"([{"deletedRegion": {"endColumn": 1, "endLine": 4, "startColumn": 1, "startLine": 3},
              "insertedContent": {"text": ""}}])"},
        {"no fixes in another file of the project", fixable({{1, 1, 1, 2, "A"}}), std::nullopt, "none"},
        {"no fixes when an edit lies past the text", fixable({{1, 1, 1, 2, "A"}, {9, 1, 9, 1, "x"}}), text, "none"},
        {"no fixes for overlapping edits", fixable({{1, 1, 2, 2, "A"}, {2, 1, 2, 3, "B"}}), text, "none"},
        {"no fixes for a reversed edit", fixable({{2, 3, 2, 1, "A"}}), text, "none"},
        {"no fixes without edits", fixable({}), text, "none"},
    };
    for (const Case& c : cases) {
        const json log = log_of({c.diagnostic}, c.source);
        const json& result = log["runs"][0]["results"][0];
        // Without fixes the finding still reports fixable as true: the property follows the
        // finding, not whether the edits could be placed.
        if (c.replacements == "none") {
            EXPECT_FALSE(result.contains("fixes")) << c.name;
            EXPECT_EQ(result["properties"]["fixable"], true) << c.name;
            continue;
        }
        ASSERT_TRUE(result.contains("fixes")) << c.name;
        EXPECT_EQ(result["fixes"][0]["artifactChanges"][0]["replacements"], json::parse(c.replacements)) << c.name;
        // The change targets the entry's own path, the same "f.mk" the result's location uses.
        EXPECT_EQ(result["fixes"][0]["artifactChanges"][0]["artifactLocation"]["uri"], "f.mk") << c.name;
    }
}

// Relative paths stay relative and only absolute ones gain the file scheme. "/", letters, digits
// and "-._~" pass through, "%" becomes "%25", and every other listed byte, control and multi-byte
// ones alike, becomes "%" and two upper-case hex digits; an empty path gives an empty URI.
TEST(SarifReport, PathToUri) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"src/my rules.mk", "src/my%20rules.mk"},
        {"/work/a b/Makefile", "file:///work/a%20b/Makefile"},
        {"caf\xC3\xA9.mk", "caf%C3%A9.mk"},
        {"a+b:c.mk", "a%2Bb%3Ac.mk"},
        {"../up/-._~x", "../up/-._~x"},
        {"100%.mk", "100%25.mk"},
        {"a\r\n#?[]@!$&'()*,;=\"\\\x01.mk", "a%0D%0A%23%3F%5B%5D%40%21%24%26%27%28%29%2A%2C%3B%3D%22%5C%01.mk"},
        {"", ""},
    };
    for (const auto& [path, uri] : cases) EXPECT_EQ(path_to_uri(path), uri) << path;
}

TEST(SarifReport, OffsetToLineColumn) {
    const std::string text = "ab\r\n\xC3\xA9z\n\n";
    const std::vector<std::pair<std::size_t, lint::LineColumn>> cases = {
        {0, {1, 1}}, {2, {1, 3}}, {3, {1, 4}}, {4, {2, 1}}, {6, {2, 2}}, {7, {2, 3}}, {8, {3, 1}}, {9, {4, 1}},
    };
    for (const auto& [offset, expected] : cases) {
        EXPECT_EQ(offset_to_line_column(text, offset), expected) << offset;
    }
    // Offset 0 of an empty text is still the first position, 1:1.
    EXPECT_EQ(offset_to_line_column("", 0), (lint::LineColumn{1, 1}));
}

// Hostile file names and messages come back whole from a JSON parser; the URI keeps every byte
// that is not plainly safe percent-encoded.
TEST_F(SarifReportTest, UsersTextStaysInsideItsString) {
    // Line breaks, quotes, backslashes, control and escape bytes, a percent sign and text shaped
    // like JSON, each used both as a file name and inside a message.
    const std::vector<std::string> hostile = {
        "a\r\nb",      "50% of\nlines", "\"quoted\" 'quoted'", "back\\slash", "::error ::x", "a,b:c",
        "\x01\x1b[31m\x7f", "r\xC3\xA9 \xEF\xBF\xBD", "}]},{\"uri\":\"x",
    };
    std::vector<FileResult> results;
    for (const std::string& text : hostile) {
        // One result per string with an empty source, so index i of the results matches
        // hostile[i].
        results.push_back(result(text, "", {finding({.message = "Target '" + text + "' is odd"})}));
    }
    const json log = report_of(results);
    const json& entries = log["runs"][0]["results"];
    ASSERT_EQ(entries.size(), hostile.size());
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        EXPECT_EQ(entries[i]["message"]["text"], "Target '" + hostile[i] + "' is odd");
        // Comparing with path_to_uri rather than a literal ties this check to the encoding pinned
        // in PathToUri.
        EXPECT_EQ(entries[i]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], path_to_uri(hostile[i]));
    }
}

TEST_F(SarifReportTest, FindingsInOtherProjectFilesUseTheirDisplayPathAndOfferNoFix) {
    // The included file exists on disk under the scratch directory, which is the current
    // directory.
    dir_.write("inc/rules.mk", kSpacedRecipe);
    lint::Diagnostic elsewhere = spaced_recipe_finding();
    // The finding carries an absolute path, while the report shows it relative to the current
    // directory.
    elsewhere.path = dir_ / "inc/rules.mk";
    // The result itself is for Makefile, whose text only includes the other file that the finding
    // belongs to.
    const json log = report_of({result("Makefile", "include inc/rules.mk\n", {elsewhere})});
    const json& entry = log["runs"][0]["results"][0];
    EXPECT_EQ(entry["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], "inc/rules.mk");
    // No fix is offered for it, but fixable stays true, as in the fix cases without text.
    EXPECT_FALSE(entry.contains("fixes"));
    EXPECT_EQ(entry["properties"]["fixable"], true);
}

}  // namespace
}  // namespace oxle::runner
