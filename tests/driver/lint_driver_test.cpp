/*
 * Tests the driver's lint pipeline end to end: filling missing end positions of findings, ordering
 * and sorting them, applying the fix policy from settings, linting one source with lint_source,
 * linting a root file together with the files it includes, and recording analysis failures for the
 * language server. The rules come from fake_rule.h and report at each occurrence of a marker
 * string, so every expected position can be read off the input text. The helpers positions and
 * lint_ok reduce results to comparable tuples and turn an error result into a test failure.
 * Project tests write real files into a scratch directory in SetUp and lint the entry file as a
 * root.
 */
#include "driver/lint_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "config/schema.h"
#include "config/toml_reader.h"
#include "lint/fake_rule.h"
#include "project/project.h"
#include "support/scratch_dir.h"
#include "syntax/parsed_file.h"

namespace oxle::driver {
namespace {

using testing::fake_rule;
using testing::finding_at;
using testing::marker_check;
using testing::replace_fix;
using testing::settings_with;

// The parts of a diagnostic most tests compare; the defaulted equality lets whole vectors be
// checked in one EXPECT_EQ while message, severity and fix are left out.
struct Position {
    std::optional<std::string> path;
    std::uint64_t line;
    std::uint64_t column;
    std::string code;
    bool operator==(const Position&) const = default;
};

std::vector<Position> positions(const std::vector<lint::Diagnostic>& diagnostics) {
    std::vector<Position> out;
    for (const auto& d : diagnostics) out.push_back({d.path, d.line, d.column, d.code});
    return out;
}

// On an error result this records a non-fatal failure with the error's text and returns an empty
// list, so the test keeps running and any later size or content check fails as well.
std::vector<lint::Diagnostic> lint_ok(std::string_view text, const FileContext& context) {
    auto result = lint_source(text, context);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().to_error().to_string());
    return result ? *result : std::vector<lint::Diagnostic>{};
}

// --- Range filling -----------------------------------------------------------------------------

struct RangeCase {
    const char* name;
    std::string text;
    std::uint64_t line;
    std::uint64_t column;
    std::optional<std::uint64_t> end_column;  // none: the end stays absent
};

// Each case traces the rule on one line: with "abcde   " a start at column 1 ends at 6, just past
// the last non-blank 'e'; a start at 6, inside the blanks, ends at 9, the line's end; a start at 9
// or beyond gets no end. A line of three blanks from column 1 ends at 4, and an empty line, line
// zero or a line past the text gets none.
TEST(FillMissingRangesTest, ExtendsFindingsToTheirLine) {
    const std::vector<RangeCase> cases = {
        {"before the trailing blanks", "abcde   \n", 1, 1, 6},
        {"inside the trailing blanks", "abcde   \n", 1, 6, 9},
        {"at the line's end", "abcde   \n", 1, 9, std::nullopt},
        {"past the line's end", "abcde   \n", 1, 20, std::nullopt},
        {"empty line", "\n   \n", 1, 1, std::nullopt},
        {"line of three blanks", "\n   \n", 2, 1, 4},
        {"line zero", "ab\n", 0, 1, std::nullopt},
        {"past the last line of a text ending in a line feed", "a\nb\n", 3, 1, std::nullopt},
        {"CR before LF is not part of the line", "ab \r\nx", 1, 3, 4},
        {"a lone final CR stays part of its line", "ab\r", 1, 3, 4},
        {"characters, not bytes", "\xC3\xA9\xE2\x82\xAC x\n", 1, 1, 5},
        {"Unicode white space is trailing white space", "ab\xC2\xA0\n", 1, 1, 3},
        {"last line without terminator", "a\nxyz", 2, 2, 4},
    };
    // Every case runs both overloads, over the raw text and over the parsed file, and the two must
    // give the same finding.
    for (const auto& c : cases) {
        std::vector<lint::Diagnostic> list{finding_at("MK101", c.line, c.column)};
        fill_missing_ranges(list, c.text);
        EXPECT_EQ(list[0].end_column, c.end_column) << c.name;
        // The end line is set to the finding's own line exactly when an end column is set, and
        // stays absent otherwise.
        EXPECT_EQ(list[0].end_line, c.end_column ? std::optional<std::uint64_t>(c.line) : std::nullopt) << c.name;
        std::vector<lint::Diagnostic> over_parse{finding_at("MK101", c.line, c.column)};
        fill_missing_ranges(over_parse, syntax::parse_makefile(c.text));
        EXPECT_EQ(over_parse, list) << c.name << ", over the parse";
    }
}

// Findings out of line order, several on one line and some past the text: each gets the range
// it would get alone.
TEST(FillMissingRangesTest, FillsEachFindingOfAListAsAlone) {
    // One text holds a line with trailing blanks, an empty line, a CRLF line and a last line with
    // no terminator.
    const std::string text = "abc  \n\nxy\r\nlast";
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> places = {
        {4, 2}, {1, 5}, {9, 1}, {3, 1}, {1, 1}, {2, 1}, {4, 1}, {3, 3}, {1, 1}};
    std::vector<lint::Diagnostic> together;
    for (const auto& [line, column] : places) together.push_back(finding_at("MK101", line, column));
    fill_missing_ranges(together, text);
    std::vector<lint::Diagnostic> over_parse = together;
    // The ends are cleared first because an existing end is kept as it is, so the parse overload
    // must compute them afresh to be compared.
    for (lint::Diagnostic& d : over_parse) d.end_line = d.end_column = std::nullopt;
    fill_missing_ranges(over_parse, syntax::parse_makefile(text));
    EXPECT_EQ(over_parse, together);
    for (std::size_t i = 0; i < places.size(); ++i) {
        std::vector<lint::Diagnostic> alone{finding_at("MK101", places[i].first, places[i].second)};
        fill_missing_ranges(alone, text);
        EXPECT_EQ(together[i], alone[0]) << "finding " << i;
    }
    // Worked values: (4, 2) on "last" ends after 't' at 5; (1, 5) falls in the blanks of "abc  "
    // and ends at the line's end, 6; (9, 1) is past the text and gets no end.
    EXPECT_EQ(together[0].end_column, std::optional<std::uint64_t>(5));
    EXPECT_EQ(together[1].end_column, std::optional<std::uint64_t>(6));
    EXPECT_EQ(together[2].end_column, std::nullopt);
}

// A finding that already has an end keeps it, even though the text would give another.
TEST(FillMissingRangesTest, KeepsAnExistingEnd) {
    lint::Diagnostic d = finding_at("MK101", 1, 1);
    d.end_line = 2;
    d.end_column = 1;
    std::vector<lint::Diagnostic> list{d};
    fill_missing_ranges(list, "abc\ndef\n");
    EXPECT_EQ(list[0], d);
}

// --- Order -------------------------------------------------------------------------------------

lint::Diagnostic at(std::optional<std::string> path, std::uint64_t line, std::uint64_t column, std::string code) {
    // A finding with a path; no path stands for the file being linted.
    lint::Diagnostic d = finding_at(std::move(code), line, column);
    d.path = std::move(path);
    return d;
}

// Findings in the linted file come first, whether they carry no path or a spelling of the base
// path; then come other files by path, then line, column and code.
TEST(DiagnosticOrderTest, LinkedFileFirstThenPathLineColumnCode) {
    const std::string base = "/p/Makefile";
    struct Case {
        const char* name;
        lint::Diagnostic before;
        lint::Diagnostic after;
    };
    // Paths compare by component, so "/p/a/b" precedes "/p/a-b" even though byte-wise '-' sorts
    // before '/'; and "/p//Makefile/" and "/p//a.mk" name the same files as their plain spellings.
    const std::vector<Case> cases = {
        {"the linted file before another", at(std::nullopt, 9, 9, "MK301"), at("/p/a.mk", 1, 1, "MK001")},
        {"the base path counts as the linted file", at("/p//Makefile/", 9, 9, "MK301"), at("/p/a.mk", 1, 1, "MK001")},
        {"paths by component: a/b before a-b", at("/p/a/b", 9, 9, "MK301"), at("/p/a-b", 1, 1, "MK001")},
        {"then line", at(std::nullopt, 1, 9, "MK301"), at(std::nullopt, 2, 1, "MK001")},
        {"then column", at(std::nullopt, 1, 1, "MK301"), at(std::nullopt, 1, 2, "MK001")},
        {"then code", at(std::nullopt, 1, 1, "MK101"), at(std::nullopt, 1, 1, "MK201")},
        {"a code that is a prefix first", at(std::nullopt, 1, 1, "MK10"), at(std::nullopt, 1, 1, "MK101")},
        {"lines of another file", at("/p/a.mk", 1, 1, "MK301"), at("/p//a.mk", 2, 1, "MK001")},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(diagnostic_order(base, c.before, c.after)) << c.name;
        EXPECT_FALSE(diagnostic_order(base, c.after, c.before)) << c.name;
    }
    // No path and the base path spelled out are equivalent: neither precedes the other, so the
    // order treats them as a tie.
    EXPECT_FALSE(diagnostic_order(base, at(std::nullopt, 1, 1, "MK101"), at("/p/Makefile", 1, 1, "MK101")));
    EXPECT_FALSE(diagnostic_order(base, at("/p/Makefile", 1, 1, "MK101"), at(std::nullopt, 1, 1, "MK101")));
}

// The keyed sort gives what a stable sort by the order gives, ties (and paths spelled apart that
// name one file) included.
TEST(DiagnosticOrderTest, SortDiagnosticsMatchesAStableSortByTheOrder) {
    const std::string base = "/p/Makefile";
    // The list holds exact duplicates and the same place spelled with differing paths, such as
    // "/p//a.mk" at index 2 and "/p/a.mk" at index 4, which must keep that order.
    std::vector<lint::Diagnostic> findings = {
        at("/p/b.mk", 1, 1, "MK001"),      at(std::nullopt, 3, 1, "MK101"),  at("/p//a.mk", 2, 1, "MK002"),
        at("/p/Makefile", 3, 1, "MK101"), at("/p/a.mk", 2, 1, "MK002"),     at("/p/a/b", 1, 1, "MK003"),
        at(std::nullopt, 1, 2, "MK201"),  at("/p/a-b", 1, 1, "MK003"),      at("/p//Makefile/", 1, 2, "MK001"),
        at("/p/b.mk", 1, 1, "MK001"),     at("/p/a.mk", 1, 9, "MK004"),     at(std::nullopt, 3, 1, "MK101"),
    };
    for (std::size_t i = 0; i < findings.size(); ++i) findings[i].message = std::to_string(i);  // tells ties apart
    std::vector<lint::Diagnostic> expected = findings;
    // The reference result comes from a stable sort by diagnostic_order; sort_diagnostics must
    // match it element for element, tie order included.
    std::ranges::stable_sort(expected, [&](const lint::Diagnostic& a, const lint::Diagnostic& b) {
        return diagnostic_order(base, a, b);
    });
    sort_diagnostics(base, findings);
    EXPECT_EQ(findings, expected);
    // An empty list sorts to an empty list.
    std::vector<lint::Diagnostic> none;
    sort_diagnostics(base, none);
    EXPECT_TRUE(none.empty());
}

// --- Fix policy --------------------------------------------------------------------------------

TEST(ApplyFixPolicyTest, FixableUnfixableAndUnsafeFixes) {
    struct Case {
        const char* name;
        std::vector<std::string> fixable;
        std::vector<std::string> unfixable;
        bool unsafe_fixes;
        std::string code;
        lint::Applicability applicability;
        bool rule_fixable;
        bool expect_fixable;
        bool expect_fix;
    };
    // The cases trace the rules: unfixable beats fixable; a non-empty fixable list that leaves the
    // code out drops the fix; an unsafe fix is kept but flagged not fixable unless unsafe fixes
    // are allowed; a rule's false flag is never raised to true.
    const std::vector<Case> cases = {
        {"defaults keep a safe fix", {}, {}, false, "MK101", lint::Applicability::Safe, true, true, true},
        {"not in fixable", {"MK201"}, {}, false, "MK101", lint::Applicability::Safe, true, false, false},
        {"in fixable", {"MK101"}, {}, false, "MK101", lint::Applicability::Safe, true, true, true},
        {"in unfixable", {}, {"MK101"}, false, "MK101", lint::Applicability::Safe, true, false, false},
        {"unfixable wins over fixable", {"MK101"}, {"MK101"}, false, "MK101", lint::Applicability::Safe, true, false,
         false},
        {"unsafe fix kept but not fixable", {}, {}, false, "MK211", lint::Applicability::Unsafe, true, false, true},
        {"unsafe fixes allowed", {}, {}, true, "MK211", lint::Applicability::Unsafe, true, true, true},
        {"never raises the flag", {}, {}, true, "MK101", lint::Applicability::Safe, false, false, true},
    };
    for (const auto& c : cases) {
        config::Settings settings = settings_with({});
        settings.global.fixable = c.fixable;
        settings.global.unfixable = c.unfixable;
        settings.global.unsafe_fixes = c.unsafe_fixes;
        lint::Diagnostic d = finding_at(c.code, 1, 1);
        // Every case starts from a one-character replacement with the case's applicability.
        d.fix = replace_fix(1, 1, 2, "x", c.applicability);
        d.fixable = c.rule_fixable;
        apply_fix_policy(settings, d);
        EXPECT_EQ(d.fixable, c.expect_fixable) << c.name;
        EXPECT_EQ(d.fix.has_value(), c.expect_fix) << c.name;
    }
}

// The global lists name codes in any letter case, as the configuration's own tables do.
TEST(ApplyFixPolicyTest, ConfiguredCodeListsInLowerCase) {
    struct Case {
        const char* name;
        std::string config;
        bool recipe_fixable;      // MK001 on the space-indented recipe
        bool assignment_fixable;  // MK105 on "A=1"
    };
    // The header turns on MK105 by naming it in lower case, so the assignment check runs at all.
    const std::string header = "[global]\nextend-enable = [\"mk105\"]\n";
    // Tracing the third case: fixable names both codes in mixed case and unfixable names mk105, so
    // MK001 stays fixable and MK105 does not; in the first, fixable leaves MK001 out, so only
    // MK105 is fixable.
    const std::vector<Case> cases = {
        {"fixable in lower case", header + "fixable = [\"mk105\"]\n", false, true},
        {"unfixable in lower case", header + "unfixable = [\"mk001\"]\n", false, true},
        {"mixed case in both", header + "fixable = [\"Mk001\", \"mK105\"]\nunfixable = [\"mk105\"]\n", true, false},
    };
    const PathSet no_jobs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = config::parse_toml(c.config);
        ASSERT_TRUE(table);
        auto settings = config::parse_settings(config::Value(std::move(*table)), std::nullopt);
        ASSERT_TRUE(settings) << settings.error().to_string();
        const FileContext context{"Makefile", *settings, no_jobs};
        std::map<std::string, bool> fixable;
        // The map keeps one entry per code, and the expected map names exactly MK001 and MK105, so
        // any other code found makes the case fail.
        for (const auto& d : lint_ok("A=1\nout:\n    echo\n", context)) fixable[d.code] = d.fixable;
        EXPECT_EQ(fixable, (std::map<std::string, bool>{{"MK001", c.recipe_fixable}, {"MK105", c.assignment_fixable}}));
    }
}

// --- One file ----------------------------------------------------------------------------------

TEST(LintSourceTest, FiltersRegradesAndOrdersFindingsOfOneFile) {
    // MK201 reports before MK101 in rule order; the result is sorted by position and code.
    config::Settings settings =
        settings_with({fake_rule("MK201", marker_check("MK201", "B", "b")), fake_rule("MK101", marker_check("MK101", "A")),
                       fake_rule("MK102", marker_check("MK102", "A"))});
    // Only MK101 gets a severity override; MK102 keeps the rule's own.
    config::rule_settings_get(settings.rule_settings, "MK101")->severity = lint::Severity::Error;
    // MK201 is the only rule here that attaches a fix, and it is made unfixable, so its fix must
    // be removed.
    settings.global.unfixable = {"MK201"};
    PathSet no_jobs;
    FileContext context{"Makefile", settings, no_jobs};
    auto found = lint_ok("xB A\nA  \n", context);
    EXPECT_EQ(positions(found), (std::vector<Position>{{std::nullopt, 1, 2, "MK201"},
                                                       {std::nullopt, 1, 4, "MK101"},
                                                       {std::nullopt, 1, 4, "MK102"},
                                                       {std::nullopt, 2, 1, "MK101"},
                                                       {std::nullopt, 2, 1, "MK102"}}));
    EXPECT_EQ(found[1].severity, lint::Severity::Error) << "severity override";
    EXPECT_EQ(found[2].severity, lint::Severity::Warning) << "no override keeps the rule's";
    EXPECT_FALSE(found[0].fixable);
    EXPECT_FALSE(found[0].fix) << "unfixable removes the fix";
    // On "xB A" the last non-blank is 'A' at column 4, so MK201's range ends at 5; on "A  " it
    // ends at 2.
    EXPECT_EQ(found[0].end_column, std::optional<std::uint64_t>(5)) << "range filled";
    EXPECT_EQ(found[3].end_column, std::optional<std::uint64_t>(2));
}

TEST(LintSourceTest, InlineDirectivesDropFindingsOrFailTheCall) {
    config::Settings settings = settings_with({fake_rule("MK101", marker_check("MK101", "A"))});
    PathSet no_jobs;
    FileContext context{"dir/Makefile", settings, no_jobs};
    auto found = lint_ok("# oxle-disable-next-line MK101\nA\nA # oxle-disable-line\n", context);
    EXPECT_EQ(positions(found), (std::vector<Position>{{std::nullopt, 3, 1, "MK101"}}))
        << "a directive after code is no directive";

    // An unknown rule code in a directive fails the whole call; the error carries the context path
    // and the directive's line.
    auto failed = lint_source("A\n# oxle-disable MK999\n", context);
    ASSERT_FALSE(failed);
    ASSERT_NE(failed.error().invalid_inline_config(), nullptr);
    EXPECT_EQ(*failed.error().invalid_inline_config(),
              (config::InvalidInlineConfig{"dir/Makefile", {2, "Unknown rule in inline configuration: MK999"}}));
    // The formatted error is the path, the line and the message joined by colons.
    EXPECT_EQ(failed.error().to_error().to_string(), "dir/Makefile:2: Unknown rule in inline configuration: MK999");
}

TEST(LintSourceTest, PerFileIgnoresMatchTheContextPath) {
    testing::ScratchDir dir;
    config::Settings settings =
        settings_with({fake_rule("MK101", marker_check("MK101", "A")), fake_rule("MK102", marker_check("MK102", "A"))});
    settings.path = dir / ".oxle.toml";
    // The pattern is relative; with settings.path inside dir it matches dir/sub/a.mk but not
    // dir/a.mk.
    settings.per_file_ignores = {{"sub/*.mk", {"MK101"}}};
    PathSet no_jobs;
    const std::string ignored_path = dir / "sub/a.mk";
    const std::string other_path = dir / "a.mk";
    FileContext ignored{ignored_path, settings, no_jobs};
    EXPECT_EQ(positions(lint_ok("A\n", ignored)), (std::vector<Position>{{std::nullopt, 1, 1, "MK102"}}));
    FileContext elsewhere{other_path, settings, no_jobs};
    EXPECT_EQ(lint_ok("A\n", elsewhere).size(), 2u);
}

// Which per-file checks run, by the context's flags. No file is on disk: a project would fail
// to build, so a call that succeeds built none or found the files.
TEST(LintSourceTest, FormattingAndListedChooseTheRules) {
    // A shared counter, captured by the project check, counts how often a project is actually
    // checked.
    auto project_runs = std::make_shared<int>(0);
    config::Settings settings = settings_with({
        fake_rule("MK001", marker_check("MK001", "A"), {}, {.formats = true}),
        fake_rule("MK004", marker_check("MK004", "A"), [project_runs](const project::Project&) {
            ++*project_runs;
            return std::vector<lint::Diagnostic>{};
        }, {.project_scope = true}),
        fake_rule("MK102", marker_check("MK102", "A")),
    });
    PathSet no_jobs;
    struct Case {
        const char* name;
        bool root;
        bool listed;
        bool formatting;
        std::vector<std::string> codes;
    };
    // Tracing the cases: a plain file runs every rule's per-file check; a listed file drops the
    // project-scope rule; with formatting only the formatter rule runs, root or not.
    const std::vector<Case> cases = {
        {"plain file runs every per-file check", false, false, false, {"MK001", "MK004", "MK102"}},
        {"listed file skips project-scope checks", false, true, false, {"MK001", "MK102"}},
        {"formatting runs only formatter rules, and builds no project for a root", true, true, true, {"MK001"}},
        {"formatting, not listed", false, false, true, {"MK001"}},
    };
    for (const auto& c : cases) {
        // The constructor's trailing arguments are root, listed and formatting, in that order.
        FileContext context{"/nonexistent-dir/Makefile", settings, no_jobs, c.root, c.listed, c.formatting};
        std::vector<std::string> codes;
        // The include line gives a root file something to build from, and the path points at a
        // directory that does not exist.
        for (const auto& d : lint_ok("include x.mk\nA\n", context)) codes.push_back(d.code);
        EXPECT_EQ(codes, c.codes) << c.name;
    }
    // None of the cases checked a project: the only root case is formatting.
    EXPECT_EQ(*project_runs, 0);

    // Root and listed but not formatting, with text holding no include directive; the counter
    // shows the project check ran exactly once.
    FileContext root{"/nonexistent-dir/Makefile", settings, no_jobs, /*root=*/true, /*listed=*/true};
    lint_ok("A\n", root);
    EXPECT_EQ(*project_runs, 1) << "an active project-scope rule makes a root file build its project";
}

// --- Projects ----------------------------------------------------------------------------------

class ProjectLintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The entry includes two files, and each of the three files holds an 'A' the marker rule
        // reports.
        entry = dir.write("Makefile", "include inc.mk other.mk\nA\n");
        inc = dir.write("inc.mk", "x A\n");
        other = dir.write("other.mk", "A\n");
    }

    config::Settings settings_for(std::vector<std::shared_ptr<const lint::LintRule>> rules) {
        config::Settings settings = settings_with(std::move(rules));
        // Placing the settings file in dir makes relative exclude and per-file-ignore patterns
        // resolve against dir.
        settings.path = dir / ".oxle.toml";
        return settings;
    }

    LintResult lint_root(const config::Settings& settings, const PathSet& jobs = {}) {
        // The text passed is the same as the entry file on disk, so both the per-file pass and the
        // project see identical content.
        FileContext context{entry, settings, jobs, /*root=*/true, /*listed=*/true};
        return lint_source("include inc.mk other.mk\nA\n", context);
    }

    testing::ScratchDir dir;
    std::string entry;
    std::string inc;
    std::string other;
};

TEST_F(ProjectLintTest, IncludeAloneBuildsAProjectAndOtherFilesComeAfterTheLintedFile) {
    auto fixing = fake_rule("MK101", marker_check("MK101", "A", "a"));
    config::Settings settings = settings_for({fixing});
    auto found = lint_root(settings);
    ASSERT_TRUE(found);
    // The linted file's finding comes first with no path; findings in included files carry their
    // full paths, such as inc's 'A' at column 3 of "x A".
    EXPECT_EQ(positions(*found), (std::vector<Position>{{std::nullopt, 2, 1, "MK101"},
                                                        {inc, 1, 3, "MK101"},
                                                        {other, 1, 1, "MK101"}}));
    // Only the linted file's finding keeps its fix and fixable flag.
    EXPECT_TRUE((*found)[0].fixable);
    for (std::size_t i = 1; i < found->size(); ++i) {
        EXPECT_FALSE((*found)[i].fixable);
        EXPECT_FALSE((*found)[i].fix) << "findings in other files never carry a fix";
        // The marker is one character with nothing after it, so each filled range ends at column +
        // 1.
        EXPECT_EQ((*found)[i].end_column, std::optional<std::uint64_t>((*found)[i].column + 1)) << "range filled";
    }
}

TEST_F(ProjectLintTest, OwnJobsExcludedFilesAndPerFileIgnoresAreSkipped) {
    struct Case {
        const char* name;
        PathSet jobs;
        std::vector<std::string> exclude;
        config::PerFileIgnores ignores;
        std::vector<Position> expected;
    };
    // Each case drops one included file: inc as another job under a differing spelling, other.mk
    // by a relative exclude pattern, and inc by a per-file ignore.
    const std::vector<Case> cases = {
        {"own job, named differently", {dir.path() + "//./inc.mk"}, {}, {}, {{std::nullopt, 2, 1, "MK101"}, {other, 1, 1, "MK101"}}},
        {"excluded", {}, {"other.mk"}, {}, {{std::nullopt, 2, 1, "MK101"}, {inc, 1, 3, "MK101"}}},
        {"per-file-ignores of an included file", {}, {}, {{"inc.mk", {"MK101"}}},
         {{std::nullopt, 2, 1, "MK101"}, {other, 1, 1, "MK101"}}},
    };
    for (const auto& c : cases) {
        config::Settings settings = settings_for({fake_rule("MK101", marker_check("MK101", "A"))});
        settings.global.exclude = c.exclude;
        settings.per_file_ignores = c.ignores;
        auto found = lint_root(settings, c.jobs);
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(positions(*found), c.expected) << c.name;
    }
}

TEST_F(ProjectLintTest, ProjectFindingsArePlacedGradedAndFiltered) {
    const std::string outside = dir / "../elsewhere.mk";
    // The project rule returns a finding with no path, one in inc under another code with a fix,
    // and one in a file outside the project.
    auto project_rule = fake_rule(
        "MK218", {},
        [&](const project::Project&) {
            lint::Diagnostic in_entry = finding_at("MK218", 1, 1);
            lint::Diagnostic in_inc = finding_at("MK101", 1, 3);
            in_inc.path = inc;
            in_inc.message = "project";
            in_inc.fix = replace_fix(1, 3, 4, "a");
            in_inc.fixable = true;
            lint::Diagnostic elsewhere = finding_at("MK218", 1, 1);
            elsewhere.path = outside;
            return std::vector<lint::Diagnostic>{in_entry, in_inc, elsewhere};
        },
        {.project_scope = true});
    config::Settings settings = settings_for({fake_rule("MK101", marker_check("MK101", "A")), project_rule});
    // MK218's severity override must reach project findings too.
    config::rule_settings_get(settings.rule_settings, "MK218")->severity = lint::Severity::Info;
    auto found = lint_root(settings);
    ASSERT_TRUE(found);
    // The pathless project finding is placed in the entry file and sorts first; inc has two MK101
    // findings at (1, 3), the project's and the per-file one.
    EXPECT_EQ(positions(*found), (std::vector<Position>{{entry, 1, 1, "MK218"},
                                                        {std::nullopt, 2, 1, "MK101"},
                                                        {inc, 1, 3, "MK101"},
                                                        {inc, 1, 3, "MK101"},
                                                        {other, 1, 1, "MK101"}}))
        << "the path outside the project is dropped; the entry file's project finding gets its path";
    EXPECT_EQ((*found)[0].severity, lint::Severity::Info);
    // The two inc findings tie on path, line, column and code, and the project's one, carrying the
    // message "project", comes first.
    EXPECT_EQ((*found)[2].message, "project") << "project findings before the file's per-file findings";
    EXPECT_TRUE((*found)[2].fixable) << "project findings keep their fixes";
    EXPECT_FALSE((*found)[3].fix);
}

TEST_F(ProjectLintTest, InvalidDirectiveInAnIncludedFileFailsWithItsPath) {
    dir.write("inc.mk", "x\n# oxle-disable-next-line NOPE\n");
    config::Settings settings = settings_for({fake_rule("MK101", marker_check("MK101", "A"))});
    auto found = lint_root(settings);
    ASSERT_FALSE(found);
    ASSERT_NE(found.error().invalid_inline_config(), nullptr);
    EXPECT_EQ(found.error().invalid_inline_config()->path, inc);
    EXPECT_EQ(found.error().invalid_inline_config()->directive.line, 2u);
}

TEST(LintSourceProjectTest, AFailedProjectBuildIsReturnedUnchanged) {
    // A relative entry path cannot be resolved once the current directory is gone.
    testing::ScratchDir dir;
    // The process sits in a directory that is then removed, so the relative entry path "Makefile"
    // can no longer be resolved.
    const std::string gone = dir.mkdir("gone");
    testing::CurrentDirGuard inside(gone);
    std::filesystem::remove(gone);
    config::Settings settings = settings_with({fake_rule("MK101", marker_check("MK101", "A"))});
    PathSet no_jobs;
    FileContext context{"Makefile", settings, no_jobs, /*root=*/true};
    auto found = lint_source("include x.mk\n", context);
    ASSERT_FALSE(found);
    // A build failure is not an inline-configuration error, and its outermost context reaches the
    // caller as it is.
    EXPECT_EQ(found.error().invalid_inline_config(), nullptr);
    EXPECT_EQ(found.error().to_error().outermost(), "Failed to determine current directory");
}

// --- Failures for the language server -----------------------------------------------------------

TEST(RecordAnalysisFailureTest, OneConfigurationFindingPerFailure) {
    AnalysisResults results;
    // Each result maps a path to that file's text and its diagnostics, here starting empty.
    results["/p/Makefile"] = {"all:  \n", {}};
    record_analysis_failure(results, "/p/Makefile", nullptr,
                            LintError{Error("cause").context("Failed to resolve path: {}", "x")});
    const auto& listed = results["/p/Makefile"].diagnostics;
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].code, "configuration");
    EXPECT_EQ(listed[0].message, "Oxle could not analyze this file: Failed to resolve path: x: cause");
    EXPECT_EQ(listed[0].severity, lint::Severity::Error);
    EXPECT_EQ(listed[0].line, 1u);
    // "all:  " ends its text at ':' in column 4, so the range ends at 5.
    EXPECT_EQ(listed[0].end_column, std::optional<std::uint64_t>(5)) << "the line's text without trailing blanks";
    EXPECT_FALSE(listed[0].fixable);
    EXPECT_FALSE(listed[0].path);

    // A bad directive in an included file lands in that file's entry, with the project's text.
    project::Project project;
    // The project holds the included file's parsed text, which the results take when the file has
    // no entry yet.
    project.files.push_back(project::ProjectFile{"/p/inc.mk", syntax::parse_makefile("x\n# oxle-bogus\n"), 0});
    // The error names "/p//inc.mk"; its entry is keyed "/p/inc.mk", beside the one for the
    // Makefile.
    record_analysis_failure(results, "/p/Makefile", &project,
                            LintError{config::InvalidInlineConfig{"/p//inc.mk", {2, "Unknown"}}});
    ASSERT_EQ(results.size(), 2u);
    const auto& included = results.find("/p/inc.mk")->second;
    EXPECT_EQ(included.text, "x\n# oxle-bogus\n");
    ASSERT_EQ(included.diagnostics.size(), 1u);
    EXPECT_EQ(included.diagnostics[0].line, 2u);
    EXPECT_EQ(included.diagnostics[0].message, "Unknown");
    // "# oxle-bogus" is 12 characters long, so its range ends at 13.
    EXPECT_EQ(included.diagnostics[0].end_column, std::optional<std::uint64_t>(13));
}

}  // namespace
}  // namespace oxle::driver
