/*
 * Unit tests for the runner's per-file pipeline, starting with decode_source and prepend_bom on
 * raw bytes and then process_file, driven through the PipelineTest fixture on real files in a
 * scratch directory. Each fixture test writes a file, runs one RunMode on a FileSource (read from
 * disk, already decoded, or already analysed together with its project), and checks the
 * FileResult: findings split into found, fixed and diagnostics, plus the output text, diff,
 * failure and what is left on disk. The fixture's settings, own_jobs and display base are shared
 * by every run within a test, so a test that edits settings changes all of its later runs;
 * set_rule re-resolves the rules after each edit.
 */
#include "runner/pipeline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/paths.h"
#include "config/loader.h"
#include "config/rule_factory.h"
#include "lint/fake_rule.h"
#include "project/project.h"
#include "support/file_size_limit.h"
#include "support/scratch_dir.h"

namespace oxle::runner {
namespace {

using lint::Diagnostic;
using testing::ScratchDir;

// The mark decode_source strips and prepend_bom restores; used both to build inputs and to state
// the bytes expected on disk afterwards.
const std::string kBom = "\xEF\xBB\xBF";
// The text decode_source emits for each maximal invalid subpart, as the DecodeSource cases show by
// counting how many of these appear.
const std::string kReplacement = "\xEF\xBF\xBD";
// MK001 reports the spaces before the recipe line and fixes them to a tab, in check and fmt.
const std::string kFixable = "out:\n    echo hi\n";
// kFixable after MK001's fix, with only the recipe indent changed; it is what the modes that fix
// put in output and, for CheckFix and Fmt, on disk.
const std::string kFixed = "out:\n\techo hi\n";

// Reads in binary mode so the mark and any invalid bytes come back exactly as written, which lets
// tests compare on-disk bytes with ==.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps only the rule codes, so tests can compare which findings there are, and in what order,
// without matching positions or messages.
std::vector<std::string> codes_of(const std::vector<Diagnostic>& diagnostics) {
    std::vector<std::string> codes;
    for (const Diagnostic& d : diagnostics) codes.push_back(d.code);
    return codes;
}

// --- decode_source ----------------------------------------------------------------------------

struct DecodeCase {
    // Streamed into each failure message, because all cases run in one loop with no SCOPED_TRACE
    // to tell them apart.
    const char* name;
    std::string bytes;
    // The expected decoded text: the leading mark removed, and each invalid subpart replaced by
    // one kReplacement.
    std::string text;
    std::optional<lint::InvalidUtf8> issue;
    // True only when a complete mark began the input; the truncated case shows that two of its
    // bytes are not a mark and decode as one invalid subpart at {1, 1}.
    bool had_bom;
};

TEST(DecodeSource, MarkAndFirstInvalidByte) {
    const DecodeCase cases[] = {
        {"empty", "", "", std::nullopt, false},
        {"plain text", "out:\n\ttrue\n", "out:\n\ttrue\n", std::nullopt, false},
        {"only the mark", kBom, "", std::nullopt, true},
        {"mark then text", kBom + "a\n", "a\n", std::nullopt, true},
        {"only the first mark is removed", kBom + kBom, kBom, std::nullopt, true},
        {"truncated mark is invalid", "\xEF\xBB", kReplacement, lint::InvalidUtf8{1, 1}, false},
        {"bad byte on the second line", "ab\ncd\xFF", "ab\ncd" + kReplacement, lint::InvalidUtf8{2, 3}, false},
        {"columns count characters, after the mark", kBom + "x\xC3\xA9y\xFF z", "x\xC3\xA9y" + kReplacement + " z",
         lint::InvalidUtf8{1, 4}, true},
        {"carriage return counts as a character", "a\r\n\r\xFF\n", "a\r\n\r" + kReplacement + "\n",
         lint::InvalidUtf8{2, 2}, false},
        {"maximal subparts each become one replacement", "a\xE2\x82z\xC0\xAF", "a" + kReplacement + "z" + kReplacement + kReplacement,
         lint::InvalidUtf8{1, 2}, false},
        {"surrogate encoding is invalid", "\n\n\xED\xA0\x80", "\n\n" + kReplacement + kReplacement + kReplacement,
         lint::InvalidUtf8{3, 1}, false},
    };
    for (const DecodeCase& c : cases) {
        DecodedSource decoded = decode_source(c.bytes);
        EXPECT_EQ(decoded.text, c.text) << c.name;
        EXPECT_EQ(decoded.had_bom, c.had_bom) << c.name;
        // issue is a variant, and only its InvalidUtf8 alternative is compared; std::get throws if
        // another alternative is held, and gtest then fails the test instead of comparing.
        if (c.issue) {
            ASSERT_TRUE(decoded.issue.has_value()) << c.name;
            EXPECT_EQ(std::get<lint::InvalidUtf8>(*decoded.issue), *c.issue) << c.name;
        } else {
            EXPECT_FALSE(decoded.issue.has_value()) << c.name;
        }
    }
}

// The mark is added back only when decoding removed one, so a rewritten file keeps its first
// bytes; the empty case shows the mark is added even when there is no text.
TEST(PrependBom, OnlyWhenTheInputHadOne) {
    EXPECT_EQ(prepend_bom("a\n", false), "a\n");
    EXPECT_EQ(prepend_bom("a\n", true), kBom + "a\n");
    EXPECT_EQ(prepend_bom("", true), kBom);
}

// --- process_file -----------------------------------------------------------------------------

class PipelineTest : public ::testing::Test {
protected:
    // A fresh temporary directory per test; process_file reads the files written here and, in the
    // writing modes, rewrites them.
    ScratchDir dir;
    // Starts from the built-in rule set; tests replace it with settings_with or edit it through
    // set_rule.
    config::Settings settings = config::builtin_settings();
    // Passed to every FileContext and never filled in by these tests.
    PathSet own_jobs;
    // The display base: result paths and inline-configuration errors are shown relative to the
    // scratch directory, so a file written as dir/Makefile is reported as Makefile.
    std::optional<std::string> base = dir.path();

    // The root flag fills both root fields of the context, and whether the run is a fmt run is
    // derived from the mode by is_fmt_mode.
    driver::FileContext context(const std::string& path, RunMode mode, bool root = false) const {
        return driver::FileContext{path, settings, own_jobs, root, root, is_fmt_mode(mode)};
    }

    // The outer expected holds hard errors, such as an unknown rule in an inline directive; an
    // empty optional inside it means no result at all, as for an unreadable path with MK007 off.
    // By default the text is kept and warnings are not silenced.
    std::expected<std::optional<FileResult>, Error> run(const std::string& path, RunMode mode,
                                                        FileSource source = {FileSource::ReadFile{}},
                                                        bool silent = false, bool root = false,
                                                        bool unchanged_text = true) {
        return process_file(context(path, mode, root), mode, path, std::move(source), ResultNeeds{silent, unchanged_text},
                            base);
    }

    // For runs that must give a result: each of the two error layers is recorded as a test
    // failure, and an empty FileResult is returned instead, so later checks fail rather than
    // dereference an empty value.
    FileResult run_ok(const std::string& path, RunMode mode, FileSource source = {FileSource::ReadFile{}}) {
        auto outcome = run(path, mode, std::move(source));
        EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : outcome.error().to_string());
        EXPECT_TRUE(outcome && outcome->has_value());
        return outcome && *outcome ? **outcome : FileResult{};
    }

    // Toggles one rule and then re-resolves the rules, asserting that the edited settings still
    // resolve before any run uses them.
    void set_rule(const char* code, bool enabled) {
        config::rule_settings_get(settings.rule_settings, code)->enabled = enabled;
        ASSERT_TRUE(config::resolve_rules(settings).has_value());
    }
};

struct ModeCase {
    RunMode mode;
    // Whether the run applies MK001's fix to the result's text and reports it as fixed.
    bool fixes;
    // Whether the fixed text is also written back to the file.
    bool writes;
};

// Every mode finds the same MK001. Check alone leaves it in diagnostics; the other modes move it
// to fixed, carry the fixed output and a unified diff, and only CheckFix and Fmt write the file.
// The file is rewritten on each pass so that one mode's write cannot feed the next.
TEST_F(PipelineTest, EachModeFixesDiffsAndWritesAsItShould) {
    const ModeCase cases[] = {
        {RunMode::Check, false, false},   {RunMode::CheckFix, true, true}, {RunMode::CheckDiff, true, false},
        {RunMode::Fmt, true, true},       {RunMode::FmtDiff, true, false}, {RunMode::FmtCheck, true, false},
    };
    for (const ModeCase& c : cases) {
        // The mode is cast to int so that the trace prints a number.
        SCOPED_TRACE(static_cast<int>(c.mode));
        std::string path = dir.write("Makefile", kFixable);
        FileResult result = run_ok(path, c.mode);
        // The display path is relative to base, so the scratch directory prefix is gone.
        EXPECT_EQ(result.path, "Makefile");
        EXPECT_EQ(result.read_status, ReadStatus::Read);
        EXPECT_EQ(codes_of(result.found), std::vector<std::string>{"MK001"});
        EXPECT_EQ(result.changed, c.fixes);
        EXPECT_EQ(result.output, c.fixes ? kFixed : kFixable);
        EXPECT_EQ(read_file(path), c.writes ? kFixed : kFixable);
        if (c.fixes) {
            EXPECT_TRUE(result.diagnostics.empty());
            EXPECT_EQ(codes_of(result.fixed), std::vector<std::string>{"MK001"});
            EXPECT_EQ(result.fixes_applied, 1u);
            const std::string label = display_path(path);
            // Both headers carry the display path of the absolute path; the single hunk spans the
            // two lines, with "out:" as context and the recipe line going from four spaces to a
            // tab.
            EXPECT_EQ(result.diff, "--- " + label + "\n+++ " + label + "\n@@ -1,2 +1,2 @@\n out:\n-    echo hi\n+\techo hi\n");
        } else {
            EXPECT_EQ(result.diagnostics, result.found);
            EXPECT_TRUE(result.fixed.empty());
            EXPECT_EQ(result.fixes_applied, 0u);
            EXPECT_FALSE(result.diff.has_value());
        }
    }
}

// result_needs keeps the unchanged text of a plain check only for the JSON and SARIF formats; with
// Text or Github the check still finds MK001, but its output is empty.
TEST_F(PipelineTest, ACheckKeepsTheTextOnlyForReportsThatReadIt) {
    const std::pair<OutputFormat, bool> cases[] = {
        {OutputFormat::Text, false}, {OutputFormat::Github, false}, {OutputFormat::Json, true}, {OutputFormat::Sarif, true}};
    std::string path = dir.write("Makefile", kFixable);
    for (const auto& [format, keeps] : cases) {
        SCOPED_TRACE(static_cast<int>(format));
        const ResultNeeds needs = result_needs(false, format);
        EXPECT_EQ(needs.unchanged_text, keeps);
        // The unchanged_text flag comes from result_needs, so this run sees exactly what a report
        // in that format would get.
        auto outcome = run(path, RunMode::Check, {FileSource::ReadFile{}}, false, false, needs.unchanged_text);
        ASSERT_TRUE(outcome && *outcome);
        const FileResult& result = **outcome;
        EXPECT_EQ(codes_of(result.diagnostics), std::vector<std::string>{"MK001"});
        EXPECT_FALSE(result.changed);
        EXPECT_EQ(result.output, keeps ? kFixable : "");
    }
    // The modes that change text always carry it.
    auto fixed = run(path, RunMode::CheckDiff, {FileSource::ReadFile{}}, false, false, false);
    ASSERT_TRUE(fixed && *fixed);
    EXPECT_EQ((*fixed)->output, kFixed);
}

// The mark is removed for linting and fixing and added back on write; the rewrite keeps the file's
// permission bits, and the diff's context line still shows the mark before "out:".
TEST_F(PipelineTest, ByteOrderMarkIsKeptInTheWrittenFileAndTheDiff) {
    std::string path = dir.write("Makefile", kBom + kFixable);
    // Non-default permission bits, so the stat below can tell whether the rewrite kept them.
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    FileResult result = run_ok(path, RunMode::CheckFix);
    EXPECT_TRUE(result.had_bom);
    EXPECT_EQ(result.output, kFixed);
    EXPECT_EQ(read_file(path), kBom + kFixed);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Masks out the file-type bits, leaving the permission and special bits to compare with 0755.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_TRUE(result.diff.has_value());
    // The first line is unchanged, so it appears as a context line: a leading space, then the
    // mark, then "out:".
    EXPECT_NE(result.diff->find("\n " + kBom + "out:\n"), std::string::npos) << *result.diff;
}

// Both an empty file and one that is already tab-indented go through both writing modes: neither
// reports a change, a diff or an applied fix, and the output equals the input.
TEST_F(PipelineTest, NothingToFixGivesNoDiff) {
    for (const std::string& text : {std::string(), std::string("out:\n\techo hi\n")}) {
        std::string path = dir.write("Makefile", text);
        for (RunMode mode : {RunMode::CheckFix, RunMode::Fmt}) {
            FileResult result = run_ok(path, mode);
            EXPECT_FALSE(result.changed);
            EXPECT_FALSE(result.diff.has_value());
            EXPECT_EQ(result.fixes_applied, 0u);
            EXPECT_EQ(result.output, text);
        }
    }
}

// A write that fails (here, past a file-size limit, which stops root too) is no error of the
// file's job: its result keeps the failure and describes the file as it still is.
TEST_F(PipelineTest, AFailedWriteLeavesTheFindingsUnfixed) {
    for (RunMode mode : {RunMode::CheckFix, RunMode::Fmt}) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::string path = dir.write("Makefile", kFixable);
        std::expected<std::optional<FileResult>, Error> outcome;
        {
            // The limit holds only inside this block, so it is lifted before the assertions and
            // before the next mode writes its file; 4 bytes is below the size of kFixed, so the
            // rewrite fails.
            testing::FileSizeLimit limit(4);
            outcome = run(path, mode);
        }
        // The failed write is not an Error of the run; the outcome is still a value that holds a
        // result.
        ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
        ASSERT_TRUE(outcome->has_value());
        const FileResult& result = **outcome;
        EXPECT_EQ(result.failure,
                  (FileFailure{FileFailure::Kind::NotWritten, "File could not be written: File too large (os error 27)"}));
        // The result goes back to the state before fixing: MK001 is unfixed in diagnostics,
        // nothing counts as applied, there is no diff, and the output is the original text.
        EXPECT_EQ(codes_of(result.diagnostics), std::vector<std::string>{"MK001"});
        EXPECT_EQ(result.diagnostics, result.found);
        EXPECT_TRUE(result.fixed.empty());
        EXPECT_EQ(result.fixes_applied, 0u);
        EXPECT_FALSE(result.changed);
        EXPECT_FALSE(result.diff.has_value());
        EXPECT_EQ(result.output, kFixable);
        EXPECT_EQ(read_file(path), kFixable);
    }
}

// A rule that breaks an invariant (it throws) while the file is linted, or while its fixes are
// checked again in the fix loop, fails that file alone: its result names the fault, holds no
// findings, and the file is left as it was.
TEST_F(PipelineTest, AFaultWhileAnalysingIsTheFilesFailure) {
    struct Case {
        const char* name;
        // Throws on the text as read, or only once a fix has changed it.
        bool after_a_fix;
    };
    for (const Case& c : {Case{"while linting", false}, Case{"in the fix loop", true}}) {
        // All settings are replaced by a single fake rule, MK105. Through marker_check it finds
        // each BAD and fixes it to FIXED, but it first throws whenever its trigger text is
        // present.
        settings = testing::settings_with({testing::fake_rule(
            "MK105",
            [after_a_fix = c.after_a_fix, mark = testing::marker_check("MK105", "BAD", "FIXED")](
                const syntax::ParsedFile& parsed, std::string_view text) {
                // With after_a_fix the rule throws only once FIXED appears, which happens only
                // after the fix loop has applied its fix and linted the text again; otherwise it
                // throws on the text as read.
                if (text.find(after_a_fix ? "FIXED" : "BAD") != std::string_view::npos) throw std::logic_error("broken");
                return mark(parsed, text);
            },
            {}, testing::FakeFlags{false, true})});
        for (RunMode mode : {RunMode::Check, RunMode::CheckFix, RunMode::CheckDiff, RunMode::Fmt, RunMode::FmtCheck}) {
            if (c.after_a_fix && mode == RunMode::Check) continue;  // no fix loop there
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(static_cast<int>(mode)));
            // Rewritten for each mode, so every run starts from "X = BAD" regardless of earlier
            // runs.
            std::string path = dir.write("rules.mk", "X = BAD\n");
            FileResult result = run_ok(path, mode);
            EXPECT_EQ(result.path, "rules.mk");
            // The failure is NotAnalysed, and its message ends with the exception's own text after
            // a fixed prefix.
            EXPECT_EQ(result.failure, (FileFailure{FileFailure::Kind::NotAnalysed,
                                                   "Oxle could not analyze this file: internal error: broken"}));
            // No findings survive and nothing is written, even in the modes that would otherwise
            // fix and write.
            EXPECT_TRUE(result.diagnostics.empty());
            EXPECT_FALSE(result.changed);
            EXPECT_EQ(read_file(path), "X = BAD\n");
        }
    }
}

// Bytes that are not UTF-8 are still linted, on the replaced text, but every fix is removed and
// fixable is cleared, so even the spaced recipe stays unfixed; MK007 is added as the last finding,
// as a warning.
TEST_F(PipelineTest, InvalidUtf8IsLintedButNeverFixedOrWritten) {
    const std::string bytes = kFixable + "x = \xFF\n";
    for (RunMode mode : {RunMode::Check, RunMode::CheckFix, RunMode::CheckDiff, RunMode::Fmt, RunMode::FmtCheck}) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::string path = dir.write("Makefile", bytes);
        FileResult result = run_ok(path, mode);
        EXPECT_EQ(read_file(path), bytes);
        EXPECT_FALSE(result.changed);
        EXPECT_FALSE(result.diff.has_value());
        EXPECT_TRUE(result.fixed.empty());
        // The output is the decoded text with its replacement, not the bytes on disk, which stay
        // unchanged.
        EXPECT_EQ(result.output, kFixable + "x = " + kReplacement + "\n");
        ASSERT_FALSE(result.found.empty());
        for (const Diagnostic& d : result.found) {
            EXPECT_FALSE(d.fix.has_value()) << d.code;
            EXPECT_FALSE(d.fixable) << d.code;
        }
        const Diagnostic& last = result.found.back();
        EXPECT_EQ(last.code, "MK007");
        EXPECT_EQ(last.line, 3u);
        EXPECT_EQ(last.column, 5u);
        EXPECT_EQ(last.severity, lint::Severity::Warning);
        EXPECT_EQ(last.message,
                  "File is not valid UTF-8; invalid bytes were replaced before linting and fixes are disabled");
        // Since nothing is fixed, every finding stays in diagnostics.
        EXPECT_EQ(result.diagnostics, result.found);
    }
}

TEST_F(PipelineTest, InlineDirectiveSwitchesTheInvalidUtf8FindingOff) {
    std::string path = dir.write("Makefile", "# oxle-disable MK007\nx = \xFF\n");
    FileResult result = run_ok(path, RunMode::Check);
    for (const Diagnostic& d : result.found) EXPECT_NE(d.code, "MK007");
}

// An unknown code in an inline directive is a hard error, not a result; its message is the path
// relative to base, the directive's line, then the reason.
TEST_F(PipelineTest, BadInlineDirectiveNamesTheFileRelativeToTheDisplayBase) {
    std::string path = dir.write("sub/rules.mk", "out:\n# oxle-disable MK999\n");
    auto outcome = run(path, RunMode::Check);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().to_string(), "sub/rules.mk:2: Unknown rule in inline configuration: MK999");

    // The same holds for a bad directive in a file that is not UTF-8.
    path = dir.write("sub/bad.mk", "# oxle-frobnicate\nx = \xFF\n");
    outcome = run(path, RunMode::Check);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_TRUE(outcome.error().to_string().starts_with("sub/bad.mk:1: ")) << outcome.error().to_string();
}

// A Decoded source supplies the text itself: it is fixed and diffed as usual, but the file at path
// keeps its own contents, because nothing is written for such a source.
TEST_F(PipelineTest, StandardInputTextIsDiffedButNeverWritten) {
    std::string path = dir.write("Makefile", "on disk\n");
    FileResult result = run_ok(path, RunMode::Fmt, FileSource{FileSource::Decoded{decode_source(kFixable)}});
    EXPECT_TRUE(result.changed);
    EXPECT_TRUE(result.diff.has_value());
    EXPECT_EQ(result.output, kFixed);
    EXPECT_EQ(read_file(path), "on disk\n");
}

// Analysed source: the test parses the root and builds its project from the project options
// resolved from settings, then runs it as root, so findings from included files come back with
// their own path while the root's own finding has none.
TEST_F(PipelineTest, AnalysedRootIsLintedWithItsProject) {
    std::string path = dir.write("Makefile", "include rules.mk\nout:\n    echo hi\n");
    dir.write("rules.mk", "x:\n    echo x\n");
    ParsedSource source = parse_decoded(decode_source(read_file(path)));
    auto project = project::build_project(path, source.parse, project::resolve_project_options(settings.path, settings.global.include_paths,
                                                                       settings.global.predefined_variables, path));
    ASSERT_TRUE(project.has_value());
    auto outcome = run(path, RunMode::Check, FileSource{FileSource::Analysed{source, std::move(*project)}}, false, true);
    ASSERT_TRUE(outcome && *outcome);
    const FileResult& result = **outcome;
    // One MK001 in the Makefile and one in rules.mk.
    ASSERT_EQ(result.found.size(), 2u);
    EXPECT_FALSE(result.found[0].path.has_value());
    EXPECT_EQ(result.found[1].path, dir / "rules.mk");
}

// Fixing a root must leave the findings of its included files alone: they belong to other files,
// and their fixes would otherwise be applied to the root's text at the wrong places.
TEST_F(PipelineTest, FindingsOfOtherProjectFilesNeverEnterTheFixLoop) {
    // One fake rule, MK101, reports each X and fixes it to Y, which gives the root one finding and
    // rules.mk two.
    settings = testing::settings_with({testing::fake_rule("MK101", testing::marker_check("MK101", "X", "Y"))});
    std::string path = dir.write("Makefile", "include rules.mk\n# X\n");
    std::string included = dir.write("rules.mk", "# X X\n");
    // Runs from the scratch directory so that the root can be named by the relative path
    // "Makefile".
    testing::CurrentDirGuard in_dir(dir.path());
    for (RunMode mode : {RunMode::CheckDiff, RunMode::CheckFix}) {
        auto outcome = run("Makefile", mode, {FileSource::ReadFile{}}, false, true);
        ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
        ASSERT_TRUE(outcome->has_value());
        const FileResult& result = **outcome;
        // Found holds the root's X first, then the two in rules.mk; only the root's finding is
        // fixed, which leaves two diagnostics, both naming rules.mk.
        ASSERT_EQ(result.found.size(), 3u);
        EXPECT_EQ(result.found[1].path, included);
        EXPECT_EQ(result.output, "include rules.mk\n# Y\n");
        ASSERT_EQ(result.fixed.size(), 1u);
        EXPECT_FALSE(result.fixed[0].path.has_value());
        EXPECT_EQ(result.fixes_applied, 1u);
        ASSERT_EQ(result.diagnostics.size(), 2u);
        EXPECT_EQ(result.diagnostics[0].path, included);
        EXPECT_EQ(read_file(path), mode == RunMode::CheckFix ? "include rules.mk\n# Y\n" : "include rules.mk\n# X\n");
        // The included file is never written, in either mode.
        EXPECT_EQ(read_file(included), "# X X\n");
    }
}

// A missing path and a directory are results, not errors: each carries one MK007 diagnostic at
// error severity with the OS message, and read_status tells which case it was; the output is empty
// and nothing changed.
TEST_F(PipelineTest, UnreadablePathsBecomeMk007Results) {
    std::string missing = dir / "missing.mk";
    FileResult gone = run_ok(missing, RunMode::CheckFix);
    EXPECT_EQ(gone.read_status, ReadStatus::Unreadable);
    EXPECT_EQ(gone.path, display_path(missing));
    ASSERT_EQ(gone.diagnostics.size(), 1u);
    EXPECT_EQ(gone.diagnostics[0].message, "Path could not be read: No such file or directory (os error 2)");
    EXPECT_EQ(gone.diagnostics[0].severity, lint::Severity::Error);
    EXPECT_EQ(gone.found, gone.diagnostics);
    EXPECT_TRUE(gone.output.empty());
    EXPECT_FALSE(gone.changed);

    // A directory whose name looks like a makefile still goes through process_file, and its read
    // failure is reported as a directory whose contents were missed.
    std::string directory = dir.mkdir("named.mk");
    FileResult dir_result = run_ok(directory, RunMode::Check);
    EXPECT_EQ(dir_result.read_status, ReadStatus::Directory);
    ASSERT_EQ(dir_result.diagnostics.size(), 1u);
    EXPECT_EQ(dir_result.diagnostics[0].message,
              "Directory could not be read, so any Makefile in it was missed: Is a directory (os error 21)");
}

// unreadable_file_result applies MK007's severity override from the settings, giving a warning
// here where the built-in settings above gave an error.
TEST_F(PipelineTest, UnreadableResultsFollowSeverityOverrides) {
    config::rule_settings_get(settings.rule_settings, "MK007")->severity = lint::Severity::Warning;
    // Builds the result directly from an Unreadable of kind File, whose message gets the "File
    // could not be read" prefix.
    auto result = unreadable_file_result(dir / "x.mk", settings, lint::Unreadable{lint::UnreadableKind::File, "boom"},
                                         "boom", false);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->read_status, ReadStatus::Unreadable);
    ASSERT_EQ(result->diagnostics.size(), 1u);
    EXPECT_EQ(result->diagnostics[0].message, "File could not be read: boom");
    EXPECT_EQ(result->diagnostics[0].severity, lint::Severity::Warning);
}

// With MK007 off there is no result, and a warning naming the display path goes to stderr unless
// the run is silent; with MK007 on but ignored for every path, there is neither a result nor a
// warning.
TEST_F(PipelineTest, UnreadablePathWithoutMk007WarnsUnlessSilentOrIgnored) {
    std::string missing = dir / "missing.mk";
    set_rule("MK007", false);
    ::testing::internal::CaptureStderr();
    auto loud = run(missing, RunMode::Check);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "warning: " + display_path(missing) +
                  " could not be read and MK007 is disabled: No such file or directory (os error 2)\n");
    ASSERT_TRUE(loud.has_value());
    EXPECT_FALSE(loud->has_value());

    ::testing::internal::CaptureStderr();
    auto quiet = run(missing, RunMode::Check, {FileSource::ReadFile{}}, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(quiet.has_value());
    EXPECT_FALSE(quiet->has_value());

    set_rule("MK007", true);
    // The "**" pattern is used to ignore MK007 for every file, including the missing one.
    settings.per_file_ignores["**"] = {"MK007"};
    ::testing::internal::CaptureStderr();
    auto ignored = run(missing, RunMode::Check);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(ignored.has_value());
    EXPECT_FALSE(ignored->has_value());
}

// inline_config_error turns an InvalidInlineConfig into "path:line: message", with the path made
// relative to the base when one is given and kept absolute when it is nullopt; any other LintError
// passes its message through unchanged.
TEST(InlineConfigError, OtherErrorsPassUnchanged) {
    driver::LintError other{Error("Failed to resolve path: x")};
    EXPECT_EQ(inline_config_error(other, std::string("/base")).to_string(), "Failed to resolve path: x");
    driver::LintError bad{config::InvalidInlineConfig{"/base/a/b.mk", config::InvalidDirective{7, "msg"}}};
    EXPECT_EQ(inline_config_error(bad, std::string("/base")).to_string(), "a/b.mk:7: msg");
    EXPECT_EQ(inline_config_error(bad, std::nullopt).to_string(), "/base/a/b.mk:7: msg");
}

}  // namespace
}  // namespace oxle::runner
