/*
 * Checks the text report of a run: the per-file finding lines from append_text_result, the summary
 * from summary_text in each run mode, and the helpers that build the suggested fix command. Small
 * builders (finding, result, fixed_result, unwritten_result) make FileResult values whose shape
 * each table row varies. The colour helpers wrap expected text in the same ANSI escapes the report
 * is expected to emit. Table-driven tests compare whole output strings and stream each row's name
 * into the failure message. The last test points standard output at /dev/full to check that failed
 * writes come back as errors and are not dropped.
 */
#include "runner/text_report.h"

#include "runner/report_findings.h"
#include "runner/report_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace oxle::runner {
namespace {

using lint::Applicability;
using lint::Diagnostic;
using lint::Severity;

// ANSI SGR escapes. Each colour helper below yields colour code, then text, then reset, so an
// expected string shows exactly where colouring starts and ends: red("[MK101]") gives the red
// code, [MK101], then the reset.
const std::string kRed = "\x1b[31m";
const std::string kGreen = "\x1b[32m";
const std::string kYellow = "\x1b[33m";
const std::string kCyan = "\x1b[36m";
const std::string kReset = "\x1b[0m";

std::string cyan(const std::string& text) { return kCyan + text + kReset; }
std::string green(const std::string& text) { return kGreen + text + kReset; }
std::string yellow(const std::string& text) { return kYellow + text + kReset; }
std::string red(const std::string& text) { return kRed + text + kReset; }

// Describes one finding by the fields the report reads. The defaults give a warning MK101 at 3:7
// with no fix. Cases set only what they change through designated initializers, which must follow
// this declaration order.
struct FindingShape {
    std::string code = "MK101";
    Severity severity = Severity::Warning;
    // Kept separate from fix. The summary tests expect a fix to be offered by the Run line only
    // when this flag is true; otherwise the fix is counted as held back.
    bool fixable = false;
    std::optional<Applicability> fix = std::nullopt;  // a fix with this applicability
    std::optional<std::string> path = std::nullopt;  // lies in another project file
    std::uint64_t line = 3;
    std::uint64_t column = 7;
};

// The message is always the same, so expected lines differ only in path, position, code and
// markers. A Fix named shorten with an empty second member is attached only when shape.fix is set.
Diagnostic finding(const FindingShape& shape) {
    Diagnostic diagnostic;
    diagnostic.code = shape.code;
    diagnostic.message = "Line is too long";
    diagnostic.line = shape.line;
    diagnostic.column = shape.column;
    diagnostic.severity = shape.severity;
    diagnostic.fixable = shape.fixable;
    diagnostic.path = shape.path;
    if (shape.fix) diagnostic.fix = lint::Fix{"shorten", {}, *shape.fix};
    return diagnostic;
}

// Leaves every other FileResult field at its default, which the plain check-mode rows rely on.
FileResult result(const std::string& path, std::vector<Diagnostic> remaining) {
    FileResult file;
    file.path = path;
    file.diagnostics = std::move(remaining);
    return file;
}

// A result of the writing modes: two fixes applied, one finding left.
FileResult fixed_result(bool changed) {
    // One error remains at 3:7. The two fixed findings at 1:1 and 2:4 are expected to print before
    // it in the writing modes.
    FileResult file = result("Makefile", {finding({.code = "MK201", .severity = Severity::Error})});
    file.fixed = {finding({.code = "MK102", .severity = Severity::Error, .line = 1, .column = 1}),
                  finding({.code = "MK103", .line = 2, .column = 4})};
    file.changed = changed;
    // With changed false the FindingLines row expects no fixed lines even though file.fixed is
    // filled. The summary's Fixed line reads fixes_applied, not the size of file.fixed.
    file.fixes_applied = changed ? 2 : 0;
    return file;
}

// A result of the writing modes whose file could not be written back: its finding remains.
FileResult unwritten_result() {
    FileResult file = result("Makefile", {finding({.fixable = true, .fix = Applicability::Safe})});
    file.found = file.diagnostics;
    // The failure carries a context and the OS error. The expected report line shows only the OS
    // error after "File could not be written:", at 1:1, ahead of the findings that remain.
    file.failure = write_failure(
        Error("Permission denied (os error 13)").context("Failed to atomically replace file: {}", "/work/Makefile"));
    return file;
}

// Collects everything append_text_result appends for one file, so a row compares the complete
// text, which is empty when the file has no findings.
std::string lines_of(const FileResult& file, RunMode mode, bool colors) {
    std::string out;
    append_text_result(out, file, mode, colors);
    return out;
}

struct LinesCase {
    std::string name;
    FileResult file;
    RunMode mode;
    bool colors;
    std::string expected;
};

TEST(TextReport, FindingLines) {
    const std::vector<LinesCase> cases = {
        {"plain finding", result("src/Makefile", {finding({})}), RunMode::Check, false,
         "src/Makefile:3:7: [MK101] Line is too long\n"},
        {"fixable marker", result("Makefile", {finding({.fixable = true, .fix = Applicability::Safe})}),
         RunMode::Check, false, "Makefile:3:7: [MK101] Line is too long [*]\n"},
        {"error code red, path cyan", result("Makefile", {finding({.severity = Severity::Error})}), RunMode::Check,
         true, cyan("Makefile") + ":3:7: " + red("[MK101]") + " Line is too long\n"},
        {"warning code yellow, marker yellow after a plain space",
         result("Makefile", {finding({.fixable = true, .fix = Applicability::Safe})}), RunMode::Check, true,
         cyan("Makefile") + ":3:7: " + yellow("[MK101]") + " Line is too long " + yellow("[*]") + "\n"},
        {"info code cyan", result("Makefile", {finding({.severity = Severity::Info})}), RunMode::Check, true,
         cyan("Makefile") + ":3:7: " + cyan("[MK101]") + " Line is too long\n"},
        {"finding in another project file shows that file's display path",
         result("Makefile", {finding({.path = "./inc/missing-dir/rules.mk", .line = 12, .column = 1})}),
         RunMode::Check, false, "inc/missing-dir/rules.mk:12:1: [MK101] Line is too long\n"},
        {"fixed lines come first in check --fix", fixed_result(true), RunMode::CheckFix, false,
         "Makefile:1:1: [MK102] Line is too long [fixed]\n"
         "Makefile:2:4: [MK103] Line is too long [fixed]\n"
         "Makefile:3:7: [MK201] Line is too long\n"},
        {"fixed code always yellow, marker green", fixed_result(true), RunMode::Fmt, true,
         cyan("Makefile") + ":1:1: " + yellow("[MK102]") + " Line is too long " + green("[fixed]") + "\n" +
             cyan("Makefile") + ":2:4: " + yellow("[MK103]") + " Line is too long " + green("[fixed]") + "\n" +
             cyan("Makefile") + ":3:7: " + red("[MK201]") + " Line is too long\n"},
        {"no fixed lines when the text did not change", fixed_result(false), RunMode::CheckFix, false,
         "Makefile:3:7: [MK201] Line is too long\n"},
        {"no fixed lines in check", fixed_result(true), RunMode::Check, false,
         "Makefile:3:7: [MK201] Line is too long\n"},
        {"no fixed lines in the text-only modes", fixed_result(true), RunMode::FmtCheck, false,
         "Makefile:3:7: [MK201] Line is too long\n"},
        {"no findings, no lines", result("Makefile", {}), RunMode::Check, true, ""},
        {"a failed write first, with the system error, then the findings left", unwritten_result(),
         RunMode::CheckFix, false,
         "Makefile:1:1: File could not be written: Permission denied (os error 13)\n"
         "Makefile:3:7: [MK101] Line is too long [*]\n"},
        {"a failed write has only its path coloured", unwritten_result(), RunMode::Fmt, true,
         cyan("Makefile") + ":1:1: File could not be written: Permission denied (os error 13)\n" + cyan("Makefile") +
             ":3:7: " + yellow("[MK101]") + " Line is too long " + yellow("[*]") + "\n"},
    };
    // EXPECT_EQ lets every row run after a failure, and the streamed name tells which row broke.
    for (const LinesCase& c : cases) {
        EXPECT_EQ(lines_of(c.file, c.mode, c.colors), c.expected) << c.name;
    }
}

// out and err are compared separately. Text-only modes print no counts on standard output and send
// the unsafe-fix hint to standard error.
struct SummaryCase {
    std::string name;
    std::vector<FileResult> results;
    RunMode mode;
    std::optional<ForwardedOptions> forwarded;
    std::string out;
    std::string err;
};

// A directory result with one MK007 error. The summary still counts that issue and its file, but
// not the directory among checked files.
FileResult directory_result() {
    FileResult file = result("vendor", {finding({.code = "MK007", .severity = Severity::Error, .line = 1, .column = 1})});
    file.read_status = ReadStatus::Directory;
    return file;
}

// Drops the finding that fixed_result(true) leaves, so two fixes are applied and nothing remains.
// check --fix then expects "Fixed 2 issues" followed by the no-issues line.
FileResult all_fixed() {
    FileResult file = fixed_result(true);
    file.diagnostics.clear();
    return file;
}

// Empty forwarded options: the suggested commands carry no extra words after the flags.
const ForwardedOptions kNoOptions{};
// kSafe is offered by the Run line. kUnsafe is offered too, but makes the command add
// --unsafe-fixes. kHeldBack has a fix without the fixable flag, so it is left out of the Run count
// and counted only in the hint.
const Diagnostic kSafe = finding({.fixable = true, .fix = Applicability::Safe});
const Diagnostic kUnsafe = finding({.fixable = true, .fix = Applicability::Unsafe});
const Diagnostic kHeldBack = finding({.fixable = false, .fix = Applicability::Unsafe});

TEST(TextReport, SummaryLines) {
    const std::vector<SummaryCase> cases = {
        {"no files", {}, RunMode::Check, kNoOptions, "\u2713 No issues found in 0 files\n", ""},
        {"one clean file", {result("Makefile", {})}, RunMode::Check, kNoOptions,
         "\u2713 No issues found in 1 file\n", ""},
        {"one finding", {result("Makefile", {finding({})})}, RunMode::Check, kNoOptions,
         "\nFound 1 issue in 1 file (1 file checked)\n", ""},
        {"three findings in two files",
         {result("a.mk", {finding({}), finding({.line = 9})}), result("b.mk", {finding({})})}, RunMode::Check,
         kNoOptions, "\nFound 3 issues in 2 files (2 files checked)\n", ""},
        {"another project file counts once under its display path",
         {result("Makefile", {finding({.path = "./inc/missing-dir/r.mk"}), finding({.path = "inc/missing-dir/r.mk"})}),
          result("inc/missing-dir/r.mk", {finding({})})},
         RunMode::Check, kNoOptions, "\nFound 3 issues in 1 file (2 files checked)\n", ""},
        {"an unreadable directory is not a checked file", {directory_result()}, RunMode::Check, kNoOptions,
         "\nFound 1 issue in 1 file (0 files checked)\n", ""},
        {"an unreadable file is a checked file",
         {[] {
             FileResult file = directory_result();
             // Only the read status differs from directory_result, so the checked count moving
             // from 0 to 1 comes from this field alone.
             file.read_status = ReadStatus::Unreadable;
             return file;
         }()},
         RunMode::Check, kNoOptions, "\nFound 1 issue in 1 file (1 file checked)\n", ""},
        {"check --fix that fixed everything", {all_fixed()}, RunMode::CheckFix, kNoOptions,
         "Fixed 2 issues in 1 file\n\u2713 No issues found in 1 file\n", ""},
        {"one fix in one of two files",
         {[] {
             FileResult file = all_fixed();
             // Two entries stay in file.fixed, but the summary is expected to say "Fixed 1 issue",
             // following fixes_applied. "2 files formatted" counts both results.
             file.fixes_applied = 1;
             return file;
         }(),
          result("b.mk", {})},
         RunMode::Fmt, kNoOptions, "Fixed 1 issue in 1 file\n\u2713 2 files formatted\n", ""},
        {"fmt with nothing left", {result("a.mk", {}), result("b.mk", {}), result("c.mk", {})}, RunMode::Fmt,
         kNoOptions, "\u2713 3 files formatted\n", ""},
        {"no Fixed line in check even with applied fixes", {all_fixed()}, RunMode::Check, kNoOptions,
         "\u2713 No issues found in 1 file\n", ""},
        {"safe fixable findings suggest the plain command", {result("Makefile", {kSafe, kSafe, finding({})})},
         RunMode::Check, kNoOptions,
         "\nFound 3 issues in 1 file (1 file checked)\nRun `oxle check --fix` to fix 2 issues\n", ""},
        {"one unsafe fixable finding adds --unsafe-fixes", {result("Makefile", {kSafe, kUnsafe})}, RunMode::Check,
         kNoOptions,
         "\nFound 2 issues in 1 file (1 file checked)\nRun `oxle check --fix --unsafe-fixes` to fix 2 issues\n",
         ""},
        {"held-back fixes give the hint on standard output", {result("Makefile", {kSafe, kHeldBack})},
         RunMode::Check, ForwardedOptions{{"src"}, false},
         "\nFound 2 issues in 1 file (1 file checked)\nRun `oxle check --fix src` to fix 1 issue\n"
         "1 fix can change what Make does; apply with `oxle check --fix --unsafe-fixes src`\n",
         ""},
        {"two held back", {result("Makefile", {kHeldBack, kHeldBack})}, RunMode::Check, kNoOptions,
         "\nFound 2 issues in 1 file (1 file checked)\n"
         "2 fixes can change what Make does; apply with `oxle check --fix --unsafe-fixes`\n",
         ""},
        {"standard input never suggests a command", {result("Makefile", {kSafe, kHeldBack})}, RunMode::Check,
         std::nullopt, "\nFound 2 issues in 1 file (1 file checked)\n", ""},
        {"text-only modes print no counts", {result("Makefile", {kSafe, finding({})})}, RunMode::CheckDiff,
         kNoOptions, "", ""},
        {"text-only modes put the hint on standard error", {result("Makefile", {kHeldBack})}, RunMode::FmtCheck,
         kNoOptions, "", "1 fix can change what Make does; apply with `oxle check --fix --unsafe-fixes`\n"},
        {"no hint in text-only modes without forwarded options", {result("Makefile", {kHeldBack})},
         RunMode::FmtDiff, std::nullopt, "", ""},
        {"a fix without the fixable flag and safe applicability is held back too",
         {result("Makefile", {finding({.fixable = false, .fix = Applicability::Safe})})}, RunMode::Check,
         kNoOptions,
         "\nFound 1 issue in 1 file (1 file checked)\n"
         "1 fix can change what Make does; apply with `oxle check --fix --unsafe-fixes`\n",
         ""},
    };
    for (const SummaryCase& c : cases) {
        // A missing forwarded value becomes a null pointer, the standard-input case in which no
        // command is suggested. The empty braces leave colour off on both streams, as the plain
        // expectations show.
        SummaryText text = summary_text(c.results, c.mode, c.forwarded ? &*c.forwarded : nullptr, {});
        EXPECT_EQ(text.out, c.out) << c.name;
        EXPECT_EQ(text.err, c.err) << c.name;
    }
}

TEST(TextReport, SummaryColours) {
    const FileResult clean = result("Makefile", {});
    // The colour argument holds one choice per stream, standard output first: {true, false}
    // colours this summary. A single result is passed as a pointer and a count of one.
    EXPECT_EQ(summary_text({&clean, 1}, RunMode::Check, &kNoOptions, {true, true}).out,
              green("\u2713") + " No issues found in 1 file\n");
    EXPECT_EQ(summary_text({&clean, 1}, RunMode::Fmt, &kNoOptions, {true, false}).out,
              green("\u2713") + " 1 file formatted\n");

    const FileResult findings = result("Makefile", {kSafe, kHeldBack});
    // Only the check mark and the suggested commands are coloured. The counts and the backticks
    // around each command stay plain.
    EXPECT_EQ(summary_text({&findings, 1}, RunMode::Check, &kNoOptions, {true, false}).out,
              "\nFound 2 issues in 1 file (1 file checked)\nRun `" + green("oxle check --fix") +
                  "` to fix 1 issue\n1 fix can change what Make does; apply with `" +
                  green("oxle check --fix --unsafe-fixes") + "`\n");

    // Each stream follows its own colour choice.
    const FileResult held = result("Makefile", {kHeldBack});
    // In a text-only mode the hint goes to standard error, so colouring standard output alone
    // leaves it plain; {false, true} colours it.
    EXPECT_EQ(summary_text({&held, 1}, RunMode::CheckDiff, &kNoOptions, {true, false}).err,
              "1 fix can change what Make does; apply with `oxle check --fix --unsafe-fixes`\n");
    EXPECT_EQ(summary_text({&held, 1}, RunMode::CheckDiff, &kNoOptions, {false, true}).err,
              "1 fix can change what Make does; apply with `" + green("oxle check --fix --unsafe-fixes") + "`\n");
}

// `check --fix` on the same paths only fixes each result's own file: fixes carried by findings in
// other files of a project are neither offered by the Run line nor announced by the hint.
TEST(TextReport, FindingsInOtherProjectFilesAreNotOfferedAsFixes) {
    // All three carry a path under inc/x, so none belongs to the Makefile result they are put in,
    // whatever their fix.
    const Diagnostic elsewhere_safe = finding({.fixable = true, .fix = Applicability::Safe, .path = "inc/x/a.mk"});
    const Diagnostic elsewhere_unsafe =
        finding({.fixable = true, .fix = Applicability::Unsafe, .path = "inc/x/a.mk"});
    const Diagnostic elsewhere_held = finding({.fix = Applicability::Unsafe, .path = "inc/x/a.mk"});
    // After its leading ./ is dropped this path names the result's own file, so its safe fix is
    // still offered.
    const Diagnostic own_path_spelled_out = finding({.fixable = true, .fix = Applicability::Safe, .path = "./Makefile"});

    struct Case {
        std::string name;
        std::vector<Diagnostic> findings;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"only other files' fixes: no Run line", {elsewhere_safe, elsewhere_held},
         "\nFound 2 issues in 1 file (1 file checked)\n"},
        {"other files' fixes not counted, their unsafety not asked for", {kSafe, elsewhere_safe, elsewhere_unsafe},
         "\nFound 3 issues in 2 files (1 file checked)\nRun `oxle check --fix` to fix 1 issue\n"},
        {"a path naming the result's own file still counts", {own_path_spelled_out},
         "\nFound 1 issue in 1 file (1 file checked)\nRun `oxle check --fix` to fix 1 issue\n"},
    };
    for (const Case& c : cases) {
        const FileResult file = result("Makefile", c.findings);
        EXPECT_EQ(summary_text({&file, 1}, RunMode::Check, &kNoOptions, {}).out, c.out) << c.name;
    }
}

TEST(TextReport, FixCommandLine) {
    struct Case {
        ForwardedOptions forwarded;
        bool unsafe;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, false, "oxle check --fix"},
        {{}, true, "oxle check --fix --unsafe-fixes"},
        {{{"--config=cfg.toml", "src"}, false}, false, "oxle check --fix --config=cfg.toml src"},
        {{{"--", "'-weird name'"}, false}, true, "oxle check --fix --unsafe-fixes -- '-weird name'"},
        // A run that withheld unsafe fixes must not suggest a command that applies them.
        {{{"src"}, true}, false, "oxle check --fix --no-unsafe-fixes src"},
        // The hint asks for unsafe fixes on purpose; the two flags would conflict.
        {{{"src"}, true}, true, "oxle check --fix --unsafe-fixes src"},
    };
    for (const Case& c : cases) {
        // The unsafe flag, or --no-unsafe-fixes when the run forbade unsafe fixes and none are
        // asked for, sits between --fix and the forwarded words. Those words are appended as
        // given, with no further quoting, so an argument already in quoted form stays unchanged.
        // For example {"src"}, forbidding, not unsafe gives "... --fix --no-unsafe-fixes src".
        EXPECT_EQ(fix_command_line(c.forwarded, c.unsafe), c.expected);
    }
}

// The run forbade unsafe fixes, so the Run line keeps them off for the one safe fix. The hint,
// which asks for them, still carries only --unsafe-fixes.
TEST(TextReport, RunLineKeepsUnsafeFixesWithheld) {
    const FileResult file = result("Makefile", {kSafe, kHeldBack});
    const ForwardedOptions forbidding{{}, true};
    EXPECT_EQ(summary_text({&file, 1}, RunMode::Check, &forbidding, {}).out,
              "\nFound 2 issues in 1 file (1 file checked)\nRun `oxle check --fix --no-unsafe-fixes` to fix 1 issue\n"
              "1 fix can change what Make does; apply with `oxle check --fix --unsafe-fixes`\n");
}

TEST(TextReport, UnsafeFixHint) {
    EXPECT_EQ(unsafe_fix_hint(1, {{"src"}, false}, false),
              "1 fix can change what Make does; apply with `oxle check --fix --unsafe-fixes src`");
    // Zero takes the plural form, as three does; one takes the singular. The last argument colours
    // only the command.
    EXPECT_EQ(unsafe_fix_hint(0, {}, false),
              "0 fixes can change what Make does; apply with `oxle check --fix --unsafe-fixes`");
    EXPECT_EQ(unsafe_fix_hint(3, {}, true),
              "3 fixes can change what Make does; apply with `" + green("oxle check --fix --unsafe-fixes") + "`");
}

TEST(TextReport, ShellQuote) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"src/Makefile", "src/Makefile"},
        {"-j4", "-j4"},
        {"_-./,:=@%+azAZ09", "_-./,:=@%+azAZ09"},
        {"build/*", "'build/*'"},
        {"it's", "'it'\\''s'"},
        {"a b", "'a b'"},
        {"a\tb", "'a\tb'"},
        {"", "''"},
        {"caf\u00e9", "'caf\u00e9'"},
        {"$HOME", "'$HOME'"},
        {"''", "''\\'''\\'''"},
    };
    // The rows expect words made of letters, digits and _-./,:=@%+ to pass unchanged. Words
    // holding *, a space, a tab, $ or a non-ASCII letter, and the empty word, are wrapped in
    // single quotes. Each quote inside becomes '\'' (close, escaped quote, reopen), so it's gives
    // 'it'\''s'.
    for (const auto& [word, quoted] : cases) {
        EXPECT_EQ(shell_quote(word), quoted) << word;
    }
}

TEST(TextReport, FindingPathText) {
    // A finding without a path of its own shows the result's path. One with a path shows that path
    // without its leading ./.
    EXPECT_EQ(finding_path_text("src/Makefile", finding({})), "src/Makefile");
    EXPECT_EQ(finding_path_text("src/Makefile", finding({.path = "./inc/missing-dir/x.mk"})),
              "inc/missing-dir/x.mk");
}

// Points standard output at /dev/full for one scope, so that every write fails.
class FullStdout {
public:
    FullStdout() {
        // Flushes what stdout already buffered to the real output, so it is not written, and lost,
        // through /dev/full.
        std::fflush(stdout);
        // Keeps a duplicate of the real standard output for the destructor to restore.
        saved_ = ::dup(STDOUT_FILENO);
        // Writes to /dev/full fail with ENOSPC, which the expected "No space left on device (os
        // error 28)" message reports.
        int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, STDOUT_FILENO);
        ::close(full);
    }
    ~FullStdout() {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        // The failed writes leave stdio's error indicator set on stdout. Clearing it keeps later
        // output in the test process from seeing a stale error.
        std::clearerr(stdout);
    }

private:
    // Holds the duplicate of the real standard output between constructor and destructor.
    int saved_ = -1;
};

TEST(TextReport, FailedWritesToStandardOutputAreErrors) {
    const FileResult file = result("Makefile", {finding({})});
    Result<void> lines;
    Result<void> summary;
    {
        // Both calls run inside this scope, so their writes hit /dev/full. The real stdout is back
        // before the assertions print anything.
        FullStdout full;
        lines = print_text_result(file, RunMode::Check);
        summary = print_summary({&file, 1}, RunMode::Check, &kNoOptions);
    }
    ASSERT_FALSE(lines.has_value());
    // The line writer's error is checked as one string, context then OS error. The summary's error
    // is checked only by its outermost context.
    EXPECT_EQ(lines.error().to_string(), "Failed to write to standard output: No space left on device (os error 28)");
    ASSERT_FALSE(summary.has_value());
    EXPECT_EQ(summary.error().outermost(), "Failed to write to standard output");
}

}  // namespace
}  // namespace oxle::runner
