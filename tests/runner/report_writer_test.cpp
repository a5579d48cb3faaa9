// The report formats through the built binary: trees, files and standard input in every mode that
// takes them, a file that cannot be written back, a standard output that cannot be written, and
// names from users' files that try to break out of their place.

#include "runner/report_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/run_process.h"
#include "runner/sarif_report.h"
#include "support/sarif_schema.h"
#include "support/scratch_dir.h"
#include "support/workflow_command.h"

namespace oxle::runner {
namespace {

using nlohmann::json;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::StdoutMode;

// Begins the repository's Makefile, so the tests below can show that JSON byte offsets count it
// while SARIF columns do not.
const std::string kBom = "\xEF\xBB\xBF";
const std::string kSpacedRecipe = "out:\n    echo hi\n";  // MK001 at 2:1, fixed by a tab
const std::string kTabbedRecipe = "out:\n\techo hi\n";
// A target declared with both one and two colons, which MK004 reports without a fix.
const std::string kMixedColons = "x: a\nx:: b\n";  // MK004 at 2:1, no fix
// A path with spaces and two-byte characters; JSON and GitHub show it as it is, while SARIF
// percent-encodes it in the URI.
const std::string kNonAsciiPath = "my dir/r\xC3\xA9 \xC3\xBC.mk";

// The JSON record for the Makefile behind its mark: the range 8..12 is in bytes on disk, the
// mark's 3 bytes plus the 5 of "out:\n" before the four spaces.
const std::string kMakefileJson = R"json(  {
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
  })json";

// A record for a finding with no fix: fixable is false and there is no fix key at all.
const std::string kColonsJson = R"json(  {
    "file": "colons.mk",
    "line": 2,
    "column": 1,
    "end_line": 2,
    "end_column": 6,
    "rule": "MK004",
    "message": "Target 'x' has both single- and double-colon declarations",
    "severity": "error",
    "fixable": false
  })json";

// The non-ASCII file has two spaces, so end_column is 3, and its byte range 3..5 follows the 3
// bytes of "a:\n".
const std::string kNonAsciiJson = R"json(  {
    "file": "my dir/ré ü.mk",
    "line": 2,
    "column": 1,
    "end_line": 2,
    "end_column": 3,
    "rule": "MK001",
    "message": "Recipe must be indented with tab, not spaces",
    "severity": "error",
    "fixable": true,
    "fix": {
      "applicability": "safe",
      "range": {
        "start": 3,
        "end": 5
      },
      "replacement": "\t"
    }
  })json";

// One workflow command per finding: the severity names the command, the position goes into
// properties, and the message is the data after "::".
const std::string kMakefileGithub =
    "::error title=oxle (MK001),file=Makefile,line=2,endLine=2,col=1,endColumn=5::Recipe must be indented with tab, "
    "not spaces\n";
const std::string kColonsGithub =
    "::error title=oxle (MK004),file=colons.mk,line=2,endLine=2,col=1,endColumn=6::Target 'x' has both single- and "
    "double-colon declarations\n";
const std::string kNonAsciiGithub =
    "::error title=oxle (MK001),file=my dir/ré ü.mk,line=2,endLine=2,col=1,endColumn=3::Recipe must be indented "
    "with tab, not spaces\n";

// The exact layout expected from the binary: "[", each record followed by a comma and newline
// except the last, then "]"; with no records the result is "[]" and a newline.
std::string json_array(const std::vector<std::string>& records) {
    if (records.empty()) return "[]\n";
    std::string out = "[\n";
    for (std::size_t i = 0; i < records.size(); ++i) out += records[i] + (i + 1 < records.size() ? ",\n" : "\n");
    return out + "]\n";
}

// Binary read, so the mark and exact line endings are compared.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The artifact URI, rule and message of each result of a SARIF log.
std::vector<std::tuple<std::string, std::string, std::string>> sarif_findings(const json& log) {
    std::vector<std::tuple<std::string, std::string, std::string>> findings;
    // Only the first run, and the first location of each result, are read.
    for (const json& result : log["runs"][0]["results"]) {
        findings.emplace_back(result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
                              result["ruleId"], result["message"]["text"]);
    }
    return findings;
}

// Runs the built binary in a scratch repository; the SarifSchemaTest base supplies checked, which
// validates a SARIF log against the schema before it is parsed.
class ReportFormatsBinary : public testing::SarifSchemaTest {
protected:
    // A repository with a fixable Makefile behind a byte-order mark, a finding without a fix, a
    // clean file, and a fixable file under a path with spaces and non-ASCII characters.
    static void write_tree(const testing::ScratchDir& dir) {
        // An empty .git/HEAD, placed as it would be in a repository checkout.
        dir.write(".git/HEAD", "");
        dir.write("Makefile", kBom + kSpacedRecipe);
        dir.write("colons.mk", kMixedColons);
        dir.write("clean.mk", kTabbedRecipe);
        // A two-space recipe with a two-byte character in it, giving the non-ASCII record's range
        // 3..5.
        dir.write(kNonAsciiPath, "a:\n  echo \xC3\xA9\n");
    }

    // Runs the binary with the shared scratch directory as its working directory.
    ProcessResult oxle(const std::vector<std::string>& args, const ProcessOptions& options = {}) {
        return testing::run_oxle_in(dir_.path(), args, options);
    }

    // A SARIF report on standard output, checked against the schema and parsed.
    json sarif_of(const ProcessResult& run) { return json::parse(checked(run.out)); }

    testing::ScratchDir dir_;
};

// Options that feed the given text to the process's standard input.
ProcessOptions feeding(const std::string& input) {
    ProcessOptions options;
    options.input = input;
    return options;
}

// The same findings in three formats for a whole tree, for two named files and for a clean file.
// The status is 1 with findings and 0 without, and findings come in path order: the second case
// names the non-ASCII file first, yet colons.mk is reported first.
TEST_F(ReportFormatsBinary, CheckOfATreeAndOfFiles) {
    write_tree(dir_);
    struct Case {
        std::vector<std::string> paths;
        std::string json;
        std::string github;
        std::vector<std::tuple<std::string, std::string, std::string>> sarif;
    };
    const std::string mk001 = "Recipe must be indented with tab, not spaces";
    const std::string mk004 = "Target 'x' has both single- and double-colon declarations";
    const std::vector<Case> cases = {
        {{},
         json_array({kMakefileJson, kColonsJson, kNonAsciiJson}),
         kMakefileGithub + kColonsGithub + kNonAsciiGithub,
         {{"Makefile", "MK001", mk001},
          {"colons.mk", "MK004", mk004},
          {"my%20dir/r%C3%A9%20%C3%BC.mk", "MK001", mk001}}},
        {{kNonAsciiPath, "colons.mk"},
         json_array({kColonsJson, kNonAsciiJson}),
         kColonsGithub + kNonAsciiGithub,
         {{"colons.mk", "MK004", mk004}, {"my%20dir/r%C3%A9%20%C3%BC.mk", "MK001", mk001}}},
        {{"clean.mk"}, "[]\n", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.paths));
        auto run_with = [&](const char* format) {
            std::vector<std::string> args{"check", "--output-format", format};
            args.insert(args.end(), c.paths.begin(), c.paths.end());
            ProcessResult run = oxle(args);
            // A run with no expected SARIF results is the clean case, the only one expected to
            // exit 0.
            EXPECT_EQ(run.status, c.sarif.empty() ? 0 : 1) << format << "\n" << run.err;
            EXPECT_EQ(run.err, "") << format;
            return run;
        };
        EXPECT_EQ(run_with("json").out, c.json);
        EXPECT_EQ(run_with("github").out, c.github);
        // sarif_of fails the test when the log does not match the schema.
        const json log = sarif_of(run_with("sarif"));
        EXPECT_EQ(sarif_findings(log), c.sarif);
        EXPECT_EQ(log["runs"][0]["invocations"][0]["executionSuccessful"], true);
    }
    // The fix of the Makefile behind its mark, in SARIF: characters of the text, not bytes on disk.
    const json log = sarif_of(oxle({"check", "--output-format", "sarif", "Makefile"}));
    EXPECT_EQ(log["runs"][0]["results"][0]["fixes"][0]["artifactChanges"][0]["replacements"][0]["deletedRegion"],
              json({{"endColumn", 5}, {"endLine", 2}, {"startColumn", 1}, {"startLine", 2}}));
    // Nothing was written by a check.
    EXPECT_EQ(read_text(dir_ / "Makefile"), kBom + kSpacedRecipe);
}

// Standard input is linted under --stdin-filename. With the mark fed in, the JSON record is the
// Makefile one with only its file changed, so its byte range 8..12 still counts the mark.
TEST_F(ReportFormatsBinary, CheckOfStandardInput) {
    const std::vector<std::string> named = {"check", "-", "--stdin-filename", kNonAsciiPath, "--output-format"};
    auto with = [&](const char* format) {
        std::vector<std::string> args = named;
        args.push_back(format);
        return args;
    };
    const ProcessResult as_json = oxle(with("json"), feeding(kBom + kSpacedRecipe));
    EXPECT_EQ(as_json.status, 1) << as_json.err;
    std::string expected = kMakefileJson;
    // 10 is the length of "Makefile" with its two quotes.
    expected.replace(expected.find("\"Makefile\""), 10, "\"my dir/ré ü.mk\"");
    EXPECT_EQ(as_json.out, json_array({expected}));

    // Fed without the mark and with four spaces, the expected annotation swaps kNonAsciiGithub's
    // endColumn=3, 11 characters long, for endColumn=5.
    const ProcessResult as_github = oxle(with("github"), feeding(kSpacedRecipe));
    EXPECT_EQ(as_github.status, 1) << as_github.err;
    EXPECT_EQ(as_github.out, kNonAsciiGithub.substr(0, kNonAsciiGithub.find("endColumn=3")) + "endColumn=5" +
                                 kNonAsciiGithub.substr(kNonAsciiGithub.find("endColumn=3") + 11));

    const ProcessResult as_sarif = oxle(with("sarif"), feeding(kBom + kSpacedRecipe));
    EXPECT_EQ(as_sarif.status, 1) << as_sarif.err;
    const json log = sarif_of(as_sarif);
    EXPECT_EQ(sarif_findings(log), (std::vector<std::tuple<std::string, std::string, std::string>>{
                                       {"my%20dir/r%C3%A9%20%C3%BC.mk", "MK001",
                                        "Recipe must be indented with tab, not spaces"}}));
    EXPECT_TRUE(log["runs"][0]["results"][0].contains("fixes"));

    // No findings: an empty array, no annotation, a log without results; the default name.
    EXPECT_EQ(oxle({"check", "-", "--output-format", "json"}, feeding(kTabbedRecipe)).out, "[]\n");
    const ProcessResult quiet = oxle({"check", "-", "--output-format", "github"}, feeding(kTabbedRecipe));
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(sarif_of(oxle({"check", "-", "--output-format", "sarif"}, feeding(kTabbedRecipe)))["runs"][0]["results"],
              json::array());
}

// Fixing modes report only what remains: check --fix leaves MK004 and exits 1, while fmt, whether
// run on the tree or on the named files, exits 0 with an empty report. Each run gets a fresh tree
// because the Makefile is rewritten.
TEST_F(ReportFormatsBinary, WritingModesReportWhatIsLeft) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string json;
        std::string github;
        std::size_t sarif_results;
    };
    const std::vector<Case> cases = {
        {{"check", "--fix"}, 1, json_array({kColonsJson}), kColonsGithub, 1},
        {{"fmt"}, 0, "[]\n", "", 0},
        {{"fmt", "Makefile", "colons.mk"}, 0, "[]\n", "", 0},
    };
    for (const Case& c : cases) {
        for (const char* format : {"json", "github", "sarif"}) {
            SCOPED_TRACE(::testing::PrintToString(c.args) + " " + format);
            testing::ScratchDir dir;
            write_tree(dir);
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--output-format", format});
            const ProcessResult run = testing::run_oxle_in(dir.path(), args);
            EXPECT_EQ(run.status, c.status) << run.err;
            EXPECT_EQ(run.err, "");
            const std::string_view chosen = format;
            if (chosen == "json") {
                EXPECT_EQ(run.out, c.json);
            } else if (chosen == "github") {
                EXPECT_EQ(run.out, c.github);
            } else {
                EXPECT_EQ(sarif_of(run)["runs"][0]["results"].size(), c.sarif_results);
            }
            // Fixed and written back, the mark kept.
            EXPECT_EQ(read_text(dir / "Makefile"), kBom + kTabbedRecipe);
        }
    }
}

// Runs as an unprivileged user so that a read-only file really cannot be replaced, and skips when
// that cannot be arranged. a.mk is fixed, z.mk is not, the status is 2 with one summary line on
// stderr, and each format reports the write failure.
TEST_F(ReportFormatsBinary, AFileThatCannotBeWrittenIsReportedInEveryFormat) {
    const auto as_user = testing::unprivileged_start();
    if (!as_user) GTEST_SKIP() << as_user.error();
    const std::string failure = "File could not be written: Permission denied (os error 13)";
    for (const std::vector<std::string>& command : {std::vector<std::string>{"check", "--fix"}, {"fmt"}}) {
        for (const char* format : {"json", "github", "sarif"}) {
            SCOPED_TRACE(::testing::PrintToString(command) + " " + format);
            testing::ScratchDir dir;
            dir.write(".git/HEAD", "");
            dir.write("a.mk", kSpacedRecipe);
            dir.write("z.mk", kSpacedRecipe);
            // When the tests run as root, the tree is handed to the unprivileged id, so that user
            // can still rewrite a.mk.
            if (::geteuid() == 0) dir.give_to(testing::kUnprivilegedId, testing::kUnprivilegedId);
            // Makes z.mk read-only, the file the unprivileged run cannot replace.
            ASSERT_EQ(::chmod((dir / "z.mk").c_str(), 0444), 0);
            std::vector<std::string> args = command;
            args.insert(args.end(), {"--output-format", format});

            const ProcessResult run = testing::run_oxle_in_as(*as_user, dir.path(), args);

            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, "oxle failed: 1 file could not be written\n");
            EXPECT_EQ(read_text(dir / "a.mk"), kTabbedRecipe);
            EXPECT_EQ(read_text(dir / "z.mk"), kSpacedRecipe);
            if (std::string(format) == "json") {
                const json records = json::parse(run.out);
                ASSERT_EQ(records.size(), 2u) << run.out;
                // The write-error record comes first for z.mk, at 1:1 with an end column of 1, and
                // it is not fixable.
                EXPECT_EQ(records[0], json::parse(R"json({"file": "z.mk", "line": 1, "column": 1, "end_line": 1,
                    "end_column": 1, "rule": "write-error", "message": ")json" + failure +
                                                  R"json(", "severity": "error", "fixable": false})json"));
                // The finding stays, its fix placed in the file as it still is.
                EXPECT_EQ(records[1]["rule"], "MK001");
                // 5..9: no mark here, so the four spaces begin right after the 5 bytes of
                // "out:\n", in the file as it still is.
                EXPECT_EQ(records[1]["fix"]["range"], json({{"start", 5}, {"end", 9}}));
            } else if (std::string(format) == "github") {
                // The write-error annotation has no endColumn property, unlike the MK001 one that
                // follows it.
                EXPECT_EQ(run.out, "::error title=oxle (write-error),file=z.mk,line=1,endLine=1,col=1::" + failure +
                                       "\n::error title=oxle (MK001),file=z.mk,line=2,endLine=2,col=1,endColumn=5::"
                                       "Recipe must be indented with tab, not spaces\n");
            } else {
                const json log = sarif_of(run);
                const json& invocation = log["runs"][0]["invocations"][0];
                // In SARIF the failure is a tool notification that marks the run as unsuccessful,
                // not a result, so MK001 on z.mk is the only result.
                EXPECT_EQ(invocation["executionSuccessful"], false);
                ASSERT_EQ(invocation["toolExecutionNotifications"].size(), 1u);
                EXPECT_EQ(invocation["toolExecutionNotifications"][0]["message"]["text"], failure);
                EXPECT_EQ(sarif_findings(log), (std::vector<std::tuple<std::string, std::string, std::string>>{
                                                   {"z.mk", "MK001", "Recipe must be indented with tab, not spaces"}}));
            }
        }
    }
}

// Standard output fails in three ways: a broken pipe, a full device and a closed descriptor. Every
// command and format that writes anything must exit with status 2 and report the write error.
TEST_F(ReportFormatsBinary, AFailedWriteToStandardOutputIsStatusTwoInEveryFormat) {
    write_tree(dir_);
    struct Sink {
        StdoutMode mode;
        std::string path;
        std::string err;
    };
    const std::vector<Sink> sinks = {
        {StdoutMode::BrokenPipe, "", "oxle failed: Failed to write to standard output: Broken pipe (os error 32)\n"},
        {StdoutMode::File, "/dev/full",
         "oxle failed: Failed to write to standard output: No space left on device (os error 28)\n"},
        {StdoutMode::Closed, "", "oxle failed: Failed to write to standard output: Bad file descriptor (os error 9)\n"},
    };
    const std::vector<std::vector<std::string>> runs = {
        {"check"}, {"check", "clean.mk"}, {"check", "-"}, {"check", "--fix", "colons.mk"}, {"fmt", "clean.mk"},
    };
    for (const char* format : {"text", "json", "github", "sarif"}) {
        for (const std::vector<std::string>& command : runs) {
            // Without findings a GitHub report has nothing to write, so nothing can fail.
            const bool writes = std::string(format) != "github" || command.size() == 1 || command[1] == "-" ||
                                command[1] == "--fix";
            for (const Sink& sink : sinks) {
                SCOPED_TRACE(std::string(format) + " " + ::testing::PrintToString(command) + " " + sink.err);
                // Every run is fed the spaced recipe, but only the "-" command reads it, which is
                // why that run has a finding to write.
                ProcessOptions options = feeding(kSpacedRecipe);
                options.stdout_mode = sink.mode;
                options.stdout_path = sink.path;
                std::vector<std::string> args = command;
                args.insert(args.end(), {"--output-format", format});
                const ProcessResult run = oxle(args, options);
                EXPECT_EQ(run.status, writes ? 2 : 0);
                EXPECT_EQ(run.err, writes ? sink.err : "");
            }
        }
    }
}

// Hostile names in paths and in the messages that quote them: every report still holds exactly one
// record per finding, and each value comes back as it was.
TEST_F(ReportFormatsBinary, NamesFromUsersFilesStayInTheirPlace) {
    // A name mixing a carriage return, control bytes, quotes, a backslash, percent escapes and
    // workflow-command syntax; MK002 quotes it in every message.
    const std::string hostile_name = "x\r::y,%0A \"q\" 'q' \\\x01\x1b\x7f::error ::injected";
    const std::vector<std::string> valid_names = {
        "a\r\nb.mk",        "x\n::error file=evil.mk::injected.mk", "50%0A of %25.mk",  "c,d::e:f.mk",
        "q\"uote'\\back.mk", "ctl\x01\x1b\x7f.mk",                   " spaced .mk",
    };
    const std::string invalid_name = "bad\xff\xfe.mk";  // shown with one U+FFFD per invalid byte
    dir_.write(".git/HEAD", "");
    std::vector<std::string> args = {"check", "--output-format", "json"};
    for (const std::string& name : valid_names) {
        dir_.write(name, "define " + hostile_name + "\nv\nendef\n");
        args.push_back(name);
    }
    // The file that is not UTF-8 also has a bad byte right after the name, so its MK002 message
    // ends with one replacement.
    dir_.write(invalid_name, "define " + hostile_name + "\xff\nv\nendef\n");
    args.push_back(invalid_name);

    // The expected findings: MK002 quoting the name, and MK007 for the file that is not UTF-8.
    const std::string message = "Invalid variable name: '" + hostile_name + "'";
    std::vector<std::tuple<std::string, std::string, std::string>> expected;
    for (const std::string& name : valid_names) expected.emplace_back(name, "MK002", message);
    const std::string shown_invalid = "bad\xEF\xBF\xBD\xEF\xBF\xBD.mk";
    expected.emplace_back(shown_invalid, "MK002", "Invalid variable name: '" + hostile_name + "\xEF\xBF\xBD'");
    expected.emplace_back(shown_invalid, "MK007",
                          "File is not valid UTF-8; invalid bytes were replaced before linting and fixes are disabled");
    // Sorted, because the reported order is checked separately below against the JSON records.
    std::ranges::sort(expected);

    const ProcessResult as_json = oxle(args);
    EXPECT_EQ(as_json.status, 1) << as_json.err;
    const json records = json::parse(as_json.out);
    std::vector<std::tuple<std::string, std::string, std::string>> found;
    for (const json& record : records) found.emplace_back(record["file"], record["rule"], record["message"]);
    std::vector<std::tuple<std::string, std::string, std::string>> sorted_found = found;
    std::ranges::sort(sorted_found);
    // Exactly one record per finding, with each file name and message coming back byte for byte.
    EXPECT_EQ(sorted_found, expected);

    // GitHub: one command per record, in the same order, read back by the runner's rules.
    args[2] = "github";
    const ProcessResult as_github = oxle(args);
    // If a newline in a name or message escaped its command, it would show here as an extra line,
    // breaking the one-to-one count with the JSON records.
    const std::vector<std::string> lines = testing::runner_lines(as_github.out);
    ASSERT_EQ(lines.size(), records.size()) << as_github.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const json& record = records[i];
        const auto command = testing::parse_workflow_command(lines[i]);
        ASSERT_TRUE(command.has_value()) << lines[i];
        EXPECT_EQ(command->name, record["severity"] == "error" ? "error" : "warning");
        EXPECT_EQ(command->properties.at("file"), record["file"]);
        EXPECT_EQ(command->properties.at("title"), "oxle (" + record["rule"].get<std::string>() + ")");
        EXPECT_EQ(command->properties.at("line"), std::to_string(record["line"].get<int>()));
        EXPECT_EQ(command->properties.at("col"), std::to_string(record["column"].get<int>()));
        EXPECT_EQ(command->data, record["message"]);
    }

    // SARIF: one result per record, each file as its URI.
    args[2] = "sarif";
    const json log = sarif_of(oxle(args));
    std::vector<std::tuple<std::string, std::string, std::string>> as_uris;
    // The expected URIs are path_to_uri of each JSON file name in JSON order, so SARIF must keep
    // that order too.
    for (const auto& [file, rule, text] : found) as_uris.emplace_back(path_to_uri(file), rule, text);
    EXPECT_EQ(sarif_findings(log), as_uris);

    // The name standard input is linted under.
    const std::string stdin_name = "in\r\n::warning file=x::y,z%.mk";
    const ProcessResult from_stdin = oxle({"check", "-", "--stdin-filename", stdin_name, "--output-format", "github"},
                                          feeding("define " + hostile_name + "\nv\nendef\n"));
    const std::vector<std::string> stdin_lines = testing::runner_lines(from_stdin.out);
    ASSERT_EQ(stdin_lines.size(), 1u) << from_stdin.out;
    const auto command = testing::parse_workflow_command(stdin_lines[0]);
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->properties.at("file"), stdin_name);
    EXPECT_EQ(command->data, message);
}

}  // namespace
}  // namespace oxle::runner
