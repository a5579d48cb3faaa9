// `rule` and `explain` through the built binary: exact layouts, filters, lookups and errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run_process.h"
#include "lint/rule_registry.h"
#include "support/scratch_dir.h"

namespace {

using oxle::testing::ProcessResult;
using oxle::testing::run_oxle;

// Splits on '\n' and keeps no empty entry after a final newline, so "a\nb\n" gives {"a", "b"}.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Takes the long description from the rule registry, so the expected output follows the registry
// text instead of copying it.
std::string description(std::string_view code) { return std::string(oxle::lint::rule_info(code).description); }

TEST(RuleCommand, TableLayoutAndFilters) {
    ProcessResult all = run_oxle({"rule"});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.err, "");
    // Each row is code, enabled column, fix column and title, split into columns by runs of
    // spaces.
    std::vector<std::string> lines = lines_of(all.out);
    // One row per rule; the loop below checks that the rows come in the order of RULE_CODES.
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[0], "MK001  default  fix         Recipe must use tab indentation");
    // An empty fix column is padded to its full width: 2 separator spaces, 10 for the column
    // ("unsafe fix" is 10 long) and 2 more. That gives 14 spaces, as in the MK001 row, where "fix"
    // plus 7 spaces plus 2 spaces fills the same gap.
    EXPECT_EQ(lines[1], "MK002  default" + std::string(2 + 10 + 2, ' ') + "Invalid variable syntax");
    // "opt-in" is one letter shorter than "default", so it gets 1 extra space: 15 spaces in all
    // before the title.
    EXPECT_EQ(lines[8], "MK102  opt-in               Variable naming convention");
    EXPECT_EQ(lines[13], "MK201  default  unsafe fix  Conventional command targets should be .PHONY");
    EXPECT_EQ(lines[31], "MK301  opt-in               Construct is outside the selected POSIX Make edition");
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(0, 5), oxle::lint::RULE_CODES[i]);

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> codes;
    };
    // MK301 is listed with the MK2xx rules, so a category is not the same as a code prefix.
    const std::vector<std::string> best_practices = {"MK201", "MK202", "MK203", "MK204", "MK205", "MK206", "MK207",
                                                     "MK208", "MK209", "MK210", "MK211", "MK212", "MK213", "MK214",
                                                     "MK215", "MK216", "MK217", "MK218", "MK301"};
    // Category names match whatever their letter case, with '_' or '-', singular or plural. -f
    // keeps only fixable rules, and together with --category it keeps rules that pass both.
    const Case cases[] = {
        {{"rule", "--fixable", "--category", "syntax"}, {"MK001"}},
        {{"rule", "-f"}, {"MK001", "MK101", "MK105", "MK106", "MK201", "MK203", "MK211", "MK218"}},
        {{"rule", "--category", "STYLE"}, {"MK101", "MK102", "MK103", "MK104", "MK105", "MK106"}},
        {{"rule", "--category", "Best_Practice"}, best_practices},
        {{"rule", "--category", "BEST_PRACTICES"}, best_practices},
        {{"rule", "--category", "best-practices"}, best_practices},
        {{"rule", "-f", "--category", "best-practice"}, {"MK201", "MK203", "MK211", "MK218"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ProcessResult run = run_oxle(c.args);
        EXPECT_EQ(run.status, 0);
        std::string expected;
        // Expected output is built by filtering the unfiltered table, so a filtered run must print
        // the same rows, with the same padding and in table order.
        for (const std::string& line : lines) {
            for (const std::string& code : c.codes) {
                if (line.starts_with(code)) expected += line + "\n";
            }
        }
        EXPECT_EQ(run.out, expected);
    }
}

// --list-categories wins even over an unknown rule code or an unknown category name; it always
// prints the three names in this fixed order with no error.
TEST(RuleCommand, CategoriesWinOverEverythingElse) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"rule", "--list-categories"}, {"rule", "--list-categories", "MK999"},
          {"rule", "--list-categories", "--category", "lint", "-f"}}) {
        ProcessResult run = run_oxle(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "syntax\nstyle\nbest-practices\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(RuleCommand, ExplanationsOfOneRule) {
    // Layout is a header line, one field per line, then the configuration defaults indented by two
    // spaces, the documentation link, a blank line and the description.
    const std::string mk101 =
        "MK101 - Line exceeds maximum length\n"
        "Category: style\n"
        "Default: enabled\n"
        "Fixable: yes (safe fix)\n"
        "Scope: file\n"
        "Commands: check, fmt\n"
        "Configuration defaults:\n"
        "  ignore-comments = true\n"
        "  ignore-recipes = true\n"
        "  line-length = 120\n"
        "Documentation: https://oxle.dev/rules/mk101.md\n"
        "\n" + description("MK101") + "\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Code lookup ignores letter case, and `explain` prints exactly what `rule CODE` prints. With
    // a code given, -f and --category are ignored, even an unknown category. Rules without
    // configuration leave out the whole "Configuration defaults:" block.
    const Case cases[] = {
        {{"rule", "MK101"}, mk101},
        {{"rule", "mk101"}, mk101},
        {{"rule", "Mk101", "-f", "--category", "syntax"}, mk101},
        {{"explain", "mk101"}, mk101},
        // The formatting-free MK007 still runs in fmt, which reads files the same way.
        {{"explain", "MK007"},
         "MK007 - Path could not be read\nCategory: syntax\nDefault: enabled\nFixable: no\nScope: file\n"
         "Commands: check, fmt\nDocumentation: https://oxle.dev/rules/mk007.md\n\n" + description("MK007") + "\n"},
        {{"rule", "MK004"},
         "MK004 - Target mixes single- and double-colon rules\nCategory: syntax\nDefault: enabled\nFixable: no\n"
         "Scope: project\nCommands: check\nDocumentation: https://oxle.dev/rules/mk004.md\n\n" + description("MK004") +
             "\n"},
        {{"rule", "MK201", "--category", "nonsense"},
         "MK201 - Conventional command targets should be .PHONY\nCategory: best-practices\nDefault: enabled\n"
         "Fixable: yes (unsafe fix)\nScope: project\nCommands: check\nConfiguration defaults:\n"
         "  command-targets = []\n  placement = auto\nDocumentation: https://oxle.dev/rules/mk201.md\n\n" +
             description("MK201") + "\n"},
        {{"explain", "MK215"},
         "MK215 - Required project target is missing or not phony\nCategory: best-practices\nDefault: disabled\n"
         "Fixable: no\nScope: project\nCommands: check\nConfiguration defaults:\n"
         "  required = [\"all\", \"clean\", \"test\"]\nDocumentation: https://oxle.dev/rules/mk215.md\n\n" +
             description("MK215") + "\n"},
        {{"explain", "MK102"},
         "MK102 - Variable naming convention\nCategory: style\nDefault: disabled\nFixable: no\nScope: file\n"
         "Commands: check\nConfiguration defaults:\n  style = upper-case\n"
         "Documentation: https://oxle.dev/rules/mk102.md\n\n" + description("MK102") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ProcessResult run = run_oxle(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

// Every failure exits with status 2, writes nothing to standard output, and prints one "oxle
// failed:" line to standard error.
TEST(RuleCommand, UnknownRulesAndCategoriesPrintNothingButTheError) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The code is not trimmed: "MK001 " with its trailing space is unknown. "MK1O1" has the letter
    // O where a zero would be, and the empty string is unknown too.
    const Case cases[] = {
        {{"rule", "MK1O1"}, "oxle failed: Unknown rule: MK1O1\n"},
        {{"explain", "mk999"}, "oxle failed: Unknown rule: mk999\n"},
        {{"explain", ""}, "oxle failed: Unknown rule: \n"},
        {{"explain", "MK001 "}, "oxle failed: Unknown rule: MK001 \n"},
        {{"rule", "--category", "lint"}, "oxle failed: Unknown rule category: lint\n"},
        {{"rule", "-f", "--category", ""}, "oxle failed: Unknown rule category: \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ProcessResult run = run_oxle(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
}

// What is shown is the built-in defaults, whatever configuration lies around.
TEST(RuleCommand, ConfigurationIsNeverRead) {
    // The local .oxle.toml enables MK102, sets a style and ends with a line that is not valid
    // TOML. --config names a file that does not exist. Status 0 and the unchanged "Default:
    // disabled" show that neither file was opened.
    oxle::testing::ScratchDir dir;
    dir.write(".oxle.toml", "[MK102]\nenabled = true\nstyle = \"lower\"\nbroken = \n");
    ProcessResult local = oxle::testing::run_oxle_in(dir.path(), {"--config", "missing.toml", "rule", "MK102"});
    EXPECT_EQ(local.status, 0) << local.err;
    EXPECT_EQ(local.out, run_oxle({"rule", "MK102"}).out);
    EXPECT_NE(local.out.find("Default: disabled\n"), std::string::npos);
}

}  // namespace
