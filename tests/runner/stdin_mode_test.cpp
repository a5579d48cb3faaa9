/*
 * Tests standard-input mode in two ways. StdinModeTest calls run_stdin in process after Redirect
 * has pointed descriptors 0, 1 and 2 at files in a scratch directory. StdinBinaryTest runs the
 * built program through run_oxle, with the text fed on its input. The in-process cases cover
 * refusals, naming, byte-order marks, invalid UTF-8, report options, exit status, diffs, and read
 * and write failures. The process cases check what the command line adds: colour, exit status 2
 * and the failure prefix on standard error.
 */
#include "runner/stdin_mode.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_bytes.h"
#include "base/terminal_color.h"
#include "cli/run_process.h"
#include "config/loader.h"
#include "support/scratch_dir.h"

namespace oxle::runner {
namespace {

// A recipe indented with spaces: one fixable MK001 finding, which the formatter also repairs.
const std::string kSpacedRecipe = "out:\n    echo hi\n";
// The same recipe after formatting; MK001 finds nothing in it.
const std::string kTabbedRecipe = "out:\n\techo hi\n";
// The UTF-8 byte-order mark, put before inputs to show it survives formatting and takes no column.
const std::string kBom = "\xEF\xBB\xBF";

// Reads the whole file in binary mode, so line ends and the mark come back byte for byte.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Points one standard descriptor at a file for one scope.
class Redirect {
public:
    // Saves a duplicate of the descriptor first, then opens the file and moves it onto fd with
    // dup2; the opened descriptor is closed because fd now refers to the same file. New files get
    // mode 0644.
    Redirect(int fd, const std::string& path, int flags) : fd_(fd), saved_(::dup(fd)) {
        int opened = ::open(path.c_str(), flags, 0644);
        if (opened < 0) throw std::runtime_error("open " + path);
        ::dup2(opened, fd);
        ::close(opened);
    }
    // Puts the saved descriptor back and closes the duplicate, so the process's own streams return
    // when the scope ends.
    ~Redirect() {
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
    // Not copyable, because a copy would restore and close the same saved descriptor twice.
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    int fd_;
    int saved_;
};

// One in-process run: the status or error from run_stdin and the captured text of standard output
// and standard error.
struct StdinRun {
    Result<int> status;
    std::string out;
    std::string err;
};

// Runs standard-input mode in a scratch directory that is the current directory, with the
// built-in configuration, standard input read from `input` and both output streams captured.
class StdinModeTest : public ::testing::Test {
protected:
    // Plain text whatever the environment says about colours.
    void SetUp() override { terminal_color::set_override(false); }
    void TearDown() override { terminal_color::set_override(std::nullopt); }

    // Defaults: no shared options, failing on any finding, and standard output captured in a
    // scratch file. A non-empty stdout_path sends output there instead and leaves out empty.
    StdinRun run(const std::string& input, RunMode mode, SharedArgs shared = {}, FailOn fail_on = FailOn::Any,
                 const std::string& stdout_path = "") {
        const std::string in_path = scratch_ / ".in";
        const std::string out_path = stdout_path.empty() ? scratch_ / ".out" : stdout_path;
        const std::string err_path = scratch_ / ".err";
        // The temporary stream is flushed and closed at the end of this statement, before standard
        // input is pointed at the file.
        std::ofstream(in_path, std::ios::binary) << input;
        // Output buffered before the redirect must reach the real standard output, not the capture
        // file.
        std::fflush(stdout);
        Result<int> status = 0;
        {
            // The redirects live in an inner scope, so the descriptors are restored before the
            // capture files are read; they are undone in reverse order, standard error first.
            Redirect in(STDIN_FILENO, in_path, O_RDONLY);
            Redirect out(STDOUT_FILENO, out_path, O_WRONLY | O_CREAT | O_TRUNC);
            Redirect err(STDERR_FILENO, err_path, O_WRONLY | O_CREAT | O_TRUNC);
            status = run_stdin(settings_, shared, mode, fail_on);
        }
        // Clears the error and end-of-file flags that a failed write, such as to /dev/full, may
        // leave on stdout.
        std::clearerr(stdout);
        return {std::move(status), stdout_path.empty() ? read_file(out_path) : "", read_file(err_path)};
    }

    static std::string error_of(const StdinRun& run) {
        // An unexpected success reads as "(no error)", so a failed comparison still shows what
        // came back.
        return run.status ? "(no error)" : run.status.error().to_string();
    }

    testing::ScratchDir scratch_;
    testing::CurrentDirGuard cwd_{scratch_.path()};
    // A fresh copy of the built-in settings for each test, which a test may change before calling
    // run.
    config::Settings settings_ = config::builtin_settings();
};

// Shared options with only the output format set.
SharedArgs with_format(OutputFormat format) {
    SharedArgs shared;
    shared.output_format = format;
    return shared;
}

// Shared options with only the standard-input name set.
SharedArgs named(const std::string& name) {
    SharedArgs shared;
    shared.stdin_filename = name;
    return shared;
}

TEST_F(StdinModeTest, ModesAndFormatsRefusedBeforeReading) {
    // Check with fixes is refused in every format; the diff and formatting modes are refused for
    // any format but text.
    const std::string check_fix =
        "check --fix does not support stdin; use fmt - for formatting or check - --output-format json for edits";
    const std::string text_only = "stdin formatting and diffs require text output";
    struct Case {
        RunMode mode;
        OutputFormat format;
        std::string message;
    };
    const std::vector<Case> cases = {
        {RunMode::CheckFix, OutputFormat::Text, check_fix},   {RunMode::CheckFix, OutputFormat::Json, check_fix},
        {RunMode::CheckDiff, OutputFormat::Json, text_only},  {RunMode::Fmt, OutputFormat::Github, text_only},
        {RunMode::FmtDiff, OutputFormat::Sarif, text_only},   {RunMode::FmtCheck, OutputFormat::Json, text_only},
    };
    for (const Case& c : cases) {
        // Invalid UTF-8 input shows that nothing was read before the refusal.
        StdinRun result = run("\xff", c.mode, with_format(c.format));
        EXPECT_EQ(error_of(result), c.message);
        // A refused run writes nothing to standard output.
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(StdinModeTest, CheckAcceptsOtherFormats) {
    SharedArgs shared = with_format(OutputFormat::Json);
    // Silent suppresses the JSON report too, yet the finding still sets status 1.
    shared.silent = true;
    StdinRun result = run(kSpacedRecipe, RunMode::Check, shared);
    ASSERT_TRUE(result.status.has_value()) << error_of(result);
    EXPECT_EQ(*result.status, 1);
    EXPECT_EQ(result.out, "");
}

TEST_F(StdinModeTest, NamesThatDoNotNameAFile) {
    scratch_.mkdir("sub");
    // Empty, "-", names ending in "/", an existing directory and "." are all rejected.
    for (const std::string name : {"", "-", "-/", "sub", "sub/", "."}) {
        EXPECT_EQ(error_of(run("", RunMode::Check, named(name))), "--stdin-filename must name a file") << name;
    }
}

TEST_F(StdinModeTest, FindingsUseTheStdinNameRelativeToTheCurrentDirectory) {
    struct Case {
        std::optional<std::string> name;
        std::string shown;
    };
    // Without a name the text is shown as "Makefile". A leading "./" is dropped, an absolute path
    // under the current directory is shown relative to it, and directories in the name need not
    // exist.
    const std::vector<Case> cases = {
        {std::nullopt, "Makefile"},
        {"sub/none/rules.mk", "sub/none/rules.mk"},
        {"./other.mk", "other.mk"},
        {scratch_ / "abs.mk", "abs.mk"},
    };
    for (const Case& c : cases) {
        SharedArgs shared;
        shared.stdin_filename = c.name;
        StdinRun result = run(kSpacedRecipe, RunMode::Check, shared);
        ASSERT_TRUE(result.status.has_value()) << error_of(result);
        EXPECT_EQ(result.out, c.shown +
                                  ":2:1: [MK001] Recipe must be indented with tab, not spaces [*]\n"
                                  "\nFound 1 issue in 1 file (1 file checked)\n")
            << c.shown;
        EXPECT_EQ(*result.status, 1);
    }
}

// The file of the standard-input name is neither read for the text nor written.
TEST_F(StdinModeTest, TheNamedFileIsNeverReadOrWritten) {
    // A clean file of the default name exists on disk, yet check still reports the spaced input
    // and fmt prints the formatted input.
    const std::string on_disk = scratch_.write("Makefile", kTabbedRecipe);
    StdinRun checked = run(kSpacedRecipe, RunMode::Check);
    EXPECT_NE(checked.out.find("[MK001]"), std::string::npos);
    StdinRun formatted = run(kSpacedRecipe, RunMode::Fmt);
    EXPECT_EQ(formatted.out, kTabbedRecipe);
    // The file still holds its tabbed text after both runs.
    EXPECT_EQ(read_file(on_disk), kTabbedRecipe);
}

TEST_F(StdinModeTest, FormattedTextAndByteOrderMark) {
    struct Case {
        std::string name;
        std::string input;
        std::string out;
    };
    // The mark leads the output exactly when it led the input, formatted or not; empty input gives
    // empty output.
    const std::vector<Case> cases = {
        {"unchanged text printed back", kTabbedRecipe, kTabbedRecipe},
        {"unchanged text keeps its mark", kBom + kTabbedRecipe, kBom + kTabbedRecipe},
        {"formatted text", kSpacedRecipe, kTabbedRecipe},
        {"formatted text after the mark", kBom + kSpacedRecipe, kBom + kTabbedRecipe},
        {"empty input prints nothing", "", ""},
        {"a lone mark", kBom, kBom},
    };
    for (const Case& c : cases) {
        SharedArgs silent;
        silent.silent = true;  // the text is printed also under --silent
        StdinRun result = run(c.input, RunMode::Fmt, silent, FailOn::Any);
        ASSERT_TRUE(result.status.has_value()) << c.name << ": " << error_of(result);
        // Formatting alone never fails, whatever the text needed.
        EXPECT_EQ(*result.status, 0) << c.name;
        EXPECT_EQ(result.out, c.out) << c.name;
    }
}

TEST_F(StdinModeTest, EmptyInputIsAnEmptyMakefile) {
    StdinRun result = run("", RunMode::Check);
    ASSERT_TRUE(result.status.has_value()) << error_of(result);
    EXPECT_EQ(*result.status, 0);
    // Empty input still counts as one file checked.
    EXPECT_EQ(result.out, "\u2713 No issues found in 1 file\n");
}

TEST_F(StdinModeTest, InvalidUtf8IsAnError) {
    struct Case {
        std::string input;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"ab\ncd\xff", "stdin must contain valid UTF-8: invalid byte at line 2, column 3"},
        {kBom + "a\xff", "stdin must contain valid UTF-8: invalid byte at line 1, column 2"},
        {"\xEF\xBB", "stdin must contain valid UTF-8: invalid byte at line 1, column 1"},
    };
    for (const Case& c : cases) {
        // Check and fmt both refuse the text and print nothing.
        for (RunMode mode : {RunMode::Check, RunMode::Fmt}) {
            StdinRun result = run(c.input, mode);
            EXPECT_EQ(error_of(result), c.message);
            EXPECT_EQ(result.out, "");
        }
    }
}

// Standard input has no forwarded options: the summary never suggests a command.
TEST_F(StdinModeTest, CheckReportAndSummaryOptions) {
    struct Case {
        std::string name;
        bool quiet;
        bool silent;
        std::string out;
    };
    const std::string line = "Makefile:2:1: [MK001] Recipe must be indented with tab, not spaces [*]\n";
    // --quiet keeps the finding but drops the blank line and summary, and --silent drops both; in
    // every row the status stays 1 and standard error stays empty.
    const std::vector<Case> cases = {
        {"report and summary", false, false, line + "\nFound 1 issue in 1 file (1 file checked)\n"},
        {"--quiet drops the summary", true, false, line},
        {"--silent prints nothing", false, true, ""},
    };
    for (const Case& c : cases) {
        SharedArgs shared;
        shared.quiet = c.quiet;
        shared.silent = c.silent;
        StdinRun result = run(kSpacedRecipe, RunMode::Check, shared);
        ASSERT_TRUE(result.status.has_value()) << c.name << ": " << error_of(result);
        EXPECT_EQ(result.out, c.out) << c.name;
        EXPECT_EQ(*result.status, 1) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
    }
}

TEST_F(StdinModeTest, ExitStatusByMode) {
    struct Case {
        std::string name;
        RunMode mode;
        std::string input;
        FailOn fail_on;
        int status;
    };
    // MK001 meets the error threshold, so check fails under Error and Any and only Never gives 0.
    // --diff counts the findings present before fixing. fmt and fmt --diff always end 0, while fmt
    // --check ends 1 whenever the text would change, even under Never, so FailOn does not govern
    // it.
    const std::vector<Case> cases = {
        {"check, an error meets --fail-on error", RunMode::Check, kSpacedRecipe, FailOn::Error, 1},
        {"check, an error meets --fail-on any", RunMode::Check, kSpacedRecipe, FailOn::Any, 1},
        {"check, never", RunMode::Check, kSpacedRecipe, FailOn::Never, 0},
        {"check, nothing found", RunMode::Check, kTabbedRecipe, FailOn::Any, 0},
        {"check --diff counts the findings before fixes", RunMode::CheckDiff, kSpacedRecipe, FailOn::Any, 1},
        {"check --diff, clean", RunMode::CheckDiff, kTabbedRecipe, FailOn::Any, 0},
        {"fmt never fails", RunMode::Fmt, kSpacedRecipe, FailOn::Any, 0},
        {"fmt --diff never fails", RunMode::FmtDiff, kSpacedRecipe, FailOn::Any, 0},
        {"fmt --check fails when the text would change", RunMode::FmtCheck, kSpacedRecipe, FailOn::Never, 1},
        {"fmt --check, nothing to change", RunMode::FmtCheck, kTabbedRecipe, FailOn::Any, 0},
    };
    for (const Case& c : cases) {
        StdinRun result = run(c.input, c.mode, {}, c.fail_on);
        ASSERT_TRUE(result.status.has_value()) << c.name << ": " << error_of(result);
        EXPECT_EQ(*result.status, c.status) << c.name;
    }
}

// The threshold sees the severity after the configuration's override.
TEST_F(StdinModeTest, FailOnUsesTheFinalSeverity) {
    // With MK001 lowered to Info, the Warning threshold passes it (0) while Any still fails (1).
    settings_.rule_settings.at("MK001").severity = lint::Severity::Info;
    for (auto [fail_on, status] : {std::pair{FailOn::Warning, 0}, std::pair{FailOn::Any, 1}}) {
        StdinRun result = run(kSpacedRecipe, RunMode::Check, {}, fail_on);
        ASSERT_TRUE(result.status.has_value()) << error_of(result);
        EXPECT_EQ(*result.status, status);
    }
}

TEST_F(StdinModeTest, DiffModesPrintTheDiffOnly) {
    const std::string diff = "--- Makefile\n+++ Makefile\n@@ -1,2 +1,2 @@\n out:\n-    echo hi\n+\techo hi\n";
    for (RunMode mode : {RunMode::CheckDiff, RunMode::FmtDiff, RunMode::FmtCheck}) {
        StdinRun changed = run(kSpacedRecipe, mode);
        ASSERT_TRUE(changed.status.has_value()) << error_of(changed);
        EXPECT_EQ(changed.out, diff);
        EXPECT_EQ(changed.err, "");

        StdinRun unchanged = run(kTabbedRecipe, mode);
        // Unchanged text gives no diff at all, not even the headers.
        EXPECT_EQ(unchanged.out, "");

        SharedArgs silent;
        silent.silent = true;
        // --silent suppresses the diff as well.
        EXPECT_EQ(run(kSpacedRecipe, mode, silent).out, "");
    }
}

TEST_F(StdinModeTest, UnreadableStandardInputIsAnError) {
    // Reading a directory's descriptor fails with EISDIR.
    std::fflush(stdout);
    Result<int> status = 0;
    {
        // Opening with O_DIRECTORY gives a descriptor on which read fails with EISDIR; only
        // standard input is redirected here.
        Redirect in(STDIN_FILENO, scratch_.path(), O_RDONLY | O_DIRECTORY);
        status = run_stdin(settings_, {}, RunMode::Check, FailOn::Any);
    }
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().to_string(), "Failed to read stdin: Is a directory (os error 21)");
}

TEST_F(StdinModeTest, StandardInputOfFourGibibytesIsRefusedUnread) {
    // A sparse file: its size says enough, so not a byte of it is read.
    const std::string big = scratch_.path() + "/big.mk";
    // ftruncate to kMaxSourceBytes makes a sparse file of exactly that size without writing any
    // data.
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxSourceBytes)), 0);
    ::close(fd);
    std::fflush(stdout);
    Result<int> status = 0;
    {
        Redirect in(STDIN_FILENO, big, O_RDONLY);
        status = run_stdin(settings_, {}, RunMode::Check, FailOn::Any);
    }
    ASSERT_FALSE(status.has_value());
    // A size equal to kMaxSourceBytes is already refused, with the text of EFBIG.
    EXPECT_EQ(status.error().to_string(), "Failed to read stdin: File too large (os error 27)");
}

TEST_F(StdinModeTest, FailedWritesToStandardOutputAreErrors) {
    for (RunMode mode : {RunMode::Fmt, RunMode::Check, RunMode::FmtDiff}) {
        // Every write to /dev/full fails with ENOSPC; passing it as stdout_path also keeps run
        // from reading it back.
        StdinRun result = run(kSpacedRecipe, mode, {}, FailOn::Any, "/dev/full");
        EXPECT_EQ(error_of(result), "Failed to write to standard output: No space left on device (os error 28)");
    }
}

// The whole way through the command line: the errors end with status 2 and "oxle failed: ".
testing::ProcessOptions feeding(const std::string& input,
                                testing::StdoutMode stdout_mode = testing::StdoutMode::Capture) {
    // Options for run_oxle: the input text and how the child's standard output is set up, captured
    // by default.
    testing::ProcessOptions options;
    options.stdout_mode = stdout_mode;
    options.input = input;
    return options;
}

class StdinBinaryTest : public ::testing::Test {
protected:
    // Each test gets its own scratch directory as the current directory.
    testing::ScratchDir scratch_;
    testing::CurrentDirGuard cwd_{scratch_.path()};
};

TEST_F(StdinBinaryTest, ColouredReportAndSummary) {
    // --color always forces escape sequences although output is captured; the path, the code and
    // the marker are each wrapped and reset.
    auto run = testing::run_oxle({"--color", "always", "check", "-"}, feeding(kSpacedRecipe));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out,
              "\x1b[36mMakefile\x1b[0m:2:1: \x1b[31m[MK001]\x1b[0m Recipe must be indented with tab, not spaces "
              "\x1b[33m[*]\x1b[0m\n\nFound 1 issue in 1 file (1 file checked)\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(StdinBinaryTest, FormatAndCheck) {
    // The mark survives formatting through the command line just as it does in process.
    auto formatted = testing::run_oxle({"fmt", "-"}, feeding(kBom + kSpacedRecipe));
    EXPECT_EQ(formatted.status, 0) << formatted.err;
    EXPECT_EQ(formatted.out, kBom + kTabbedRecipe);

    auto would_change = testing::run_oxle({"fmt", "--check", "-", "--stdin-filename", "sub/x.mk"},
                                          feeding(kSpacedRecipe));
    EXPECT_EQ(would_change.status, 1) << would_change.err;
    // The first 26 characters are the two header lines, 13 each for "--- sub/x.mk\n" and "+++
    // sub/x.mk\n", so --stdin-filename names the diff.
    EXPECT_EQ(would_change.out.substr(0, 26), "--- sub/x.mk\n+++ sub/x.mk\n");
}

TEST_F(StdinBinaryTest, FailuresEndWithStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        testing::StdoutMode stdout_mode;
        std::string err;
    };
    // Each failure ends with status 2 and one line on standard error with the failure prefix.
    // BrokenPipe gives EPIPE and Closed gives EBADF on the first write, while refusals and invalid
    // input print nothing to standard output.
    const std::vector<Case> cases = {
        {{"check", "--fix", "-"}, kSpacedRecipe, testing::StdoutMode::Capture,
         "oxle failed: check --fix does not support stdin; use fmt - for formatting or check - --output-format "
         "json for edits\n"},
        {{"fmt", "--diff", "--output-format", "json", "-"}, kSpacedRecipe, testing::StdoutMode::Capture,
         "oxle failed: stdin formatting and diffs require text output\n"},
        {{"check", "-", "--stdin-filename", "."}, "", testing::StdoutMode::Capture,
         "oxle failed: --stdin-filename must name a file\n"},
        {{"fmt", "-"}, "a\xff", testing::StdoutMode::Capture,
         "oxle failed: stdin must contain valid UTF-8: invalid byte at line 1, column 2\n"},
        {{"fmt", "-"}, kSpacedRecipe, testing::StdoutMode::BrokenPipe,
         "oxle failed: Failed to write to standard output: Broken pipe (os error 32)\n"},
        {{"check", "-"}, kSpacedRecipe, testing::StdoutMode::BrokenPipe,
         "oxle failed: Failed to write to standard output: Broken pipe (os error 32)\n"},
        // Closed at start-up: the formatted text or the report would be lost.
        {{"fmt", "-"}, kSpacedRecipe, testing::StdoutMode::Closed,
         "oxle failed: Failed to write to standard output: Bad file descriptor (os error 9)\n"},
        {{"check", "-"}, kSpacedRecipe, testing::StdoutMode::Closed,
         "oxle failed: Failed to write to standard output: Bad file descriptor (os error 9)\n"},
    };
    for (const Case& c : cases) {
        auto run = testing::run_oxle(c.args, feeding(c.input, c.stdout_mode));
        EXPECT_EQ(run.status, 2) << c.err;
        EXPECT_EQ(run.err, c.err);
        // Standard output can be checked only when it was captured.
        if (c.stdout_mode == testing::StdoutMode::Capture) {
            EXPECT_EQ(run.out, "") << c.err;
        }
    }
}

TEST(StdinNotUtf8Error, NamesTheFirstInvalidByte) {
    Error error = stdin_not_utf8_error(lint::InvalidUtf8{4, 2});
    EXPECT_EQ(error.outermost(), "stdin must contain valid UTF-8");
    EXPECT_EQ(error.cause(), "invalid byte at line 4, column 2");
}

}  // namespace
}  // namespace oxle::runner
