/*
 * Unit tests for the file runner: how many worker threads it uses, which findings make a run fail,
 * how findings repeated across results are dropped, how finding paths are shown, which options are
 * forwarded, and how run_files handles bad arguments, shared parses and files that fail or change
 * during a run. Small helpers build diagnostics and FileResults with fixed texts, so each test
 * only sets the fields it checks. The later tests run whole runs in a scratch directory made
 * current. Those runs use rules from testing::settings_with and capture stdout, so they can check
 * both the printed report and the files left on disk.
 */
#include "runner/run_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <iterator>
#include <string>
#include <vector>

#include "base/paths.h"
#include "config/loader.h"
#include "lint/fake_rule.h"
#include "project/parse_cache.h"
#include "support/scratch_dir.h"

namespace oxle::runner {
namespace {

using oxle::testing::CurrentDirGuard;
using oxle::testing::ScratchDir;

// Builds a diagnostic with a fixed message and column 1, so tests that compare or deduplicate
// findings differ only in code, line, severity and optional path.
lint::Diagnostic finding(std::string code, std::uint64_t line, lint::Severity severity = lint::Severity::Warning,
                         std::optional<std::string> path = std::nullopt) {
    lint::Diagnostic diagnostic;
    diagnostic.code = std::move(code);
    diagnostic.message = "message";
    diagnostic.line = line;
    diagnostic.column = 1;
    diagnostic.severity = severity;
    diagnostic.path = std::move(path);
    return diagnostic;
}

std::string read_text(const std::string& path) {
    // Binary mode keeps newline bytes unchanged, so comparisons with the written file contents are
    // exact.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

FileResult result_with(std::string path, std::vector<lint::Diagnostic> diagnostics,
                       ReadStatus status = ReadStatus::Read) {
    FileResult result;
    result.path = std::move(path);
    // Copies into found before diagnostics takes the vector by move; swapping these two lines
    // would leave found empty.
    result.found = diagnostics;
    result.diagnostics = std::move(diagnostics);
    result.read_status = status;
    return result;
}

TEST(WorkerCount, AtLeastSixtyFourJobsPerWorkerAndAtMostFour) {
    struct Case {
        std::size_t pending, processors, workers;
    };
    // The expected counts fit pending/64, capped by the processor count and by 4: 1000 jobs on 8
    // processors give 15, then 8, then 4; 300 on 3 give 4, then 3; 127 on 8 give 1.
    const Case cases[] = {
        {127, 8, 1}, {128, 1, 1}, {128, 2, 2}, {1000, 8, 4}, {300, 3, 3}, {0, 8, 0}, {100000, 64, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(worker_count(c.pending, c.processors), c.workers) << c.pending << " on " << c.processors;
    }
    EXPECT_GE(available_processors(), 1u);
}

TEST(FailsOn, ThresholdBySeverity) {
    using lint::Severity;
    struct Case {
        FailOn fail_on;
        bool error, warning, info;
    };
    // Each row gives whether a single Error, Warning or Info finding fails the run at that
    // threshold; Any also fails on Info and Never fails on nothing.
    const Case cases[] = {
        {FailOn::Any, true, true, true},
        {FailOn::Warning, true, true, false},
        {FailOn::Error, true, false, false},
        {FailOn::Never, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fails_on_diagnostics(std::vector{finding("MK001", 1, Severity::Error)}, c.fail_on), c.error);
        EXPECT_EQ(fails_on_diagnostics(std::vector{finding("MK001", 1, Severity::Warning)}, c.fail_on), c.warning);
        EXPECT_EQ(fails_on_diagnostics(std::vector{finding("MK001", 1, Severity::Info)}, c.fail_on), c.info);
        // An empty list never fails, whatever the threshold.
        EXPECT_FALSE(fails_on_diagnostics({}, c.fail_on));
    }
}

TEST(RunExitStatus, EachModeReadsItsOwnList) {
    // An error was found, then fixed: only the diff mode, which reports what was found, fails.
    FileResult fixed = result_with("Makefile", {});
    // found keeps the error while diagnostics stays empty, as after a fix removed it; changed
    // marks the file as rewritten.
    fixed.found = {finding("MK001", 1, lint::Severity::Error)};
    fixed.changed = true;
    const std::vector<FileResult> results{fixed};
    // Check and fix modes read the remaining diagnostics, which are empty here, so they pass even
    // at FailOn::Error.
    EXPECT_EQ(run_exit_status(results, RunMode::Check, FailOn::Error), 0);
    EXPECT_EQ(run_exit_status(results, RunMode::CheckFix, FailOn::Error), 0);
    EXPECT_EQ(run_exit_status(results, RunMode::CheckDiff, FailOn::Error), 1);
    EXPECT_EQ(run_exit_status(results, RunMode::CheckDiff, FailOn::Never), 0);
    // Formatting modes ignore findings: Fmt and FmtDiff pass even at FailOn::Any.
    EXPECT_EQ(run_exit_status(results, RunMode::Fmt, FailOn::Any), 0);
    EXPECT_EQ(run_exit_status(results, RunMode::FmtDiff, FailOn::Any), 0);
    // FmtCheck fails because the file was changed, even though the threshold is Never.
    EXPECT_EQ(run_exit_status(results, RunMode::FmtCheck, FailOn::Never), 1);

    // A remaining Warning with no change: Check fails at Any but not at Error, and FmtCheck passes
    // because nothing changed.
    const std::vector<FileResult> remaining{result_with("Makefile", {finding("MK101", 1)})};
    EXPECT_EQ(run_exit_status(remaining, RunMode::Check, FailOn::Any), 1);
    EXPECT_EQ(run_exit_status(remaining, RunMode::Check, FailOn::Error), 0);
    EXPECT_EQ(run_exit_status(remaining, RunMode::FmtCheck, FailOn::Never), 0);
}

TEST(RunExitStatus, AnUnreadablePathFailsEveryModeAtErrorLevelOnly) {
    // An unreadable path carries an Error-level MK007; a directory carries only a Warning-level
    // one.
    const std::vector<FileResult> error_level{
        result_with("gone", {finding("MK007", 1, lint::Severity::Error)}, ReadStatus::Unreadable)};
    const std::vector<FileResult> warning_level{
        result_with("gone", {finding("MK007", 1, lint::Severity::Warning)}, ReadStatus::Directory)};
    // A readable file's MK007 (invalid UTF-8) is an ordinary finding.
    const std::vector<FileResult> readable{result_with("bad", {finding("MK007", 1, lint::Severity::Error)})};
    // The read failure must fail every mode alike, even with FailOn::Never, where ordinary
    // findings could not fail the run.
    for (RunMode mode : {RunMode::Check, RunMode::CheckFix, RunMode::CheckDiff, RunMode::Fmt, RunMode::FmtDiff,
                         RunMode::FmtCheck}) {
        EXPECT_EQ(run_exit_status(error_level, mode, FailOn::Never), 1);
        EXPECT_EQ(run_exit_status(warning_level, mode, FailOn::Never), 0);
        EXPECT_EQ(run_exit_status(readable, mode, FailOn::Never), 0);
    }
}

TEST(Dedup, FirstOccurrenceWinsAcrossResults) {
    ScratchDir dir;
    // Makes the scratch directory current, so the relative name common.mk in the last result
    // refers to the same file as shared_file.
    CurrentDirGuard in(dir.path());
    const std::string shared_file = dir.write("common.mk", "");
    // Builds results the same way as result_with: found is copied before diagnostics is moved.
    auto result = [](std::string path, std::vector<lint::Diagnostic> findings) {
        FileResult made;
        made.path = std::move(path);
        made.found = findings;
        made.diagnostics = std::move(findings);
        return made;
    };
    std::vector<FileResult> results{
        result("a/Makefile", {finding("MK101", 1), finding("MK101", 1), finding("MK101", 2),
                              finding("MK102", 2, lint::Severity::Warning, shared_file)}),
        result("b/Makefile", {finding("MK102", 2, lint::Severity::Warning, shared_file), finding("MK101", 1)}),
        result("a/Makefile", {finding("MK101", 1)}),  // the same file named a second time
        // Another file's finding is keyed by that file's display path, however it is named.
        result("c/Makefile", {finding("MK102", 2, lint::Severity::Warning, "common.mk")}),
    };
    // Drops b's own MK101 from found, leaving only the shared MK102, so the found lists take a
    // different path through deduplication than the diagnostics lists.
    results[1].found.pop_back();  // the remaining and found lists are deduplicated apart
    results[0].found.clear();
    dedup_results(results);
    ASSERT_EQ(results[0].diagnostics.size(), 3u);
    for (const lint::Diagnostic& kept : results[0].diagnostics) {  // kept findings keep their texts
        EXPECT_EQ(kept.message, "message");
        EXPECT_FALSE(kept.code.empty());
    }
    ASSERT_EQ(results[1].diagnostics.size(), 1u);  // the other project file's finding was already reported
    EXPECT_EQ(results[1].diagnostics[0].line, 1u);
    EXPECT_TRUE(results[2].diagnostics.empty());
    EXPECT_TRUE(results[3].diagnostics.empty());
    // Found lists: a's first list was emptied, so its repeat's finding now counts first.
    EXPECT_EQ(results[1].found.size(), 1u);
    // With a's found list empty, the repeat's MK101 is the first found copy; c's MK102 repeats b's
    // found MK102, so c's found list ends empty.
    EXPECT_EQ(results[2].found.size(), 1u);
    EXPECT_TRUE(results[3].found.empty());
}

TEST(FindingPaths, AJobWorksOutTheShownPathsTheReportsUse) {
    ScratchDir dir;
    CurrentDirGuard in(dir.path());
    // Uses the resolved directory so the job path matches the canonical current directory even
    // when the scratch path itself passes through a symlink.
    const std::string base = *real_path(dir.path());
    const std::string job_path = base + "/Makefile";
    dir.write("Makefile", "");
    dir.write("real/inc.mk", "");
    // link points at real, so a finding reached through link/inc.mk must be shown under the
    // resolved real/inc.mk.
    ASSERT_EQ(::symlink("real", (base + "/link").c_str()), 0);
    FileResult result;
    result.path = "Makefile";
    result.found = {finding("MK101", 1, lint::Severity::Error, job_path),
                    finding("MK102", 2, lint::Severity::Warning, base + "/link/inc.mk"), finding("MK101", 3)};
    result.diagnostics = result.found;

    const auto shown = shown_finding_paths(result, job_path, current_dir_canonical());
    const std::vector<std::pair<std::string, std::string>> expected{{job_path, "Makefile"},
                                                                    {base + "/link/inc.mk", "real/inc.mk"}};
    EXPECT_EQ(shown, expected);
    // Each shown text must match what display_path gives for the same path.
    for (const auto& [path, text] : shown) EXPECT_EQ(text, display_path(path));

    // The reports take the job's answers as they stand.
    result.finding_paths = {{"/nowhere/x.mk", "as the job showed it"}};
    FindingPaths paths;
    // text looks up the job's stored pairs and never recomputes them, even for a path that does
    // not exist.
    EXPECT_EQ(paths.text(result, finding("MK101", 1, lint::Severity::Error, "/nowhere/x.mk")), "as the job showed it");
    // A finding with no path is shown under the result's own path.
    EXPECT_EQ(paths.text(result, finding("MK101", 1)), "Makefile");
}

TEST(ForwardedOptions, RepeatTheInvocation) {
    SharedArgs none;
    EXPECT_TRUE(forwarded_options({}, none, {}).words.empty());  // "." is not forwarded

    SharedArgs shared;
    shared.exclude = "build/*";
    shared.enable = "MK101,MK102";
    shared.unfixable = "it's";
    shared.no_exclude = true;
    shared.respect_gitignore = false;
    shared.quiet = true;  // not repeated: it changes no fix
    const std::vector<std::string> paths{"src", "-odd name", std::string("bad\xff")};
    ConfigOverride config{.config_path = "cfg.toml", .no_config = false};
    // Options come in a fixed order and end with "--". Values with shell-special characters are
    // single-quoted, an embedded quote is written as '\'', and the invalid byte is expected as the
    // replacement character. Plain values like src are left bare.
    EXPECT_EQ(forwarded_options(paths, shared, config).words,
              (std::vector<std::string>{"--config=cfg.toml", "--enable=MK101,MK102", "--unfixable='it'\\''s'",
                                        "--exclude='build/*'", "--no-exclude", "--respect-gitignore=false", "--",
                                        "src", "'-odd name'", "'bad\uFFFD'"}));
    EXPECT_EQ(forwarded_options({}, none, {.config_path = std::nullopt, .no_config = true}).words,
              std::vector<std::string>{"--no-config"});
}

TEST(ForwardedOptions, NoUnsafeFixesOnlyWhenTheRunWithheldWhatAConfigurationAllows) {
    ScratchDir dir;
    // Creates a .git entry at the scratch root next to the two subdirectories, so each
    // subdirectory's configuration is looked up from within it.
    dir.write(".git/HEAD", "");
    dir.write("unsafe/oxle.toml", "[global]\nunsafe-fixes = true\n");
    dir.mkdir("plain");
    CurrentDirGuard in(dir.path());
    config::Settings base = config::builtin_settings();
    SharedArgs shared;
    // For every choice, the plain directory never needs --no-unsafe-fixes; the directory whose
    // oxle.toml enables unsafe fixes needs it only when the run forbids them.
    for (UnsafeFixesChoice choice : {UnsafeFixesChoice::Forbid, UnsafeFixesChoice::Allow, UnsafeFixesChoice::Configured}) {
        ConfigCache cache(dir.path(), base, shared, choice, true);
        ASSERT_TRUE(cache.get_or_load("plain"));
        EXPECT_FALSE(forwards_no_unsafe_fixes(choice, cache, {}));
        ASSERT_TRUE(cache.get_or_load("unsafe"));
        EXPECT_EQ(forwards_no_unsafe_fixes(choice, cache, {}), choice == UnsafeFixesChoice::Forbid);
    }
    // The last constructor argument turns discovery off here, so only the explicit configuration
    // override decides.
    ConfigCache without_discovery(dir.path(), base, shared, UnsafeFixesChoice::Forbid, false);
    EXPECT_FALSE(forwards_no_unsafe_fixes(UnsafeFixesChoice::Forbid, without_discovery, {.config_path = std::nullopt, .no_config = true}));
    // With an explicit configuration file the flag is expected to be forwarded.
    EXPECT_TRUE(forwards_no_unsafe_fixes(UnsafeFixesChoice::Forbid, without_discovery, {.config_path = "c.toml", .no_config = false}));
}

TEST(RunFiles, RefusesBadCombinationsBeforeReadingAnything) {
    ScratchDir dir;
    // The Makefile holds a recipe line indented with spaces; the final check shows that no refusal
    // changed it.
    dir.write("Makefile", "all:\n    echo\n");
    CurrentDirGuard in(dir.path());
    config::Settings settings = config::builtin_settings();
    struct Case {
        std::vector<std::string> paths;
        RunMode mode;
        OutputFormat format;
        bool stdin_filename;
        std::string message;
    };
    const Case cases[] = {
        {{"-", "Makefile"}, RunMode::Check, OutputFormat::Text, false, "stdin ('-') cannot be combined with other paths"},
        {{"Makefile", "-/"}, RunMode::Check, OutputFormat::Text, false, "stdin ('-') cannot be combined with other paths"},
        {{"Makefile"}, RunMode::Check, OutputFormat::Text, true, "--stdin-filename requires '-' as the only path"},
        {{}, RunMode::CheckDiff, OutputFormat::Json, false, "--diff and --check require text output"},
        {{}, RunMode::FmtCheck, OutputFormat::Sarif, false, "--diff and --check require text output"},
        {{}, RunMode::CheckDiff, OutputFormat::Github, false, "--diff and --check require text output"},
        {{}, RunMode::FmtDiff, OutputFormat::Json, false, "--diff and --check require text output"},
    };
    for (const Case& c : cases) {
        SharedArgs shared;
        shared.output_format = c.format;
        if (c.stdin_filename) shared.stdin_filename = "x.mk";
        // Each case starts with fresh SharedArgs, so only the format and the stdin filename vary
        // between cases.
        auto outcome = run_files(c.paths, settings, shared, c.mode, FailOn::Any, {}, UnsafeFixesChoice::Configured);
        ASSERT_FALSE(outcome) << c.message;
        EXPECT_EQ(outcome.error().to_string(), c.message);
    }
    // Nothing was fixed on the way to the refusal.
    EXPECT_EQ(read_text(dir / "Makefile"), "all:\n    echo\n");
}

// One root includes the other, both include a file that is also linted on its own: each of the
// three is read and parsed once in the run, and no parse outlives the run's use of it.
TEST(RunFiles, EachFileIsParsedOnceInACheckRun) {
    ScratchDir dir;
    dir.write("common.mk", "X = 1\n");
    dir.write("a/Makefile", "include ../common.mk ../b/Makefile\nout:\n\techo $(X)\n");
    dir.write("b/Makefile", "include ../common.mk\nother:\n\techo $(X)\n");
    CurrentDirGuard in(dir.path());
    SharedArgs shared;
    shared.silent = true;
    project::ParseCache parses;
    auto outcome = run_files({"."}, config::builtin_settings(), shared, RunMode::Check, FailOn::Never, {},
                             UnsafeFixesChoice::Configured, parses);
    ASSERT_TRUE(outcome) << outcome.error().to_string();
    // Three files in total: both Makefiles and common.mk, even though common.mk is included twice
    // and is also linted by itself.
    EXPECT_EQ(parses.parse_count(), 3u);
    // The cache is empty after the run, so no parse outlives its use.
    EXPECT_EQ(parses.size(), 0u);
}


// --- files a run cannot finish ---------------------------------------------------------------

// What one run over the current directory printed and returned, with the rules of `settings`
// alone (as under --no-config).
struct RunOutput {
    Result<int> outcome;
    std::string out;
};

RunOutput run_with_rules(const config::Settings& settings, RunMode mode) {
    ::testing::internal::CaptureStdout();
    // FailOn::Never means findings alone never fail these runs; any failure comes from a file that
    // could not be analyzed or written.
    Result<int> outcome = run_files({"."}, settings, SharedArgs{}, mode, FailOn::Never,
                                    {.config_path = std::nullopt, .no_config = true}, UnsafeFixesChoice::Configured);
    return RunOutput{std::move(outcome), ::testing::internal::GetCapturedStdout()};
}

// OLD is fixed to NEW in every mode; a text holding BOOM breaks the rule's invariant.
std::shared_ptr<const lint::LintRule> old_to_new_rule(std::function<void(std::string_view text)> seam = {}) {
    // The rule throws on BOOM before calling the seam, so the seam only sees texts the rule can
    // finish; the seam runs before the OLD-to-NEW marking.
    return testing::fake_rule(
        "MK105",
        [seam = std::move(seam), mark = testing::marker_check("MK105", "OLD", "NEW")](const syntax::ParsedFile& parsed,
                                                                                       std::string_view text) {
            if (text.find("BOOM") != std::string_view::npos) throw std::logic_error("broken");
            if (seam) seam(text);
            return mark(parsed, text);
        },
        {}, testing::FakeFlags{false, true});
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Searching again from at + 1 also counts matches that overlap.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

const std::string kAnalysisFailure = ":1:1: Oxle could not analyze this file: internal error: broken\n";

// A broken invariant in one file is that file's failure: reported under its path, the other files
// still checked (on worker threads too: 130 files are more than one thread's share) and fixed,
// and the run fails after its report.
TEST(RunFiles, AFaultInOneFileFailsThatFileAloneAndTheRunGoesOn) {
    const std::pair<RunMode, std::size_t> cases[] = {
        {RunMode::Check, 130}, {RunMode::CheckFix, 3}, {RunMode::Fmt, 3}, {RunMode::FmtCheck, 130}};
    const config::Settings settings = testing::settings_with({old_to_new_rule()});
    for (const auto& [mode, files] : cases) {
        SCOPED_TRACE(static_cast<int>(mode));
        ScratchDir dir;
        for (std::size_t i = 0; i < files; ++i) dir.write(fmt::format("f{:03}.mk", i), "X = OLD\n");
        // Overwrites one of the files just written, so exactly one file of the set has the fault.
        dir.write("f001.mk", "X = OLD BOOM\n");
        CurrentDirGuard in(dir.path());

        const RunOutput run = run_with_rules(settings, mode);

        ASSERT_FALSE(run.outcome);
        EXPECT_EQ(run.outcome.error().to_string(), "1 file could not be analyzed");
        EXPECT_EQ(count_of(run.out, "f001.mk" + kAnalysisFailure), 1u) << run.out;
        // The failing file is left exactly as it was read, in every mode.
        EXPECT_EQ(read_text(dir / "f001.mk"), "X = OLD BOOM\n");
        const bool writes = mode == RunMode::CheckFix || mode == RunMode::Fmt;
        EXPECT_EQ(read_text(dir / "f000.mk"), writes ? "X = NEW\n" : "X = OLD\n");
        EXPECT_EQ(read_text(dir / fmt::format("f{:03}.mk", files - 1)), writes ? "X = NEW\n" : "X = OLD\n");
        if (mode == RunMode::Check) {
            // Column 5 is where OLD starts in "X = OLD"; every file but the failing one reports
            // one finding.
            EXPECT_EQ(count_of(run.out, ":1:5: [MK105] finding"), files - 1) << run.out;
        }
    }
}

// The root's project checks fail in the project phase (plain check) or in the root's own job
// (check --fix); either way the root fails alone, and the file it includes is still checked.
TEST(RunFiles, AFaultInARootsProjectFailsTheRootAlone) {
    const config::Settings settings = testing::settings_with(
        {old_to_new_rule(),
         testing::fake_rule(
             "MK214", {},
             [](const project::Project&) -> std::vector<lint::Diagnostic> { throw std::logic_error("broken"); },
             testing::FakeFlags{true, false})});
    for (RunMode mode : {RunMode::Check, RunMode::CheckFix}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ScratchDir dir;
        dir.write("Makefile", "include rules.mk\nX = OLD\n");
        dir.write("rules.mk", "Y = OLD\n");
        CurrentDirGuard in(dir.path());

        const RunOutput run = run_with_rules(settings, mode);

        ASSERT_FALSE(run.outcome);
        EXPECT_EQ(run.outcome.error().to_string(), "1 file could not be analyzed");
        EXPECT_EQ(count_of(run.out, "Makefile" + kAnalysisFailure), 1u) << run.out;
        // The root keeps its OLD text even under --fix, since its own job failed.
        EXPECT_EQ(read_text(dir / "Makefile"), "include rules.mk\nX = OLD\n");
        if (mode == RunMode::Check) {
            // The included file still gets its finding in a plain check, printed once with the
            // "[*]" marker.
            EXPECT_EQ(count_of(run.out, "rules.mk:1:5: [MK105] finding [*]\n"), 1u) << run.out;
        } else {
            EXPECT_EQ(read_text(dir / "rules.mk"), "Y = NEW\n");
        }
    }
}

// Another program saves a file after the run read it (the rule plays that program): the file is
// left as that program saved it and reported, and the other file is still written. In check
// --fix the changed file is read in the project phase of the root that includes it, so its
// identity comes through the run's parse cache.
TEST(RunFiles, AFileChangedAfterItWasReadIsNotReplaced) {
    for (RunMode mode : {RunMode::CheckFix, RunMode::Fmt}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ScratchDir dir;
        dir.write("Makefile", "include rules.mk\nX = OLD\n");
        const std::string changed = dir.write("rules.mk", "Y = OLD\n");
        bool saved = false;
        const config::Settings settings = testing::settings_with(
            {old_to_new_rule([&](std::string_view text) {
                 // Appends to rules.mk once, the first time the rule sees its text, which is after
                 // the run read it and before anything is written.
                 if (saved || !text.starts_with("Y =")) return;
                 saved = true;
                 std::ofstream(changed, std::ios::app) << "# saved meanwhile\n";
             }),
             testing::fake_rule("MK214", {}, {}, testing::FakeFlags{true, false})});
        CurrentDirGuard in(dir.path());
        project::ParseCache parses;

        ::testing::internal::CaptureStdout();
        auto outcome = run_files({"."}, settings, SharedArgs{}, mode, FailOn::Never,
                                 {.config_path = std::nullopt, .no_config = true}, UnsafeFixesChoice::Configured, parses);
        const std::string out = ::testing::internal::GetCapturedStdout();

        ASSERT_FALSE(outcome);
        // The changed file counts as a write failure, not an analysis failure.
        EXPECT_EQ(outcome.error().to_string(), "1 file could not be written");
        EXPECT_EQ(count_of(out, "rules.mk:1:1: File changed while it was being fixed; it was not written\n"), 1u) << out;
        EXPECT_EQ(read_text(changed), "Y = OLD\n# saved meanwhile\n");
        // Makefile is still fixed although the other file could not be written.
        EXPECT_EQ(read_text(dir / "Makefile"), "include rules.mk\nX = NEW\n");
        // Makefile and rules.mk read once each: rules.mk's job took the project phase's parse.
        if (mode == RunMode::CheckFix) {
            // Two parses, not three: rules.mk's own job reused the parse made in the project
            // phase.
            EXPECT_EQ(parses.parse_count(), 2u);
        }
    }
}

}  // namespace
}  // namespace oxle::runner
