/*
 * Checks the workflow-command text that the GitHub runner reads from a job's output. github_report
 * turns FileResults into one "::level properties::message" line per finding or failure,
 * github_annotation formats one Diagnostic for a given display path, and two escape functions
 * encode message text and property values. The cases come from the report_cases builders. The
 * hostile-text test parses each produced line back as the runner would, to check that no user text
 * ends a command or starts a new one.
 */
#include "runner/github_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/report_cases.h"
#include "support/scratch_dir.h"
#include "support/workflow_command.h"

namespace oxle::runner {
namespace {

using namespace report_cases;
using testing::parse_workflow_command;
using testing::runner_lines;
using testing::WorkflowCommand;

struct DocumentCase {
    std::string name;
    std::vector<FileResult> results;
    std::string expected;
};

TEST(GithubReport, ExactDocuments) {
    // Shared by three cases: the byte-order mark case yields the same line, and the write-error
    // case puts it after its own line.
    const std::string fix_line =
        "::error title=oxle (MK001),file=Makefile,line=2,endLine=2,col=1,endColumn=5::Recipe must be indented with "
        "tab, not spaces\n";
    const std::vector<DocumentCase> cases = {
        {"no results", {}, ""},
        {"a file without findings", clean_file(), ""},
        {"a finding with a fix", finding_with_fix(), fix_line},
        {"a finding without a fix or an end", finding_without_fix(),
         "::warning title=oxle (MK101),file=src/Makefile,line=3,endLine=3,col=7::Line is too long\n"},
        {"a byte-order mark changes nothing", file_with_byte_order_mark(), fix_line},
        {"a path with spaces and non-ASCII characters", path_with_spaces_and_non_ascii(),
         "::error title=oxle (MK001),file=my dir/ré ü.mk,line=3,endLine=3,col=1,endColumn=3::Recipe must be indented "
         "with tab, not spaces\n"},
        {"a file that could not be written: its failure first, then its findings", file_not_written(),
         "::error title=oxle (write-error),file=Makefile,line=1,endLine=1,col=1::File could not be written: "
         "Permission denied (os error 13)\n" +
             fix_line},
        {"a file that could not be analysed", file_not_analysed(),
         "::error title=oxle (internal-error),file=Makefile,line=1,endLine=1,col=1::Oxle could not analyze this file: "
         "internal error: broken\n"},
    };
    for (const DocumentCase& c : cases) {
        EXPECT_EQ(github_report(c.results), c.expected) << c.name;
    }
}

TEST(GithubReport, LevelsAndEnds) {
    struct Case {
        std::string name;
        lint::Diagnostic diagnostic;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"info is a notice", finding({.severity = lint::Severity::Info}),
         "::notice title=oxle (MK101),file=f.mk,line=3,endLine=3,col=7::Line is too long\n"},
        {"an end on the same line", finding({.end_line = 3, .end_column = 9}),
         "::warning title=oxle (MK101),file=f.mk,line=3,endLine=3,col=7,endColumn=9::Line is too long\n"},
        {"an end column without an end line", finding({.end_column = 9}),
         "::warning title=oxle (MK101),file=f.mk,line=3,endLine=3,col=7,endColumn=9::Line is too long\n"},
        {"a finding that spans lines gets no end column", finding({.end_line = 5, .end_column = 2}),
         "::warning title=oxle (MK101),file=f.mk,line=3,endLine=5,col=7::Line is too long\n"},
        {"an end line without an end column", finding({.end_line = 4}),
         "::warning title=oxle (MK101),file=f.mk,line=3,endLine=4,col=7::Line is too long\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(github_annotation("f.mk", c.diagnostic), c.expected) << c.name;
}

struct EscapeCase {
    std::string text;
    std::string as_data;
    std::string as_property;
};

TEST(GithubReport, EscapingOfDataAndProperties) {
    // Data escapes %, CR and LF; properties also escape ':' and ','. Each % becomes %25, so a
    // literal "%0A" comes out as "%250A" and cannot decode to a newline. '=' is left alone, and
    // quotes, backslashes, control bytes and non-ASCII text pass through unchanged.
    const std::vector<EscapeCase> cases = {
        {"50% of\nlines", "50%25 of%0Alines", "50%25 of%0Alines"},
        {"a\r\nb", "a%0D%0Ab", "a%0D%0Ab"},
        {"a:b,c", "a:b,c", "a%3Ab%2Cc"},
        {"::error ::x", "::error ::x", "%3A%3Aerror %3A%3Ax"},
        {"%0A%25", "%250A%2525", "%250A%2525"},
        {"title=x,file=y", "title=x,file=y", "title=x%2Cfile=y"},
        {"\"q\" 'q' \\ \x01\x1b[31m\x7f \xEF\xBF\xBD é", "\"q\" 'q' \\ \x01\x1b[31m\x7f \xEF\xBF\xBD é",
         "\"q\" 'q' \\ \x01\x1b[31m\x7f \xEF\xBF\xBD é"},
        {"", "", ""},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(escape_workflow_data(c.text), c.as_data) << c.text;
        EXPECT_EQ(escape_workflow_property(c.text), c.as_property) << c.text;
    }
}

// Hostile file names and messages: each annotation stays one line that the runner reads back as
// one command with the same level, file, position and message.
TEST(GithubReport, UsersTextNeverEndsACommandOrStartsOne) {
    const std::vector<std::string> hostile = {
        "a\r\nb",
        "x\n::error file=evil.mk::injected",
        "x\r::warning::injected",
        "50%0A of lines %25",
        "a:b,c::d",
        "title=x,file=y,line=9",
        "\"quoted\" 'quoted' back\\slash",
        "\x01\x02\x1b[31m\x7f\t",
        "r\xC3\xA9 \xEF\xBF\xBD.mk",
        " leading and trailing ",
        "::",
        "%",
    };
    std::vector<FileResult> results;
    for (const std::string& text : hostile) {
        results.push_back(result(text, "", {finding({.message = "Variable '" + text + "' is odd",
                                                     .end_line = 3,
                                                     .end_column = 8,
                                                     .severity = lint::Severity::Error})}));
    }
    const std::string report = github_report(results);
    // runner_lines splits the report into the lines the runner would read, so exactly one line per
    // hostile string means no text added or joined a line.
    const std::vector<std::string> lines = runner_lines(report);
    ASSERT_EQ(lines.size(), hostile.size()) << report;
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(hostile[i]);
        const std::optional<WorkflowCommand> command = parse_workflow_command(lines[i]);
        ASSERT_TRUE(command.has_value()) << lines[i];
        // Parsing the escaped line must give back the raw text, in both the file property and the
        // message.
        const WorkflowCommand expected{"error",
                                       {{"title", "oxle (MK101)"},
                                        {"file", hostile[i]},
                                        {"line", "3"},
                                        {"endLine", "3"},
                                        {"col", "7"},
                                        {"endColumn", "8"}},
                                       "Variable '" + hostile[i] + "' is odd"};
        EXPECT_EQ(*command, expected);
    }
}

TEST(GithubReport, FindingsInOtherProjectFilesUseTheirDisplayPath) {
    testing::ScratchDir dir;
    testing::CurrentDirGuard in(dir.path());
    dir.write("inc/a,b.mk", kSpacedRecipe);
    lint::Diagnostic elsewhere = spaced_recipe_finding();
    // The finding's path is absolute and points into an included file, yet file= shows it relative
    // to the current directory, with the comma escaped as %2C.
    elsewhere.path = dir / "inc/a,b.mk";
    const std::vector<FileResult> results = {result("Makefile", "include inc/a,b.mk\n", {elsewhere})};
    EXPECT_EQ(github_report(results),
              "::error title=oxle (MK001),file=inc/a%2Cb.mk,line=2,endLine=2,col=1,endColumn=5::Recipe must be "
              "indented with tab, not spaces\n");
}

}  // namespace
}  // namespace oxle::runner
