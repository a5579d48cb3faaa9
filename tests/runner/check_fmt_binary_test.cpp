// The built binary's `check` and `fmt` on real trees: exit statuses, files written, reports.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/run_process.h"
#include "support/scratch_dir.h"

namespace {

using oxle::testing::ProcessOptions;
using oxle::testing::ProcessResult;
using oxle::testing::ScratchDir;
using oxle::testing::StdoutMode;

// The fixed form that several tests expect is this same text with the four spaces turned into one
// tab: "out:\n\techo spaces\n".
constexpr const char* kNeedsTab = "out:\n    echo spaces\n";  // MK001, fixable
// Already tab-indented, so none of the checks below report on it; a tree holding only such files
// checks with status 0.
constexpr const char* kClean = "out:\n\techo tab\n";

// Runs the binary with dir as its working directory, started as the given start says; the tests
// pass either the unprivileged user from unprivileged_start or a prefix command such as taskset.
ProcessResult oxle_in_as(const oxle::testing::OxleStart& start, const std::string& dir,
                         const std::vector<std::string>& args, const ProcessOptions& options = {}) {
    return oxle::testing::run_oxle_in_as(start, dir, args, options);
}

// Runs the binary as the current user in dir; reports name files relative to dir, as in
// "dirty/Makefile:2:1".
ProcessResult oxle_in(const std::string& dir, const std::vector<std::string>& args, const ProcessOptions& options = {}) {
    return oxle::testing::run_oxle_in(dir, args, options);
}

// Binary mode keeps tabs and line ends byte for byte. A file that cannot be opened gives no
// characters, so it reads as an empty string.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A repository with one clean and one fixable Makefile.
void write_tree_with_one_fixable_file(const ScratchDir& dir) {
    dir.write(".git/HEAD", "");
    // The clean file only adds to the count, giving "2 files checked"; dirty/Makefile holds the
    // single finding.
    dir.write("clean/Makefile", kClean);
    dir.write("dirty/Makefile", kNeedsTab);
}

TEST(CheckFmtBinary, ExitStatusOfEveryMode) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 0 means nothing is left to fail on, and 1 means findings remain. Status 2 means the
    // run itself failed: a missing path, --config with --no-config, or --diff with json output.
    // `fmt --diff` gives 0 where `check --diff` gives 1.
    const Case cases[] = {
        {{"check"}, 1},
        {{"check", "clean"}, 0},
        {{"check", "--fail-on", "never"}, 0},
        {{"check", "--fail-on", "error"}, 1},  // MK001 is an error
        {{"check", "--diff"}, 1},
        {{"check", "--diff", "--fail-on", "never"}, 0},
        {{"fmt", "--check"}, 1},
        {{"fmt", "--check", "clean"}, 0},
        {{"fmt", "--diff"}, 0},
        {{"check", "--output-format", "json"}, 1},
        {{"check", "--output-format", "sarif", "clean"}, 0},
        {{"check", "--diff", "--output-format", "json"}, 2},
        {{"check", "missing"}, 2},
        {{"--config", "x.toml", "--no-config", "check"}, 2},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh tree, so a case that wrote the file could not pass because an
        // earlier case had already changed it.
        ScratchDir dir;
        write_tree_with_one_fixable_file(dir);
        ProcessResult run = oxle_in(dir.path(), c.args);
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.args) << "\n" << run.out << run.err;
        // None of these writes a file.
        EXPECT_EQ(read_text(dir / "dirty/Makefile"), kNeedsTab) << testing::PrintToString(c.args);
    }
}

TEST(CheckFmtBinary, ReportsAndSummaries) {
    ScratchDir dir;
        write_tree_with_one_fixable_file(dir);
    // A finding line is path:line:column, code, message, then [*] when a fix is offered. After a
    // blank line come the summary, with issue, file and checked counts, and the hint to fix.
    ProcessResult check = oxle_in(dir.path(), {"check"});
    EXPECT_EQ(check.out,
              "dirty/Makefile:2:1: [MK001] Recipe must be indented with tab, not spaces [*]\n\n"
              "Found 1 issue in 1 file (2 files checked)\n"
              "Run `oxle check --fix` to fix 1 issue\n");
    // --quiet keeps only the finding lines.
    EXPECT_EQ(oxle_in(dir.path(), {"check", "--quiet"}).out,
              "dirty/Makefile:2:1: [MK001] Recipe must be indented with tab, not spaces [*]\n");
    // --silent prints nothing, yet the status still reports the finding.
    ProcessResult silent = oxle_in(dir.path(), {"check", "--silent"});
    EXPECT_EQ(silent.out, "");
    EXPECT_EQ(silent.status, 1);
    // `fmt --check` prints a unified diff whose only change is the spaces turned into a tab.
    ProcessResult diff = oxle_in(dir.path(), {"fmt", "--check"});
    EXPECT_EQ(diff.out, "--- dirty/Makefile\n+++ dirty/Makefile\n@@ -1,2 +1,2 @@\n out:\n-    echo spaces\n+\techo spaces\n");
    // After "--", "-x" is taken as a path, not an option, so the run fails on it as a path that
    // does not exist.
    EXPECT_EQ(oxle_in(dir.path(), {"check", "--", "-x"}).err, "oxle failed: Path '-x' does not exist\n");
}

TEST(CheckFmtBinary, FixKeepsPermissionsAndLeavesNoTemporaryFile) {
    // `check --fix` and plain `fmt` both rewrite the file; each gets its own tree.
    for (const char* command : {"check", "fmt"}) {
        ScratchDir dir;
        write_tree_with_one_fixable_file(dir);
        // Mode 0640 is not a common default, so finding it again afterwards shows that the rewrite
        // kept the old mode.
        ASSERT_EQ(::chmod((dir / "dirty/Makefile").c_str(), 0640), 0);
        std::vector<std::string> args{command};
        if (std::string(command) == "check") args.push_back("--fix");
        ProcessResult run = oxle_in(dir.path(), args);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(read_text(dir / "dirty/Makefile"), "out:\n\techo spaces\n");
        struct stat info {};
        ASSERT_EQ(::stat((dir / "dirty/Makefile").c_str(), &info), 0);
        // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits.
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "dirty")) {
            names.push_back(entry.path().filename().string());
        }
        // dirty/ must hold only the Makefile, so no helper file used while writing is left behind.
        EXPECT_EQ(names, std::vector<std::string>{"Makefile"});
        EXPECT_NE(run.out.find("Fixed 1 issue in 1 file"), std::string::npos) << run.out;
    }
}

// Each way standard output can fail must end with status 2 and a message on standard error, not
// with status 1 for the finding.
TEST(CheckFmtBinary, AFailedWriteToStandardOutputIsAnError) {
    ScratchDir dir;
        write_tree_with_one_fixable_file(dir);
    ProcessOptions broken;
    broken.stdout_mode = StdoutMode::BrokenPipe;
    ProcessResult pipe = oxle_in(dir.path(), {"check"}, broken);
    EXPECT_EQ(pipe.status, 2);
    EXPECT_EQ(pipe.err, "oxle failed: Failed to write to standard output: Broken pipe (os error 32)\n");
    ProcessOptions full;
    full.stdout_mode = StdoutMode::File;
    // Writes to /dev/full always fail, so output is lost even though the descriptor is open.
    full.stdout_path = "/dev/full";
    ProcessResult run = oxle_in(dir.path(), {"fmt", "--check"}, full);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("(os error 28)"), std::string::npos) << run.err;
    ProcessOptions closed;
    closed.stdout_mode = StdoutMode::Closed;
    // With --fix as well, an output failure still gives status 2.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"check"}, {"check", "--fix"}}) {
        ProcessResult on_closed = oxle_in(dir.path(), args, closed);
        EXPECT_EQ(on_closed.status, 2);
        EXPECT_EQ(on_closed.err, "oxle failed: Failed to write to standard output: Bad file descriptor (os error 9)\n");
    }
}

// Every file of the tree whose name a temporary file would have.
std::vector<std::string> temporary_files(const std::string& root) {
    // Walks the whole tree, hidden directories included, and returns the full path of each name
    // starting with ".tmp"; callers expect an empty list.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().filename().string().starts_with(".tmp")) names.push_back(entry.path().string());
    }
    return names;
}

// Each way blocks writing but leaves the file readable, so it is still linted and its finding
// still shows in the report.
enum class Unwritable {
    LockedDirectory,  // the file's directory is read-only
    ReadOnlyFile,     // mode 0444
    OtherUsersFile,   // 0644, owned by root, in a directory the user may write
};

// One scenario: a label for the trace, the blocked file's path relative to the scratch root, and
// how it is blocked.
struct UnwritableCase {
    const char* name;
    std::string path;
    Unwritable how;
};

// Five fixable files the user may write and one the user may not: the five are fixed and
// reported, the sixth is left as it was and reported as not written, wherever it sorts.
TEST(CheckFmtBinary, AFileThatCannotBeWrittenIsReportedAndTheOthersAreFixed) {
    const auto as_user = oxle::testing::unprivileged_start();
    // Root is not stopped by permission bits, so the binary runs as an unprivileged user; the test
    // is skipped when no such user can be used.
    if (!as_user) GTEST_SKIP() << as_user.error();
    // Being root decides two things: whether the other-user case can be set up, and whether the
    // tree must first be handed to the unprivileged user.
    const bool root = ::geteuid() == 0;
    // The blocked file sorts before these (a…), among them or after them (z…). "c0.mk" falls
    // between "c.mk" and "d/Makefile" because '.' sorts before '0'.
    const std::vector<std::string> writable = {"b.mk", "c.mk", "d/Makefile", "e.mk", "f.mk"};
    std::vector<UnwritableCase> cases = {
        {"read-only directory, sorting first", "a/Makefile", Unwritable::LockedDirectory},
        {"read-only directory, sorting last", "z/Makefile", Unwritable::LockedDirectory},
        {"read-only file, sorting first", "a.mk", Unwritable::ReadOnlyFile},
        {"read-only file, sorting last", "z.mk", Unwritable::ReadOnlyFile},
    };
    // Only root can give a file to another user.
    if (root) cases.push_back({"another user's file", "c0.mk", Unwritable::OtherUsersFile});
    const std::string fixed = "out:\n\techo spaces\n";

    for (const UnwritableCase& c : cases) {
        std::vector<std::string> all = writable;
        all.push_back(c.path);
        // Reports come in byte order of path, so the expected text is built from the sorted list.
        std::vector<std::string> in_report_order = all;
        std::ranges::sort(in_report_order);
        // Three commands: `check --fix`, `fmt` over the whole tree, and `fmt` with every file
        // named; the lambda that is called at once builds the third.
        const std::vector<std::vector<std::string>> commands = {{"check", "--fix"}, {"fmt"}, [&] {
            std::vector<std::string> fmt_files{"fmt"};
            fmt_files.insert(fmt_files.end(), all.begin(), all.end());
            return fmt_files;
        }()};
        for (const std::vector<std::string>& args : commands) {
            SCOPED_TRACE(std::string(c.name) + ": " + testing::PrintToString(args));
            ScratchDir dir;
            dir.write(".git/HEAD", "");
            // Every file, the blocked one included, starts out fixable.
            for (const std::string& path : all) dir.write(path, kNeedsTab);
            const std::string locked = dir / c.path;
            const std::string locked_parent = std::filesystem::path(locked).parent_path().string();
            // The tree must belong to the unprivileged user so that the five files really are
            // writable for it. This is done before the switch so that the chown to root below is
            // not undone.
            if (root) dir.give_to(oxle::testing::kUnprivilegedId, oxle::testing::kUnprivilegedId);
            switch (c.how) {
                case Unwritable::LockedDirectory:
                    // The file keeps its own mode; only its directory loses write permission.
                    ASSERT_EQ(::chmod(locked_parent.c_str(), 0555), 0);
                    break;
                case Unwritable::ReadOnlyFile:
                    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
                    break;
                case Unwritable::OtherUsersFile:
                    ASSERT_EQ(::chown(locked.c_str(), 0, 0), 0);
                    ASSERT_EQ(::chmod(locked.c_str(), 0644), 0);
                    break;
            }

            ProcessResult run = oxle_in_as(*as_user, dir.path(), args);

            std::string expected;
            // The blocked file gets two lines: a write error at 1:1, then its finding, still
            // marked [*] as fixable. Every other file's finding is marked [fixed].
            for (const std::string& path : in_report_order) {
                if (path == c.path) {
                    expected += path + ":1:1: File could not be written: Permission denied (os error 13)\n" + path +
                                ":2:1: [MK001] Recipe must be indented with tab, not spaces [*]\n";
                } else {
                    expected += path + ":2:1: [MK001] Recipe must be indented with tab, not spaces [fixed]\n";
                }
            }
            // Arguments after the command, except --fix, are repeated in the hint. For {"fmt",
            // "b.mk", …} the hint becomes "oxle check --fix b.mk c.mk …"; for {"check", "--fix"}
            // and {"fmt"} nothing is added.
            std::string forwarded;
            for (std::size_t i = 1; i < args.size(); ++i) {
                if (args[i] != "--fix") forwarded += " " + args[i];
            }
            // Five files were fixed and one of the six checked is left with its issue.
            expected += "Fixed 5 issues in 5 files\n\nFound 1 issue in 1 file (6 files checked)\n"
                        "Run `oxle check --fix" + forwarded + "` to fix 1 issue\n";
            EXPECT_EQ(run.out, expected);
            // The write failure gives status 2 and a count on standard error, yet the five
            // writable files are still fixed.
            EXPECT_EQ(run.err, "oxle failed: 1 file could not be written\n");
            EXPECT_EQ(run.status, 2);
            for (const std::string& path : writable) EXPECT_EQ(read_text(dir / path), fixed) << path;
            EXPECT_EQ(read_text(locked), kNeedsTab);
            // Nothing named like a temporary file is left anywhere, the blocked directory
            // included.
            EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
        }
    }
}

TEST(CheckFmtBinary, FixCommandKeepsUnsafeFixesWithheld) {
    ScratchDir dir;
        write_tree_with_one_fixable_file(dir);
    // The configuration turns unsafe fixes on.
    dir.write("oxle.toml", "[global]\nunsafe-fixes = true\n");
    // The hint keeps --no-unsafe-fixes, so the suggested command also withholds unsafe fixes.
    EXPECT_NE(oxle_in(dir.path(), {"check", "--no-unsafe-fixes"}).out.find(
                  "Run `oxle check --fix --no-unsafe-fixes` to fix 1 issue\n"),
              std::string::npos);
    // Without the flag the hint adds nothing.
    EXPECT_NE(oxle_in(dir.path(), {"check"}).out.find("Run `oxle check --fix` to fix 1 issue\n"), std::string::npos);
}

TEST(CheckFmtBinary, FindingsInOtherProjectFilesAreNeitherFixedNorOffered) {
    // outside.mk is reached only through the project of sub/Makefile, never linted on its own.
    ScratchDir dir;
    dir.write(".git/HEAD", "");
    dir.write("outside.mk", kNeedsTab);
    dir.write("sub/Makefile", "include ../outside.mk\nx:\n\techo x\n");
    // Neither flag may touch a file outside the checked path. With --diff, no diff header ("---")
    // may appear.
    for (const char* flag : {"--diff", "--fix"}) {
        ProcessResult run = oxle_in(dir.path(), {"check", flag, "sub"});
        EXPECT_EQ(read_text(dir / "outside.mk"), kNeedsTab) << flag;
        EXPECT_EQ(read_text(dir / "sub/Makefile"), "include ../outside.mk\nx:\n\techo x\n") << flag;
        EXPECT_EQ(run.out.find("---"), std::string::npos) << run.out;
    }
    ProcessResult check = oxle_in(dir.path(), {"check", "sub"});
    // The included file's finding has no [*]: no fix is offered. "1 file checked" counts only
    // sub/Makefile.
    EXPECT_EQ(check.out,
              "outside.mk:2:1: [MK001] Recipe must be indented with tab, not spaces\n\n"
              "Found 1 issue in 1 file (1 file checked)\n");
}

// A define behind a tab outside a recipe opens a body for make, whose lines are text: the
// parser and the project walk must agree on it (they once disagreed, and the walk aborted).
TEST(CheckFmtBinary, TabLedDefineOutsideARecipe) {
    struct Case {
        const char* text;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {"X = 1\n\tdefine t\nifeq (a,b)\nendef\n", 0, "\u2713 No issues found in 1 file\n"},
        // After an assignment no recipe is open, so the tab-led endef below is body text.
        {"all:\n\t@:\nX := 1\n\tdefine V\nW=1\n\tendef\n", 1,
         "Makefile:4:2: [MK006] Missing 'endef' for 'define V'\n\nFound 1 issue in 1 file (1 file checked)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScratchDir dir;
        dir.write("Makefile", c.text);
        // --no-config keeps any configuration file out, and MK201 is turned off so that rule stays
        // out of the compared output.
        ProcessResult run = oxle_in(dir.path(), {"check", "--no-config", "--extend-disable", "MK201", "Makefile"});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

// A .RECIPEPREFIX line carried by the continued line above is part of that assignment: the
// prefix stays a tab, which is what the recipe indented with spaces gets.
TEST(CheckFmtBinary, RecipePrefixOnAContinuedLineChangesNothing) {
    ScratchDir dir;
    // The backslash carries ".RECIPEPREFIX = >" into X's value, so the recipe prefix stays a tab.
    dir.write("Makefile", "X = a \\\n.RECIPEPREFIX = >\nall:\n    echo hi\n");
    const std::vector<std::string> check{"check", "--no-config", "--extend-disable", "MK201", "Makefile"};
    std::vector<std::string> fix = check;
    // --fix goes right after "check", before the path.
    fix.insert(fix.begin() + 1, "--fix");
    ProcessResult fixed = oxle_in(dir.path(), fix);
    EXPECT_EQ(fixed.status, 0) << fixed.out << fixed.err;
    // Only the space-indented line changes; the continued assignment is kept as written.
    EXPECT_EQ(read_text(dir / "Makefile"), "X = a \\\n.RECIPEPREFIX = >\nall:\n\techo hi\n");
    ProcessResult after = oxle_in(dir.path(), check);
    EXPECT_EQ(after.status, 0) << after.out;  // no missing separator on the tab line
}

TEST(CheckFmtBinary, OneShadowedConfigurationWarningPerRun) {
    ScratchDir dir;
    dir.write(".git/HEAD", "");
    // Two configuration files in one directory: .oxle.toml is used and oxle.toml is ignored.
    dir.write(".oxle.toml", "");
    dir.write("oxle.toml", "");
    // Twenty directories give many separate config searches that each reach the root, but the
    // warning must appear only once.
    for (int i = 0; i < 20; ++i) dir.write("d" + std::to_string(i) + "/Makefile", kClean);
    ProcessResult run = oxle_in(dir.path(), {"check"});
    EXPECT_EQ(run.status, 0);
    // One line, whichever directory's search found the file first.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.err.starts_with("[config warning] using " + dir.path())) << run.err;
    // The ignored path may be spelled with or without "./", depending on which search found it.
    EXPECT_TRUE(run.err.ends_with("/.oxle.toml; ignoring " + dir.path() + "/./oxle.toml\n") ||
                run.err.ends_with("/.oxle.toml; ignoring " + dir.path() + "/oxle.toml\n"))
        << run.err;
    // Both --silent and --no-config remove the warning.
    EXPECT_EQ(oxle_in(dir.path(), {"check", "--silent"}).err, "");
    EXPECT_EQ(oxle_in(dir.path(), {"--no-config", "check"}).err, "");
}

TEST(CheckFmtBinary, ManyFilesOnWorkerThreadsReportInPathOrder) {
    ScratchDir dir;
    dir.write(".git/HEAD", "");
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        // The three-digit zero padding makes byte order match number order. The expected text is
        // built in loop order, which is therefore path order: f000, f050 … f250, six findings.
        std::string name = fmt::format("f{:03}.mk", i);
        dir.write(name, i % 50 == 0 ? kNeedsTab : kClean);
        if (i % 50 == 0) expected += name + ":2:1: [MK001] Recipe must be indented with tab, not spaces [*]\n";
    }
    ProcessResult run = oxle_in(dir.path(), {"check", "--quiet"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, expected);
}

// `fmt --check` and `fmt --diff` run their jobs on worker threads too: what they print, the
// warnings about unreadable files included, comes out as on a single processor, in path order.
TEST(CheckFmtBinary, FmtCheckAndDiffOnWorkerThreadsPrintInPathOrder) {
    ScratchDir dir;
    dir.write(".git/HEAD", "");
    std::vector<std::string> paths;
    std::string expected_warnings;
    // Every 40th file needs a fix. Every 70th index also gets a self-link, so there are five: 0,
    // 70, 140, 210 and 280.
    for (int i = 0; i < 300; ++i) {
        std::string name = fmt::format("f{:03}.mk", i);
        dir.write(name, i % 40 == 0 ? kNeedsTab : kClean);
        paths.push_back(name);
        if (i % 70 == 0) {
            // A link to itself cannot be read; with MK007 off, the run only warns about it.
            std::string loop = fmt::format("f{:03}-loop.mk", i);
            // The link points at its own relative name, so resolving it loops.
            ASSERT_EQ(::symlink(loop.c_str(), (dir / loop).c_str()), 0);
            paths.push_back(loop);
            // "f000-loop.mk" sorts before "f000.mk" because '-' sorts before '.'; the warnings
            // still follow loop order, since loop names keep index order.
            expected_warnings += "warning: " + loop +
                                 " could not be read and MK007 is disabled: Too many levels of symbolic links"
                                 " (os error 40)\n";
        }
    }
    for (const char* mode : {"--check", "--diff"}) {
        std::vector<std::string> args = {"fmt", mode, "--extend-disable", "MK007"};
        args.insert(args.end(), paths.begin(), paths.end());
        ProcessResult parallel = oxle_in(dir.path(), args);
        // taskset -c 0 pins the run to one CPU; its output is the single-processor reference.
        ProcessResult single = oxle_in_as({{"taskset", "-c", "0"}}, dir.path(), args);
        EXPECT_EQ(parallel.err, expected_warnings) << mode;
        EXPECT_EQ(parallel.out, single.out) << mode;
        EXPECT_EQ(parallel.err, single.err) << mode;
        EXPECT_EQ(parallel.status, single.status) << mode;
        // f280.mk is the last file needing a fix (280 % 40 == 0), so finding it shows the late
        // jobs were printed too.
        EXPECT_NE(parallel.out.find("f280.mk"), std::string::npos) << mode << "\n" << parallel.out;
    }
}

}  // namespace
