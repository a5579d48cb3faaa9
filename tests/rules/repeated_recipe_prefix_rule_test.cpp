#include "rules/repeated_recipe_prefix_rule.h"

#include <gtest/gtest.h>

#include "lint/fix_apply.h"
#include "rules/project_rules_support.h"
#include "rules/rule_set.h"

namespace oxle::rules {
namespace {

using oxle::testing::check_text;
using oxle::testing::ProjectFiles;
using oxle::testing::ScratchProject;

constexpr std::string_view kMessage = "Repeated recipe command prefix has no additional effect";

// A finding whose fix replaces columns [column, end) of its line with `flags`.
lint::Diagnostic repeated(std::uint64_t line, std::uint64_t column, std::uint64_t end, std::string flags) {
    lint::Diagnostic d = finding_at("MK218", std::string(kMessage), line, column, lint::Severity::Warning);
    d.fix = lint::Fix{"Keep each recipe command prefix once", {{line, column, line, end, std::move(flags)}},
                      lint::Applicability::Safe};
    d.fixable = true;
    return d;
}

TEST(RepeatedRecipePrefixRule, PrefixRunIsTheLeadingCharacters) {
    EXPECT_EQ(scan_command_prefix_run("\t\u00e9@@x", 4), "\t\u00e9@@");
    EXPECT_EQ(scan_command_prefix_run("\t@", 9), "\t@");
    EXPECT_EQ(scan_command_prefix_run("abc", 0), "");
}

TEST(RepeatedRecipePrefixRule, FileFindingsAndFixedText) {
    struct Case {
        std::string text;
        std::vector<lint::Diagnostic> findings;
        std::string fixed;  // empty: the text unchanged
    };
    const std::vector<Case> cases = {
        {"out:\n\t@@echo hi\n", {repeated(2, 2, 4, "@")}, "out:\n\t@echo hi\n"},
        {"out:\n\t-@-rm -f x\n", {repeated(2, 2, 5, "-@")}, "out:\n\t-@rm -f x\n"},
        {"out:\n\t@@@-@+-echo\n", {repeated(2, 2, 9, "@-+")}, "out:\n\t@-+echo\n"},
        {"out:\n\t@-+echo\n\techo @@\n\t@ @echo\n", {}, ""},
        // The command starts after the flags, blanks and all; a blank between flags ends the run.
        {"out:\n\t@@ echo\n", {repeated(2, 2, 4, "@")}, "out:\n\t@ echo\n"},
        // The recipe prefix as written stays out of the run, also when it is one of the flags.
        {"out:\n\t @@echo\n", {repeated(2, 3, 5, "@")}, "out:\n\t @echo\n"},
        {".RECIPEPREFIX = +\nout:\n+@@echo hi\n", {repeated(3, 2, 4, "@")}, ".RECIPEPREFIX = +\nout:\n+@echo hi\n"},
        // Inline recipes keep their whole leading text; columns count characters.
        {"out: ; @@echo\n", {repeated(1, 8, 10, "@")}, "out: ; @echo\n"},
        {"\u00e9: ; --x\n", {repeated(1, 6, 8, "-")}, "\u00e9: ; -x\n"},
        // A continued command is reported on its first line; CRLF lines alike.
        {"out:\n\t@@echo a \\\n\tb\n", {repeated(2, 2, 4, "@")}, "out:\n\t@echo a \\\n\tb\n"},
        {"out:\r\n\t++x\r\n", {repeated(2, 2, 4, "+")}, "out:\r\n\t+x\r\n"},
        // Statically active branches only.
        {"ifeq (a,a)\nout:\n\t@@x\nendif\n", {repeated(3, 2, 4, "@")}, "ifeq (a,a)\nout:\n\t@x\nendif\n"},
        {"ifeq ($(A),1)\nout:\n\t@@x\nendif\n", {}, ""},
        {"ifeq (a,b)\nout:\n\t@@x\nendif\n", {}, ""},
        // Files whose recipe text Make might read otherwise.
        {"# .ONESHELL\nout:\n\t@@x\n", {}, ""},
        {"-include x.mk\nout:\n\t@@x\n", {}, ""},
        {"X = $(eval Y = 1)\nout:\n\t@@x\n", {}, ""},
        {"$(foreach t,a,$(eval $(t): ; @@x))\nout:\n\t@@x\n", {}, ""},
        {"$(T):\n\t@@x\n", {}, ""},
        {"out:\n\t@@x\nifeq (a,b)\n", {}, ""},
        // A recipe prefix that may or may not have changed.
        {"ifdef X\n.RECIPEPREFIX = >\nendif\nout:\n\t@@x\n", {}, ""},
    };
    auto rule = make_rule("MK218", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<lint::Diagnostic> got = check_text(*rule, c.text);
        EXPECT_EQ(got, c.findings);
        EXPECT_EQ(lint::apply_fixes(c.text, got).text, c.fixed.empty() ? c.text : c.fixed);
    }
}

TEST(RepeatedRecipePrefixRule, ProjectFindingsCarryTheirFilePath) {
    struct Case {
        std::string entry;
        ProjectFiles files;
        std::vector<std::pair<std::string, lint::Diagnostic>> findings;  // file name, finding
    };
    const std::vector<Case> cases = {
        // The evaluation decides the branch the parser leaves open.
        {"A = 1\nifeq ($(A),1)\nout:\n\t@@x\nendif\n", {}, {{"Makefile", repeated(4, 2, 4, "@")}}},
        {"ifeq ($(A),1)\nout:\n\t@@x\nendif\n", {}, {}},
        {"include a.mk\nout:\n\t--x\n",
         {{"a.mk", "lib:\n\t++y\n"}},
         {{"Makefile", repeated(3, 2, 4, "-")}, {"a.mk", repeated(2, 2, 4, "+")}}},
        // A mention of .ONESHELL outside a target does not matter here; the target does.
        {"# .ONESHELL\nout:\n\t@@x\n", {}, {{"Makefile", repeated(3, 2, 4, "@")}}},
        {"include a.mk\nout:\n\t@@x\n", {{"a.mk", ".ONESHELL:\n"}}, {}},
        // Projects whose graph the evaluation did not see whole.
        {"include missing.mk\nout:\n\t@@x\n", {}, {}},
        {"$(eval X = 1)\nout:\n\t@@x\n", {}, {}},
        {"out:\n\t@@x\nifeq (a,b)\n", {}, {}},
    };
    auto rule = make_rule("MK218", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ScratchProject scratch;
        const project::Project project = scratch.build(c.entry, c.files);
        std::vector<lint::Diagnostic> want;
        for (auto [name, finding] : c.findings) {
            finding.path = scratch.dir / name;
            want.push_back(std::move(finding));
        }
        EXPECT_EQ(rule->check_project(project), want);
    }
}

}  // namespace
}  // namespace oxle::rules
