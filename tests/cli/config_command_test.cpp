// `config` through the built binary: the views, `get`, `file`, and which configuration applies.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/run_process.h"
#include "support/scratch_dir.h"
#include "support/toml_as_json.h"

namespace {

using nlohmann::json;
using oxle::testing::ProcessOptions;
using oxle::testing::ProcessResult;
using oxle::testing::run_oxle_in;
using oxle::testing::ScratchDir;
using Files = std::map<std::string, std::string>;

// Describes one run of oxle in a fresh repository. It gives the arguments, the expected exit
// status, and the exact standard output and standard error, in which each {dir} is replaced by the
// repository's path.
struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
};

// A repository (so the search for configuration ends in it) holding `files`.
void write_repository(const ScratchDir& dir, const Files& files) {
    // An empty .git/HEAD is enough to mark the scratch directory as a repository root.
    // Configuration files outside it therefore do not affect the expected output.
    dir.write(".git/HEAD", "");
    for (const auto& [path, text] : files) dir.write(path, text);
}

// Each case gets its own scratch repository, so nothing one run writes or changes carries over
// into the next.
void expect_cases(const Files& files, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ScratchDir dir;
        write_repository(dir, files);
        ProcessResult run = run_oxle_in(dir.path(), c.args);
        EXPECT_EQ(run.status, c.status);
        // "{dir}" stands for the repository, where discovered paths are shown in full.
        auto filled = [&](std::string text) {
            // 5 is the length of the {dir} placeholder. Each pass searches again from the start
            // and replaces one occurrence, until none remains.
            for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.path());
            return text;
        };
        EXPECT_EQ(run.out, filled(c.out));
        EXPECT_EQ(run.err, filled(c.err));
    }
}

// `config file` prints this with or without `--explain` when no configuration file applies, and
// also under `--no-config`.
constexpr const char* kNoFile = "No configuration file found (using built-in defaults)\n";

TEST(ConfigCommand, NoConfigurationAnywhere) {
    // With nothing configured, `get` accepts a section name in any case and key names with
    // underscores in place of dashes. A differently cased key name fails, and so does a key
    // without its section. MK101.severity and global.enable fail too, so a key must have a
    // built-in default to be known. Under `--no-defaults` an empty configuration prints nothing as
    // TOML and an empty object as JSON.
    expect_cases({}, {
                         {{"config", "file"}, 0, kNoFile, ""},
                         {{"config", "file", "--explain"}, 0, kNoFile, ""},
                         {{"config", "file", "some/dir/Makefile"}, 0, kNoFile, ""},
                         {{"config", "--no-defaults"}, 0, "", ""},
                         {{"config", "--no-defaults", "--output", "json"}, 0, "{}\n", ""},
                         {{"config", "get", "global.respect_gitignore"}, 0, "true\n", ""},
                         {{"config", "get", "GLOBAL.dialect"}, 0, "gnu\n", ""},
                         {{"config", "get", "mk102.style"}, 0, "upper-case\n", ""},
                         {{"config", "get", "MK215.required"}, 0, "[\"all\", \"clean\", \"test\"]\n", ""},
                         {{"config", "get", "MK101.line-length"}, 0, "120\n", ""},
                         {{"config", "get", "MK101.max"}, 2, "", "oxle failed: Unknown configuration key: MK101.max\n"},
                         {{"config", "get", "MK101.severity"}, 2, "",
                          "oxle failed: Unknown configuration key: MK101.severity\n"},
                         {{"config", "get", "global.enable"}, 2, "",
                          "oxle failed: Unknown configuration key: global.enable\n"},
                         {{"config", "get", "dialect"}, 2, "", "oxle failed: Unknown configuration key: dialect\n"},
                         {{"config", "get", "global.Dialect"}, 2, "",
                          "oxle failed: Unknown configuration key: global.Dialect\n"},
                     });

    // The plain view is checked outside the table because only its start and its MK101 section are
    // pinned, not its whole text.
    ScratchDir dir;
    write_repository(dir, {});
    ProcessResult view = run_oxle_in(dir.path(), {"config"});
    EXPECT_EQ(view.status, 0);
    // The view starts with the global section, in a fixed key order and with dashed key names.
    EXPECT_EQ(view.out.rfind("[global]\ndialect = \"gnu\"\nrespect-gitignore = true\nunsafe-fixes = false\nenable = []\n", 0),
              0u);
    // Each rule section follows after a blank line; MK101 is shown with its defaults.
    EXPECT_NE(view.out.find("\n\n[MK101]\nenabled = true\nignore-comments = true\nignore-recipes = true\n"
                            "line-length = 120\n"),
              std::string::npos);
    // `config` with no flag prints the same view as `config --defaults`.
    EXPECT_EQ(run_oxle_in(dir.path(), {"config", "--defaults"}).out, view.out);
}

TEST(ConfigCommand, ErrorsComeBeforeAnyOutput) {
    // The dialect key has no value, which makes the file invalid TOML.
    const Files broken = {{".oxle.toml", "[global]\ndialect = \n"}};
    // Conflicting flags are refused before the broken file is read, and the defaults conflict is
    // reported before the config conflict. With `--no-config` the broken file is never read, so
    // `get` still answers gnu.
    expect_cases(broken, {
                             {{"config", "--defaults", "--no-defaults"}, 2, "",
                              "oxle failed: --defaults and --no-defaults cannot be used together\n"},
                             {{"--config", "a.toml", "--no-config", "config", "--defaults", "--no-defaults"}, 2, "",
                              "oxle failed: --defaults and --no-defaults cannot be used together\n"},
                             {{"--config", "a.toml", "config", "file", "x", "--no-config"}, 2, "",
                              "oxle failed: --config cannot be combined with --no-config\n"},
                             {{"--no-config", "config", "get", "global.dialect"}, 0, "gnu\n", ""},
                         });
    // Each of these commands must read the broken file, fail with status 2 and print nothing to
    // standard output first.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"config", "--defaults"}, {"config", "file"}, {"config", "get", "global.dialect"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        ScratchDir dir;
        write_repository(dir, broken);
        ProcessResult run = run_oxle_in(dir.path(), args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // A discovered file appears in the error by its full path. Only the prefix is compared
        // because the TOML reader's own message follows it.
        EXPECT_EQ(run.err.rfind("oxle failed: Failed to parse config file: " + (dir / ".oxle.toml") + ": ", 0), 0u)
            << run.err;
    }
    // A missing `--config` file is reported as a read failure inside the parse failure, with the
    // path exactly as given.
    expect_cases({}, {{{"--config", "missing.toml", "config"}, 2, "",
                       "oxle failed: Failed to parse config file: missing.toml: Failed to read config file: "
                       "missing.toml: No such file or directory\n"}});
}

// The global section's reader ends its messages with a line break; the error line shows it once.
TEST(ConfigCommand, GlobalSectionErrorsEndTheErrorLineOnce) {
    // The same bad value must give one error ending in exactly one line break. This holds across
    // the config views, an explicit `--config`, check and fmt.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"config"}, {"config", "file"}, {"config", "get", "global.enable"},
          {"--config", ".oxle.toml", "config"}, {"check", "a.mk"}, {"fmt", "--check", "a.mk"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        ScratchDir dir;
        write_repository(dir, {{".oxle.toml", "[global]\nenable = 3\n"}, {"a.mk", "all:\n\techo\n"}});
        ProcessResult run = run_oxle_in(dir.path(), args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("oxle failed: ", 0), 0u) << run.err;
        EXPECT_TRUE(run.err.ends_with("Invalid global settings: invalid type: integer `3`, expected a sequence\nin `enable`\n"))
            << run.err;
    }
}

TEST(ConfigCommand, FileNamesTheConfigurationItsChainAndWhatItShadows) {
    const Files files = {
        {".oxle.toml", "extends = \"base/one.toml\"\n"},
        {"base/one.toml", "extends = \"two.toml\"\n[MK101]\nseverity = \"warn\"\n"},
        {"base/two.toml", "[global]\ndialect = \"posix2024\"\n"},
        {"oxle.toml", ""},
        {"some/dir/keep", ""},
        {"nested/.oxle.toml", "[global]\nunsafe-fixes = true\n"},
    };
    // The warning appears only when discovery reaches the repository root. It does not appear for
    // paths under nested or for an explicit `--config`.
    const std::string warning = "[config warning] using {dir}/.oxle.toml; ignoring {dir}/oxle.toml\n";
    // Values flow through the chain: the dialect comes from base/two.toml, and MK101's warn is
    // printed as warning. An explicit `--config` shows its chain relative, as given, whereas
    // discovered files are shown in full.
    expect_cases(files, {
                            {{"config", "file"}, 0, "{dir}/.oxle.toml\n", warning},
                            {{"config", "file", "--explain"}, 0,
                             "{dir}/.oxle.toml\n  extends: {dir}/base/one.toml\n  extends: {dir}/base/two.toml\n"
                             "  shadowed: {dir}/oxle.toml\n",
                             warning},
                            {{"config", "file", "some/dir/Makefile"}, 0, "{dir}/.oxle.toml\n", warning},
                            {{"config", "file", "some/dir"}, 0, "{dir}/.oxle.toml\n", warning},
                            {{"config", "file", "nested"}, 0, "{dir}/nested/.oxle.toml\n", ""},
                            {{"config", "file", "nested/GNUmakefile", "--explain"}, 0, "{dir}/nested/.oxle.toml\n", ""},
                            {{"config", "get", "global.dialect"}, 0, "posix2024\n", warning},
                            {{"config", "get", "MK101.severity"}, 0, "warning\n", warning},
                            {{"config", "get", "mk301.enabled"}, 0, "true\n", warning},
                            {{"--config", "base/one.toml", "config", "file", "--explain"}, 0,
                             "base/one.toml\n  extends: base/two.toml\n", ""},
                            {{"--config", "nested/.oxle.toml", "config", "get", "global.unsafe_fixes"}, 0, "true\n", ""},
                            {{"--no-config", "config", "file", "nested"}, 0, kNoFile, ""},
                            {{"config", "--no-defaults"}, 0,
                             "[global]\ndialect = \"posix2024\"\n\n[MK101]\nenabled = true\nseverity = \"warning\"\n"
                             "ignore-comments = true\nignore-recipes = true\nline-length = 120\n\n"
                             "[MK301]\nenabled = true\n",
                             warning},
                        });
}

// A pyproject.toml with a tool.oxle section is found as the configuration file. Its inline table
// prints as an inline table in TOML and as a nested object in JSON.
TEST(ConfigCommand, PyprojectAndPredefinedVariables) {
    expect_cases({{"pyproject.toml", "[project]\n[tool.oxle.global]\npredefined-variables = { CC = \"gcc\" }\n"}},
                 {
                     {{"config", "get", "global.predefined_variables"}, 0, "{\"CC\" = \"gcc\"}\n", ""},
                     {{"config", "--no-defaults"}, 0, "[global]\npredefined-variables = {\"CC\" = \"gcc\"}\n", ""},
                     {{"config", "--no-defaults", "--output", "json"}, 0,
                      "{\n  \"global\": {\n    \"predefined-variables\": {\n      \"CC\": \"gcc\"\n    }\n  }\n}\n", ""},
                     {{"config", "file"}, 0, "{dir}/pyproject.toml\n", ""},
                 });
}

// Names with quotes, backslashes, control and non-ASCII characters: the TOML view reads back
// through toml++, the JSON view through nlohmann/json, both to the values the file configured.
TEST(ConfigCommand, BothViewsReadBackToTheConfiguredValues) {
    // The C++ literal holds TOML escapes, so the file itself contains escaped quotes and
    // backslashes, plus escapes for control, non-ASCII and separator characters. Both views must
    // escape these again for their output to parse.
    const std::string config =
        "[global]\n"
        "exclude = [\"q\\\"uote\", \"back\\\\slash\", \"tab\\there\", \"nul\\u0000\", \"bell\\u0007\", \"del\\u007f\","
        " \"caf\\u00e9 \\U0001F600\", \"\\u2028\", \"\\u0085\"]\n"
        "predefined-variables = { \"C\\\"C\" = \"g\\u0001cc\", \"\\u00e9\" = \"\\\\\", \"\\u001b[0m\" = \"\\r\\n\" }\n"
        "[MK102]\nenabled = true\nstyle = \"upper\"\nseverity = \"info\"\n"
        "[per-file-ignores]\n\"we\\\"ird\\u0001/*.mk\" = [\"mk101\"]\n";
    ScratchDir dir;
    write_repository(dir, {{".oxle.toml", config}});
    // The configured text goes through the same TOML-to-JSON conversion as the TOML view's output,
    // giving a reference both views are compared with.
    const json configured = oxle::testing::toml_as_json(config);

    // Both the full view and the `--no-defaults` view are checked, each in TOML and in JSON.
    for (const std::vector<std::string>& view : {std::vector<std::string>{}, {"--no-defaults"}}) {
        SCOPED_TRACE(testing::PrintToString(view));
        std::vector<std::string> toml_args{"config"};
        toml_args.insert(toml_args.end(), view.begin(), view.end());
        std::vector<std::string> json_args = toml_args;
        json_args.insert(json_args.end(), {"--output", "json"});
        ProcessResult as_toml = run_oxle_in(dir.path(), toml_args);
        ProcessResult as_json = run_oxle_in(dir.path(), json_args);
        ASSERT_EQ(as_toml.status, 0) << as_toml.err;
        ASSERT_EQ(as_json.status, 0) << as_json.err;

        const json from_toml = oxle::testing::toml_as_json(as_toml.out);
        const json from_json = json::parse(as_json.out);
        // The two formats must agree with each other, and not only with the file.
        EXPECT_EQ(from_toml, from_json);
        EXPECT_EQ(from_toml["global"]["exclude"], configured["global"]["exclude"]);
        EXPECT_EQ(from_toml["global"]["predefined-variables"], configured["global"]["predefined-variables"]);
        // MK102's style and severity come back as written, with enabled beside them.
        EXPECT_EQ(from_toml["MK102"], (json{{"enabled", true}, {"style", "upper"}, {"severity", "info"}}));
        // The rule code written as mk101 comes back upper-cased, while the pattern key keeps its
        // quote and control character.
        EXPECT_EQ(from_toml["per-file-ignores"], (json{{"we\"ird\x01/*.mk", {"MK101"}}}));
    }
}

// Every command that prints, whether from the configuration or from the rule listings, must fail
// with status 2 when standard output is /dev/full.
TEST(ConfigCommand, FailedWritesToStandardOutputAreErrors) {
    ScratchDir dir;
    write_repository(dir, {});
    ProcessOptions full;
    full.stdout_mode = oxle::testing::StdoutMode::File;
    full.stdout_path = "/dev/full";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"config"}, {"config", "get", "global.dialect"}, {"config", "file"},
          {"config", "--output", "json"}, {"rule"}, {"explain", "MK001"}, {"rule", "--list-categories"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        ProcessResult run = run_oxle_in(dir.path(), args, full);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "oxle failed: Failed to write to standard output: No space left on device (os error 28)\n");
    }
}

}  // namespace
