/*
 * Tests three project-scope rules about targets. MK214 reports a global .IGNORE, MK215 reports
 * required targets that are undeclared or not .PHONY, and MK209 reports concrete targets that no
 * configured entry target reaches. expect_cases builds a scratch project from an entry Makefile
 * plus extra files and turns each Expected row into a diagnostic located in that scratch
 * directory. It compares the whole list with check_project, and also requires the per-file check
 * on the entry file alone to find nothing. The last test builds the rules through the
 * configuration loader and rule factory instead of make_rule, to show that configured options
 * reach them.
 */
#include "rules/target_presence_rules.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/loader.h"
#include "config/rule_factory.h"
#include "rules/project_rules_support.h"
#include "rules/rule_set.h"

namespace oxle::rules {
namespace {

using lint::Severity;
using oxle::testing::ProjectFiles;
using oxle::testing::ScratchProject;

struct Expected {
    // Column defaults to 1 and file to the entry "Makefile", so most rows give only a message and
    // a line.
    Expected(std::string text, std::uint64_t at_line, std::uint64_t at_column = 1, std::string in_file = "Makefile")
        : message(std::move(text)), line(at_line), column(at_column), file(std::move(in_file)) {}

    std::string message;
    std::uint64_t line;
    std::uint64_t column;
    std::string file;
};

struct Case {
    std::string entry;
    // Extra files written beside the entry, each as a name and its text; include lines in the
    // entry refer to them by name.
    ProjectFiles files;
    std::vector<Expected> findings;
};

// Severity is passed in because MK214 and MK215 report Warnings while MK209 reports Info. The
// vectors are compared whole, so the expected rows must be in the rule's output order.
void expect_cases(const lint::LintRule& rule, Severity severity, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ScratchProject scratch;
        const project::Project project = scratch.build(c.entry, c.files);
        std::vector<lint::Diagnostic> want;
        for (const Expected& e : c.findings) {
            // scratch.finding places e.file inside the scratch directory, so expected paths match
            // the ones the built project records.
            want.push_back(scratch.finding(rule.code(), e.message, e.line, e.column, severity, e.file));
        }
        EXPECT_EQ(rule.check_project(project), want);
        // files[0] is the entry file.
        EXPECT_TRUE(rule.check(project.files[0].parsed, project.files[0].source).empty());
    }
}

const std::string kGlobalIgnore = "Global .IGNORE suppresses recipe failures; scope it to specific targets or commands";

std::string undeclared(std::string_view name) {
    return fmt::format("Required target '{}' has no explicit declaration in this project", name);
}
std::string not_phony(std::string_view name) {
    return fmt::format("Required target '{}' must be declared .PHONY", name);
}
std::string unreachable(std::string_view name) {
    return fmt::format("Target '{}' is unreachable from configured entry targets", name);
}

// Only a .IGNORE with no prerequisites on an active line counts. A prerequisite that expands to
// nothing ($(X) with X empty) still counts as none. A named or order-only prerequisite, a false or
// undecidable branch, or a $(shell) prerequisite means no finding. "include a.mk a.mk" reads the
// file twice but gives one finding.
TEST(GlobalIgnoreRule, ActiveIgnoreWithoutPrerequisites) {
    auto rule = make_rule("MK214", {});
    expect_cases(*rule, Severity::Warning,
                 {
                     {".IGNORE:\n", {}, {{kGlobalIgnore, 1}}},
                     {"all:\n\n  .IGNORE  : # all of them\n", {}, {{kGlobalIgnore, 3, 3}}},
                     {"X =\n.IGNORE: $(X)\n", {}, {{kGlobalIgnore, 2}}},
                     {"include a.mk\n", {{"a.mk", "\n.IGNORE:\n"}}, {{kGlobalIgnore, 2, 1, "a.mk"}}},
                     {"include a.mk a.mk\n", {{"a.mk", ".IGNORE:\n"}}, {{kGlobalIgnore, 1, 1, "a.mk"}}},
                     {".IGNORE: clean\n", {}, {}},
                     {".IGNORE: | clean\n", {}, {}},
                     {"ifeq (a,b)\n.IGNORE:\nendif\n", {}, {}},
                     {"ifdef UNSET\n.IGNORE:\nendif\n", {}, {}},
                     {".IGNORE: $(shell x)\n", {}, {}},
                     {".IGNOREX:\n.PHONY: .IGNORE\n", {}, {}},
                 });
}

TEST(RequiredTargetRule, RequiredTargetsDeclaredAndPhony) {
    auto rule = make_rule("MK215", default_rule_state("MK215"));
    expect_cases(
        *rule, Severity::Warning,
        {
            {".PHONY: all\nall: build\nclean:\n\trm -f x\n", {}, {{not_phony("clean"), 3}, {undeclared("test"), 1}}},
            {".PHONY: all clean test\nall:\nclean:\ntest:\n", {}, {}},
            // Across the include graph.
            {"include a.mk\n.PHONY: clean test\ntest:\n",
             {{"a.mk", "\nall clean:\n"}},
             {{not_phony("all"), 2, 1, "a.mk"}}},
            // A target-specific assignment declares nothing; .PHONY alone declares nothing.
            {".PHONY: all clean test\nall clean:\ntest: VAR = 1\n", {}, {{undeclared("test"), 1}}},
            {".PHONY: all clean test\n",
             {},
             {{undeclared("all"), 1}, {undeclared("clean"), 1}, {undeclared("test"), 1}}},
            // Declared on a line that is not active.
            {".PHONY: all clean test\nall clean:\nifeq (a,b)\ntest:\nendif\n", {}, {{undeclared("test"), 1}}},
            // Uncertain graphs are left alone.
            {"include missing.mk\n", {}, {}},
            {"ifdef UNSET\nall:\nendif\n", {}, {}},
            {"$(eval all:)\n", {}, {}},
            {"endif\n", {}, {}},
        });

    // An empty required list gives no findings, and a custom list replaces the defaults, so only
    // build is checked.
    auto none_required = make_rule("MK215", lint::RequiredTargetState{{}});
    expect_cases(*none_required, Severity::Warning, {{"X = 1\n", {}, {}}});
    auto build_only = make_rule("MK215", lint::RequiredTargetState{{"build"}});
    expect_cases(*build_only, Severity::Warning,
                 {{"\nbuild:\n", {}, {{not_phony("build"), 2}}}, {"X = 1\n", {}, {{undeclared("build"), 1}}}});
}

TEST(UnreachableTargetRule, ConcreteTargetsNoEntryReaches) {
    // The default state configures no entry targets, so nothing is reported even though b is never
    // reached.
    auto without_entries = make_rule("MK209", default_rule_state("MK209"));
    expect_cases(*without_entries, Severity::Info, {{"all: a\na:\nb:\n", {}, {}}});

    auto from_all = make_rule("MK209", lint::UnreachableTargetState{{"all"}});
    // Pattern rules such as %.o and special targets such as .PHONY are never reported; only
    // concrete targets are.
    expect_cases(
        *from_all, Severity::Info,
        {
            {"all: a\na:\nb:\n.PHONY: all\n%.o: %.c\n\tcc -c $<\n", {}, {{unreachable("b"), 3}}},
            // Order-only prerequisites and chains are followed; cycles end.
            {"all: | a\na: b\nb: a\nc: d\nd:\n", {}, {{unreachable("c"), 4}, {unreachable("d"), 5}}},
            // A prerequisite on a False line is not followed.
            {"all:\nifeq (a,b)\nall: a\nendif\na:\n", {}, {{unreachable("a"), 5}}},
            // The first active declaration is the one reported.
            {"ifeq (a,b)\nz:\nendif\n\n z:\nz: y\ny:\n", {}, {{unreachable("y"), 7}, {unreachable("z"), 5, 2}}},
            // Across files.
            {"include a.mk\nall: a\n", {{"a.mk", "a:\nlost:\n"}}, {{unreachable("lost"), 2, 1, "a.mk"}}},
            // Computed names and names only on inactive lines are left alone.
            {"all:\n$(NAME):\nifdef UNSET\nmaybe:\nendif\nV = x\n$(V)y:\n", {}, {{unreachable("xy"), 7}}},
        });

    // Entries that name nothing are accepted; several entries each reach their own.
    auto several = make_rule("MK209", lint::UnreachableTargetState{{"nothing", "install", "all", "all"}});
    // "nothing" names no target and causes no error, and the repeated "all" changes nothing. Here
    // all reaches a, install reaches b, and c alone is left.
    expect_cases(*several, Severity::Info, {{"all: a\ninstall: b\na:\nb:\nc:\n", {}, {{unreachable("c"), 5}}}});
}

// The configuration's entry-targets and required option reach the rules the factory builds.
TEST(TargetPresenceRules, BuiltFromTheConfiguration) {
    // Starts from the built-in settings, enables MK209 and MK215, and sets the entry target all
    // and the required list [lint].
    config::Settings settings = config::builtin_settings();
    settings.global.entry_targets = {"all"};
    settings.rule_settings.at("MK209").enabled = true;
    settings.rule_settings.at("MK215").enabled = true;
    settings.rule_settings.at("MK215").options["required"] = config::Value(config::Array{config::Value("lint")});
    // settings.rules holds the built rules only after resolve_rules succeeds.
    ASSERT_TRUE(config::resolve_rules(settings));
    ScratchProject scratch;
    const project::Project project = scratch.build("all:\nother:\n.PHONY: lint\nlint:\n");
    std::vector<std::string> messages;
    for (const auto& rule : settings.rules) {
        // The rest of the built-in rule set is skipped, so only these two rules' messages are
        // compared.
        if (rule->code() != "MK209" && rule->code() != "MK215") continue;
        for (const lint::Diagnostic& finding : rule->check_project(project)) messages.push_back(finding.message);
    }
    // lint is declared and .PHONY, so MK215 says nothing. lint and other are both unreachable from
    // all, and they are reported in this order.
    EXPECT_EQ(messages, (std::vector<std::string>{"Target 'lint' is unreachable from configured entry targets",
                                                  "Target 'other' is unreachable from configured entry targets"}));
}

}  // namespace
}  // namespace oxle::rules
