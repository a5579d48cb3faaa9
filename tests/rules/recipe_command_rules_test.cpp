/*
 * Tests two recipe rules. MK203 reports a command word that runs make directly and offers an
 * unsafe fix replacing each such word with $(MAKE). MK212 reports a recipe line whose last command
 * is cd when another line of the same rule follows. Helpers build the expected diagnostics and
 * check_text runs a rule over one text. The last test builds a project with an include to check
 * file paths and .ONESHELL.
 */
#include "rules/recipe_command_rules.h"

#include <gtest/gtest.h>

#include "lint/fix_apply.h"
#include "project/project.h"
#include "rules/rule_set.h"
#include "rules/rule_support.h"
#include "rules/syntax_rules_support.h"
#include "support/scratch_dir.h"

namespace oxle::rules {
namespace {

using testing::check_text;

constexpr std::string_view kMakeMessage = "Use $(MAKE) instead of invoking make directly";
constexpr std::string_view kMakeFix = "Replace direct Make invocation with $(MAKE)";
constexpr std::string_view kCdMessage = "The directory this line changes to is gone when the next line runs";

// A 1-based, end-exclusive character column range on one line: "make" after a tab is {2, 6}.
struct Span {
    std::uint64_t start;
    std::uint64_t end;
};

// An MK203 finding on one line spanning the first hit; `edits` empty means no fix.
lint::Diagnostic direct_make(std::uint64_t line, Span first, const std::vector<Span>& edits) {
    // The finding spans only the first hit, from first.start to first.end on the same line.
    lint::Diagnostic d = finding_at("MK203", std::string(kMakeMessage), line, first.start, lint::Severity::Warning);
    d.end_line = line;
    d.end_column = first.end;
    if (!edits.empty()) {
        // Each edit replaces one span with "$(MAKE)", and the fix is marked Unsafe.
        lint::Fix fix{std::string(kMakeFix), {}, lint::Applicability::Unsafe};
        for (const Span& edit : edits) fix.edits.push_back({line, edit.start, line, edit.end, "$(MAKE)"});
        d.fix = fix;
        d.fixable = true;
    }
    return d;
}

lint::Diagnostic lost_cd(std::uint64_t line, std::uint64_t column) {
    return finding_at("MK212", std::string(kCdMessage), line, column, lint::Severity::Warning);
}

// Words after env, sudo, if, a shell assignment or "@-" are still commands, but after echo, nice
// or "env -i" they are not. A quoted "make" is replaced along with its quotes (span {2, 8}), and
// columns count characters, so "é" adds one.
TEST(RecursiveMakeRule, FindingsAndFixedText) {
    struct Case {
        std::string text;
        std::vector<lint::Diagnostic> findings;
        std::string fixed;
    };
    const std::vector<Case> cases = {
        {"all:\n\tmake -C sub\n", {direct_make(2, {2, 6}, {{2, 6}})}, "all:\n\t$(MAKE) -C sub\n"},
        {"all:\n\tcd sub && make\n", {direct_make(2, {12, 16}, {{12, 16}})}, "all:\n\tcd sub && $(MAKE)\n"},
        {"all:\n\tFOO=1 make\n", {direct_make(2, {8, 12}, {{8, 12}})}, "all:\n\tFOO=1 $(MAKE)\n"},
        {"all:\n\tenv make\n", {direct_make(2, {6, 10}, {{6, 10}})}, "all:\n\tenv $(MAKE)\n"},
        {"all:\n\tsudo make install\n", {direct_make(2, {7, 11}, {{7, 11}})}, "all:\n\tsudo $(MAKE) install\n"},
        {"all:\n\t/usr/bin/make\n", {direct_make(2, {2, 15}, {{2, 15}})}, "all:\n\t$(MAKE)\n"},
        {"all:\n\tgmake.exe all\n", {direct_make(2, {2, 11}, {{2, 11}})}, "all:\n\t$(MAKE) all\n"},
        {"all:\n\tif make; then :; fi\n", {direct_make(2, {5, 9}, {{5, 9}})}, "all:\n\tif $(MAKE); then :; fi\n"},
        // Every hit of the line is fixed; the finding spans the first.
        {"all:\n\tmake a; make b\n", {direct_make(2, {2, 6}, {{2, 6}, {10, 14}})}, "all:\n\t$(MAKE) a; $(MAKE) b\n"},
        // Columns count characters; flags, inline recipes and quotes are placed exactly.
        {"all:\n\techo \u00e9; make\n", {direct_make(2, {10, 14}, {{10, 14}})}, "all:\n\techo \u00e9; $(MAKE)\n"},
        {"all:\n\t@-make x\n", {direct_make(2, {4, 8}, {{4, 8}})}, "all:\n\t@-$(MAKE) x\n"},
        {"x: ; make y\n", {direct_make(1, {6, 10}, {{6, 10}})}, "x: ; $(MAKE) y\n"},
        {"all:\n\t\"make\" x\n", {direct_make(2, {2, 8}, {{2, 8}})}, "all:\n\t$(MAKE) x\n"},
        // Rules of every branch are read.
        {"ifeq (a,b)\nall:\n\tmake\nendif\n", {direct_make(3, {2, 6}, {{2, 6}})},
         "ifeq (a,b)\nall:\n\t$(MAKE)\nendif\n"},
        // A command continued over physical lines is reported where the word is, without fix.
        {"all:\n\techo a; \\\n\tmake b\n", {direct_make(3, {2, 6}, {})}, "all:\n\techo a; \\\n\tmake b\n"},
        {"all:\n\tma\\\nke\n", {direct_make(2, {2, 8}, {})}, "all:\n\tma\\\nke\n"},
        // Not a direct call of make.
        {"all:\n\t$(MAKE) -C sub\n\t${MAKE}\n\techo make\n\tnice make\n\tenv -i make\n\tmakefoo\n\tmake/\n", {},
         "all:\n\t$(MAKE) -C sub\n\t${MAKE}\n\techo make\n\tnice make\n\tenv -i make\n\tmakefoo\n\tmake/\n"},
        {"all:\n\t# make\n\tMake x\n\techo 'make'\n", {}, "all:\n\t# make\n\tMake x\n\techo 'make'\n"},
    };
    auto rule = make_rule("MK203", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Rows whose findings carry no fix expect the text unchanged after apply_fixes.
        const std::vector<lint::Diagnostic> got = check_text(*rule, c.text);
        EXPECT_EQ(got, c.findings);
        EXPECT_EQ(lint::apply_fixes(c.text, got).text, c.fixed);
    }
}

TEST(RecursiveMakeRule, CommandWordTests) {
    // A make command is a base name of make or gmake, optionally with .exe, after '/' or '\'
    // directories; matching is case-sensitive.
    for (std::string_view word : {"make", "gmake", "make.exe", "gmake.exe", "/usr/bin/make", "C:\\bin\\gmake.exe"}) {
        EXPECT_TRUE(is_make_command(word)) << word;
    }
    for (std::string_view word : {"Make", "make/", "xmake", "make.sh", "", "$(MAKE)"}) {
        EXPECT_FALSE(is_make_command(word)) << word;
    }
    // A shell assignment needs a name starting with a letter or underscore, holding only letters,
    // digits and underscores, followed by '='.
    for (std::string_view word : {"A=1", "_x=", "a_B9=x=y"}) EXPECT_TRUE(is_shell_assignment(word)) << word;
    for (std::string_view word : {"=1", "1A=2", "A-B=1", "A", "$(X)=1"}) EXPECT_FALSE(is_shell_assignment(word)) << word;
}

// Columns point at the cd word, after "@", "-" or a shell assignment. cd followed by && or ';' on
// the same line, inside parentheses, or after env is not the last command.
TEST(LostDirectoryChangeRule, FileFindings) {
    struct Case {
        std::string recipe;  // the recipe lines of one rule, each after a tab
        std::vector<lint::Diagnostic> findings;
    };
    const std::vector<Case> cases = {
        {"\tcd build\n\tcmake ..\n", {lost_cd(2, 2)}},
        // The last line of a rule never loses anything.
        {"\tcmake ..\n\tcd build\n", {}},
        {"\tcd build && cmake ..\n\tls\n", {}},
        {"\tcd build; make\n\tls\n", {}},
        {"\t(cd build)\n\tls\n", {}},
        {"\tmake; cd build\n\tls\n", {lost_cd(2, 8)}},
        {"\tcd build # enter\n\tls\n", {lost_cd(2, 2)}},
        {"\tcd a # then; make\n\tls\n", {lost_cd(2, 2)}},
        {"\tA=1 cd build\n\tls\n", {lost_cd(2, 6)}},
        {"\t\"cd\" build\n\tls\n", {lost_cd(2, 2)}},
        {"\tenv cd build\n\tls\n", {}},
        // A '#' inside quotes or inside a word starts no comment.
        {"\techo '#'; cd x\n\tls\n", {lost_cd(2, 12)}},
        {"\techo a#b; cd x\n\tls\n", {lost_cd(2, 12)}},
        {"\techo a#b; cd x # c; ls\n\tls\n", {lost_cd(2, 12)}},
        {"\techo \"# x\"; cd y\n\tls\n", {lost_cd(2, 14)}},
        {"\t@cd a\n\t-cd b\n\tls\n", {lost_cd(2, 3), lost_cd(3, 3)}},
        // Positions of a word on a continuation line.
        {"\techo \\\n\t  && cd x\n\tls\n", {lost_cd(3, 7)}},
    };
    auto rule = make_rule("MK212", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipe);
        EXPECT_EQ(check_text(*rule, "all:\n" + c.recipe), c.findings);
    }
    // Each rule on its own: the last line of one rule does not look at the next rule.
    EXPECT_EQ(check_text(*rule, "a:\n\tcd x\nb:\n\tls\n"), std::vector<lint::Diagnostic>{});
    // Under .ONESHELL all lines share one shell, so a cd is not lost.
    EXPECT_EQ(check_text(*rule, ".ONESHELL:\nall:\n\tcd build\n\tcmake ..\n"), std::vector<lint::Diagnostic>{});
}

TEST(LostDirectoryChangeRule, LastCommandIsCd) {
    // offset is the 0-based position where the last command starts: in "x; cd y", cd begins at 3.
    EXPECT_EQ(last_command_is_cd("x; cd y").offset, 3u);
    EXPECT_TRUE(last_command_is_cd("x; cd y").is_cd);
    EXPECT_FALSE(last_command_is_cd("cd y; x").is_cd);
    EXPECT_FALSE(last_command_is_cd("").is_cd);
    EXPECT_FALSE(last_command_is_cd("A=1").is_cd);
}

// Findings carry the path of the file they occur in, and a .ONESHELL before or after the include,
// in either file, silences every finding.
TEST(LostDirectoryChangeRule, ProjectFindingsCarryTheirFilesAndOneShellSilencesAll) {
    struct Case {
        std::string entry;
        std::string included;  // written as inc.mk
        std::vector<std::pair<std::uint64_t, std::string>> findings;  // line, file name
    };
    const std::vector<Case> cases = {
        {"include inc.mk\nall:\n\tcd a\n\tls\n", "x:\n\tcd b\n\tls\n", {{3, "Makefile"}, {2, "inc.mk"}}},
        {"include inc.mk\nall:\n\tcd a\n\tls\n", ".ONESHELL:\n", {}},
        {".ONESHELL:\ninclude inc.mk\n", "x:\n\tcd b\n\tls\n", {}},
    };
    auto rule = make_rule("MK212", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry + "---\n" + c.included);
        oxle::testing::ScratchDir dir;
        dir.write("inc.mk", c.included);
        // Only inc.mk is written to disk; the entry text is passed in directly.
        auto project = project::build_project_from_source(dir / "Makefile", c.entry, project::ProjectOptions{});
        ASSERT_TRUE(project);
        std::vector<lint::Diagnostic> want;
        for (const auto& [line, file] : c.findings) {
            // Every cd here sits right after the tab, hence column 2.
            lint::Diagnostic d = lost_cd(line, 2);
            d.path = dir / file;
            want.push_back(d);
        }
        EXPECT_EQ(rule->check_project(*project), want);
    }
}

}  // namespace
}  // namespace oxle::rules
