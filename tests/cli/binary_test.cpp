// Black-box tests of the built `oxle`: exit statuses and which stream gets what.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/run_process.h"
#include "support/scratch_dir.h"

namespace {

using oxle::testing::ProcessOptions;
using oxle::testing::run_oxle;
using oxle::testing::StdoutMode;

// Every spelling of help and version must succeed with status 0 and write only to standard output.
// This includes help reached through nested subcommands, in either order.
TEST(Binary, HelpAndVersionGoToStandardOutputWithStatusZero) {
    struct Case {
        std::vector<std::string> args;
        std::string expected_start;
    };
    const Case cases[] = {
        {{"--help"}, "A fast linter for Makefiles"},
        {{"-h"}, "A fast linter for Makefiles"},
        {{"help"}, "A fast linter for Makefiles"},
        {{"check", "--help"}, "Lint Makefiles and print violations"},
        {{"help", "config", "get"}, "Query one effective configuration key"},
        {{"config", "help", "file"}, "Show the loaded configuration file"},
        {{"--version"}, "oxle 0.1.0\n"},
        {{"-V"}, "oxle 0.1.0\n"},
        {{"version"}, "oxle 0.1.0\n"},
        // `version` ignores the configuration options, even the conflicting pair.
        {{"--config", "ci.toml", "--no-config", "version"}, "oxle 0.1.0\n"},
    };
    for (const Case& c : cases) {
        auto result = run_oxle(c.args);
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(result.status, 0);
        // Using rfind from position 0 can only match at offset 0, so it checks that the output
        // begins with the expected text.
        EXPECT_EQ(result.out.rfind(c.expected_start, 0), 0u) << result.out;
        EXPECT_EQ(result.err, "");
    }
    // The whole output of `version` is compared as well, so nothing may follow the version line.
    EXPECT_EQ(run_oxle({"version"}).out, "oxle 0.1.0\n");
}

// The top-level and `check` help pages must show each declared option, value placeholder, choice
// list and help text.
TEST(Binary, HelpListsEveryDeclaredNameAndHelpText) {
    auto top = run_oxle({"--help"});
    for (const char* text : {"--config", "--no-config", "--isolated", "--color", "completion",
                             "Print a shell completion script to standard output", "Show detailed version information"}) {
        EXPECT_NE(top.out.find(text), std::string::npos) << text;
    }
    auto check = run_oxle({"check", "--help"});
    for (const char* text : {"--respect-gitignore", "RESPECT_GITIGNORE", "--rules", "--format", "OUTPUT_FORMAT",
                             "{text,json,sarif,github}", "Read stdin as this file (requires '-' as the only path); never writes it",
                             "--config"}) {
        EXPECT_NE(check.out.find(text), std::string::npos) << text;
    }
    // The shared options follow the command's own.
    EXPECT_LT(check.out.find("--fail-on"), check.out.find("--stdin-filename"));
}

// With no arguments the help is still printed, but as a usage error: it goes to standard error
// with status 2, and standard output stays empty.
TEST(Binary, NoArgumentsPrintsHelpOnStandardErrorWithStatusTwo) {
    auto result = run_oxle({});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("A fast linter for Makefiles", 0), 0u) << result.err;
}

TEST(Binary, UsageErrorsGoToStandardErrorWithStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> message_parts;
    };
    // Each case is a command line the parser must reject, paired with fragments its message must
    // contain. The cases cover unknown subcommands, conflicting or repeated options, values
    // outside a choice list, missing or extra positionals and a non-UTF-8 argument.
    const Case cases[] = {
        {{"--no-config"}, {"subcommand"}},
        {{"frobnicate"}, {"unrecognized subcommand 'frobnicate'"}},
        {{"chek", "."}, {"unrecognized subcommand 'chek'"}},
        {{"--no-config", "frob", "--color", "never"}, {"unrecognized subcommand 'frob'"}},
        {{"check", "--frobnicate"}, {"--frobnicate"}},
        {{"check", "--fix", "--diff"}, {"--fix", "--diff"}},
        {{"check", "--unsafe-fixes", "--no-unsafe-fixes"}, {"--unsafe-fixes"}},
        {{"fmt", "--diff", "--check"}, {"--diff", "--check"}},
        {{"init", "--pyproject", "-o", "x.toml"}, {"--pyproject"}},
        {{"check", "--format", "JSON"}, {"JSON", "text, json, sarif, github"}},
        {{"--color", "sometimes", "check"}, {"sometimes", "auto, always, never"}},
        {{"completions", "Bash"}, {"Bash", "bash, elvish, fish, powershell, zsh"}},
        {{"config", "--output", "yaml"}, {"yaml", "toml, json"}},
        {{"check", "--fail-on", "all"}, {"any, warning, error, never"}},
        {{"check", "--respect-gitignore=yes"}, {"yes", "true", "false"}},
        {{"check", "-d", "MK001", "-d", "MK002"}, {"--disable"}},
        {{"check", "-q", "--quiet"}, {"--quiet"}},
        {{"check", "-e", "MK001", "--rules", "MK002"}, {"--enable"}},
        {{"-c", "a.toml", "check", "--config", "b.toml"}, {"--config"}},
        {{"--color", "never", "config", "get", "dialect", "--color", "always"}, {"--color"}},
        {{"check", "--fix=true"}, {"--fix"}},
        {{"check", "--fail-on"}, {"--fail-on"}},
        {{"explain"}, {"RULE"}},
        {{"config", "get"}, {"KEY"}},
        {{"completions"}, {"SHELL"}},
        {{"completions", "bash", "zsh"}, {"zsh"}},
        {{"version", "--config", "a", "extra"}, {"extra"}},
        {{"check", "-V"}, {"-V"}},
        {{"help", "nothing"}, {"nothing"}},
        {{"rule", "MK\xff"}, {"UTF-8"}},
    };
    for (const Case& c : cases) {
        auto result = run_oxle(c.args);
        std::string joined;
        // The arguments are joined only to label failures in the trace.
        for (const std::string& arg : c.args) joined += arg + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(result.err.empty());
        // Parser rejections share status 2 with command failures. They are told apart here because
        // they lack the `oxle failed` prefix that command-level errors carry.
        EXPECT_EQ(result.err.find("oxle failed"), std::string::npos) << result.err;
        for (const std::string& part : c.message_parts) EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
    }
}

// A command line that passes parsing reaches the command itself, which then reports its own errors
// with the `oxle failed` prefix.
TEST(Binary, ValidCommandLinesReachTheirCommand) {
    // A global option given after the subcommand reaches the command.
    auto config = run_oxle({"config", "get", "dialect", "--config", "ci.toml"});
    // This status 2 comes from the command failing on ci.toml, not from the parser, as the prefix
    // of the message shows.
    EXPECT_EQ(config.status, 2);
    EXPECT_EQ(config.err.rfind("oxle failed: Failed to parse config file: ci.toml: ", 0), 0u) << config.err;
    auto rule = run_oxle({"rule", "-f", "--category", "style", "--no-config"});
    EXPECT_EQ(rule.status, 0) << rule.err;
    // With `-f` and the style category, the rule listing begins with MK101.
    EXPECT_EQ(rule.out.rfind("MK101  default  fix  ", 0), 0u) << rule.out;
}

// An empty value joined with "=" reaches the command as the empty value, not as a missing one.
TEST(Binary, EmptyValuesAfterEqualsReachTheCommand) {
    oxle::testing::ScratchDir dir;
    // The recipe is indented with spaces, not a tab.
    const std::string makefile = dir.write("a.mk", "all:\n    echo spaces\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // With `--enable=` no rule is active, so the spaces go unreported. The empty
    // `--stdin-filename=` is refused by the command itself, with its prefix, and not by the
    // parser.
    const Case cases[] = {
        // No rule is active, so nothing is found.
        {{"check", "--no-config", "--quiet", "--enable=", makefile}, 0, ""},
        {{"check", "--no-config", "--stdin-filename=", "-"}, 2, "oxle failed: --stdin-filename must name a file\n"},
    };
    for (const Case& c : cases) {
        // In both cases the third argument is the option under test, so it labels the trace.
        SCOPED_TRACE(c.args[2]);
        ProcessOptions options;
        // Every case gets the same standard input; only the case that passes `-` as its path reads
        // from it.
        options.input = "all:\n\techo\n";
        auto result = run_oxle(c.args, options);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.err, c.err);
    }
}

// Commands that read configuration must refuse `--config` together with `--no-config`, even when
// `--no-config` comes after the subcommand. The refusal is a command error, so it carries the
// `oxle failed` prefix.
TEST(Binary, ConfigWithNoConfigIsRefusedByCommandsThatReadConfiguration) {
    for (const char* command : {"check", "fmt", "coverage", "config", "server"}) {
        auto result = run_oxle({"--config", "ci.toml", command, "--no-config"});
        SCOPED_TRACE(command);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "oxle failed: --config cannot be combined with --no-config\n");
    }
    // Commands that ignore the configuration options do not refuse the pair.
    oxle::testing::ScratchDir dir;
    // init runs in the scratch directory instead of the current one, so whatever it writes lands
    // there.
    auto init = oxle::testing::run_oxle_in(dir.path(), {"--config", "ci.toml", "--isolated", "init"});
    EXPECT_EQ(init.status, 0) << init.err;
    auto rule = run_oxle({"--config", "ci.toml", "--isolated", "rule", "--list-categories"});
    EXPECT_EQ(rule.status, 0) << rule.err;
}

// Output that cannot be written is a failure with status 2 and a message naming the OS error. This
// holds both when the stream is a device with no space and when the pipe's reader is gone.
TEST(Binary, FailedWritesToStandardOutputAreErrors) {
    const std::vector<std::vector<std::string>> commands = {
        {"version"}, {"--version"}, {"--help"}, {"completions", "zsh"}, {"completions", "bash"}};
    for (const auto& args : commands) {
        SCOPED_TRACE(args.front());
        ProcessOptions full;
        full.stdout_mode = StdoutMode::File;
        // Every write to /dev/full fails with no space left on the device, so each command's first
        // write to standard output fails.
        full.stdout_path = "/dev/full";
        auto on_full = run_oxle(args, full);
        EXPECT_EQ(on_full.status, 2);
        EXPECT_EQ(on_full.err,
                  "oxle failed: Failed to write to standard output: No space left on device (os error 28)\n");

        ProcessOptions broken;
        // In this mode the expected error is a broken pipe, os error 32.
        broken.stdout_mode = StdoutMode::BrokenPipe;
        auto on_broken_pipe = run_oxle(args, broken);
        EXPECT_EQ(on_broken_pipe.status, 2);
        EXPECT_EQ(on_broken_pipe.err, "oxle failed: Failed to write to standard output: Broken pipe (os error 32)\n");
    }
}

// Output meant for a standard output that was closed at start-up is never lost in silence: the
// command fails as on any other failed write. A command with nothing to print still succeeds.
TEST(Binary, ClosedStandardOutputFailsEveryCommandThatPrints) {
    ProcessOptions closed;
    closed.stdout_mode = StdoutMode::Closed;
    // Two printing commands stand for the rest. The expected error is a bad file descriptor, os
    // error 9, because standard output is not open.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"version"}, {"completions", "fish"}}) {
        SCOPED_TRACE(args.front());
        auto result = run_oxle(args, closed);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "oxle failed: Failed to write to standard output: Bad file descriptor (os error 9)\n");
    }

    oxle::testing::ScratchDir dir;
    const std::string makefile = dir.write("Makefile", "all:\n    echo spaces\n");
    // `fmt --silent` prints nothing, so it succeeds even with standard output closed. It still
    // rewrites the file in place.
    auto silent = run_oxle({"fmt", "--silent", makefile}, closed);
    EXPECT_EQ(silent.status, 0) << silent.err;
    EXPECT_EQ(silent.err, "");
    // The file is read back in binary mode to compare its exact bytes: the four spaces of the
    // recipe have become one tab.
    std::ifstream written(makefile, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "all:\n\techo spaces\n");
}

// Each shell's script must come out whole with status 0. It must name every subcommand, along with
// the option names and values that check and fmt share.
TEST(Binary, CompletionScriptsAreWrittenWholeForEveryShell) {
    for (const char* shell : {"bash", "elvish", "fish", "powershell", "zsh"}) {
        auto result = run_oxle({"completions", shell});
        SCOPED_TRACE(shell);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        // Every script knows every subcommand and the options shared by check and fmt.
        for (const char* word : {"completions", "completion", "coverage", "explain", "version", "stdin-filename",
                                 "respect-gitignore", "output-format", "sarif", "powershell"}) {
            EXPECT_NE(result.out.find(word), std::string::npos) << word;
        }
    }
    // `completion` and `completions` are two spellings of one command, so they print identical
    // scripts.
    EXPECT_EQ(run_oxle({"completion", "zsh"}).out, run_oxle({"completions", "zsh"}).out);
}

}  // namespace
