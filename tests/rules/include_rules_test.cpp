/*
 * Checks the project-scope include rules MK206 (a required include that is missing, or whose
 * operand reads a variable before its definition), MK207 (circular include) and MK210 (an include
 * expression that cannot be resolved statically). expect_cases builds each case in a fresh
 * ScratchProject and turns the Expected rows into column-1 diagnostics, with '{dir}' replaced by
 * the scratch directory's display path. It compares these with check_project and requires check on
 * the first file alone to find nothing. One test edits a built Project directly instead.
 */
#include "rules/include_rules.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/paths.h"
#include "rules/project_rules_support.h"
#include "rules/rule_set.h"

namespace oxle::rules {
namespace {

using lint::Severity;
using oxle::testing::ProjectFiles;
using oxle::testing::ScratchProject;

// One-letter severities keep the case tables short.
constexpr Severity E = Severity::Error;
constexpr Severity W = Severity::Warning;
constexpr Severity I = Severity::Info;

struct Expected {
    // Warning and the entry file are the defaults, since most findings in these tables are
    // warnings on the entry.
    Expected(std::string text, std::uint64_t at_line, Severity level = W, std::string in_file = "")
        : message(std::move(text)), line(at_line), severity(level), file(std::move(in_file)) {}

    std::string message;  // "{dir}" stands for the display path of the scratch directory
    std::uint64_t line;
    Severity severity;
    std::string file;  // the entry when empty
};

struct Case {
    Case(std::string text, ProjectFiles others, std::vector<Expected> expected, std::string name = "Makefile")
        : entry(std::move(text)), files(std::move(others)), findings(std::move(expected)), entry_name(std::move(name)) {}

    std::string entry;
    ProjectFiles files;
    std::vector<Expected> findings;
    std::string entry_name;
};

// Each '{dir}' (5 characters) is replaced, and the search resumes after the inserted path, so text
// inside the path is never matched again. 'Circular include: {dir}/Makefile -> {dir}/Makefile'
// takes two replacements.
std::string with_dir(std::string text, const ScratchProject& scratch) {
    const std::string dir = display_path(scratch.dir.path());
    for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at + dir.size())) {
        text.replace(at, 5, dir);
    }
    return text;
}

void expect_cases(std::string_view code, const std::vector<Case>& cases) {
    auto rule = make_rule(code, default_rule_state(code));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry_name + ":\n" + c.entry);
        ScratchProject scratch;
        const project::Project project = scratch.build(c.entry, c.files, c.entry_name);
        std::vector<lint::Diagnostic> want;
        for (const Expected& e : c.findings) {
            // An empty file name stands for the entry, whatever name the case gives it.
            want.push_back(scratch.finding(code, with_dir(e.message, scratch), e.line, 1, e.severity,
                                           e.file.empty() ? c.entry_name : e.file));
        }
        EXPECT_EQ(rule->check_project(project), want);
        // The first file checked on its own must give no finding for any case here, so these
        // findings come only from check_project.
        EXPECT_TRUE(rule->check(project.files[0].parsed, project.files[0].source).empty());
    }
}

TEST(RequiredIncludeRule, MissingIncludesThatMakeCannotRemake) {
    const std::string recipe = "\ttouch $@\n";
    expect_cases(
        "MK206",
        {
            {"include missing.mk\n", {}, {{"Required include 'missing.mk' was not found", 1}}},
            {"X = 1\ninclude a.mk\n",
             {{"a.mk", "\n\ninclude nested/missing.mk\n"}},
             {{"Required include 'nested/missing.mk' was not found", 3, W, "a.mk"}}},
            {"-include missing.mk\nsinclude other.mk\n", {}, {}},
            {"ifeq (a,b)\ninclude missing.mk\nendif\n", {}, {}},
            // One finding per word; the loaded word gives none.
            {"include a.mk gone.mk\n", {{"a.mk", ""}}, {{"Required include 'gone.mk' was not found", 1}}},
            {"V = gone\ninclude $(V).mk\n", {}, {{"Required include 'gone.mk' was not found", 2}}},
            // Any explicit target of the name, with or without a recipe, can make the file.
            {"include gen.mk\ngen.mk:\n", {}, {}},
            {"include .//gen.mk\ninclude a.mk\n", {{"a.mk", "gen.mk: seed\n"}}, {}},
            // A pattern rule needs a recipe and prerequisites that exist or can be made in turn.
            {"include gen.mk\n%.mk: %.in\n" + recipe, {{"gen.in", ""}}, {}},
            {"include gen.mk\n%.mk: %.in\n" + recipe, {}, {{"Required include 'gen.mk' was not found", 1}}},
            {"include gen.mk\n%.mk: %.in\n", {{"gen.in", ""}}, {{"Required include 'gen.mk' was not found", 1}}},
            {"include gen.mk\n%.mk: %.in\n" + recipe + "%.in: %.src\n" + recipe, {{"gen.src", ""}}, {}},
            {"include gen.mk\n%.mk: %.in\n" + recipe + "gen.in:\n", {}, {}},
            // A rule is not applied inside its own search.
            {"include gen.mk\n%.mk: %.mk.mk\n" + recipe, {}, {{"Required include 'gen.mk' was not found", 1}}},
            // Match-anything rules: any word, unless terminal and missing its prerequisite.
            {"include missing.mk\n%:\n" + recipe, {}, {}},
            {"include missing.mk\n%:: %.src\n" + recipe, {}, {{"Required include 'missing.mk' was not found", 1}}},
            {"include missing.mk\n%:: %.src\n" + recipe, {{"missing.mk.src", ""}}, {}},
            {"include missing.mk\n%:: %.src\n" + recipe + "missing.mk.src:\n", {}, {}},
            // A terminal rule's prerequisite is not made by other pattern rules.
            {"include x.mk\n%.mk:: %.in\n" + recipe + "%.in: %.src\n" + recipe,
             {{"x.src", ""}},
             {{"Required include 'x.mk' was not found", 1}}},
        });
}

TEST(RequiredIncludeRule, ReadErrorsAndTheFileLimit) {
    ScratchProject scratch;
    auto rule = make_rule("MK206", {});
    project::ProjectOptions options;
    // With a limit of one file only the entry is read, so the required a.mk is reported as over
    // the limit while the optional b.mk gives nothing.
    options.max_files = 1;
    project::Project limited =
        scratch.build("include a.mk\n-include b.mk\n", {{"a.mk", ""}, {"b.mk", ""}}, "Makefile", options);
    EXPECT_EQ(rule->check_project(limited),
              (std::vector<lint::Diagnostic>{
                  scratch.finding("MK206", "Required include 'a.mk' exceeds the project file limit", 1, 1, W)}));

    // Permissions do not stop every test user from reading, so the walk's outcome is set here.
    project::Project unreadable = scratch.build("\ninclude a.mk\n");
    ASSERT_EQ(unreadable.includes.size(), 1u);
    unreadable.includes[0].status.state = project::IncludeStatus::ReadError{scratch.dir / "a.mk", "Permission denied"};
    EXPECT_EQ(rule->check_project(unreadable),
              (std::vector<lint::Diagnostic>{
                  scratch.finding("MK206",
                                  fmt::format("Required include 'a.mk' could not be read at {}: Permission denied",
                                              display_path(scratch.dir / "a.mk")),
                                  2, 1, W)}));
    // Marking the same include optional also removes the read-error finding.
    unreadable.includes[0].optional = true;
    EXPECT_TRUE(rule->check_project(unreadable).empty());
}

// The ending depends on what the word becomes with the name empty. It is 'cannot find' when that
// names no existing or makeable file, 'reads ... instead' when it does, and 'reads no file at all'
// when nothing is left. A later definition, in this file or a later include, is an error. A
// definition only under a false conditional, or an empty value, is a warning saying the name has
// no value there.
TEST(RequiredIncludeRule, OperandsThatReadAVariableBeforeItsDefinition) {
    const std::string late = "include $(DIR)/local.mk\n\n\nDIR := conf\n";
    expect_cases(
        "MK206",
        {
            {late,
             {},
             {{"Required include '$(DIR)/local.mk' expands 'DIR' before line 4 defines it, so Make cannot find "
               "'/local.mk'",
               1, E}}},
            // Only Makefiles Make finds by itself are diagnosed.
            {late, {}, {}, "build.mk"},
            {late, {}, {}, "GNUmakefile2"},
            {late,
             {},
             {{"Required include '$(DIR)/local.mk' expands 'DIR' before line 4 defines it, so Make cannot "
               "find '/local.mk'",
               1, E}},
             "GNUmakefile"},
            // The word Make reads instead exists.
            {"include $(DIR)local.mk\nDIR := conf/\n",
             {{"local.mk", ""}},
             {{"Required include '$(DIR)local.mk' expands 'DIR' before line 2 defines it, so Make reads 'local.mk' "
               "instead",
               1, E}}},
            {"include $(DIR)\nDIR := conf.mk\n",
             {},
             {{"Required include '$(DIR)' expands 'DIR' before line 2 defines it, so Make reads no file at all", 1,
               E}}},
            // Defined later in another file.
            {"include $(DIR)/local.mk\ninclude defs.mk\n",
             {{"defs.mk", "\nDIR := conf\n"}},
             {{"Required include '$(DIR)/local.mk' expands 'DIR' before {dir}/defs.mk:2 defines it, so Make cannot "
               "find '/local.mk'",
               1, E}}},
            // The first read with a later definition is named.
            {"include $(A)$(B)x.mk\nB = b/\n",
             {},
             {{"Required include '$(A)$(B)x.mk' expands 'B' before line 2 defines it, so Make cannot find 'x.mk'", 1,
               E}}},
            // Assigned only where Make never looks.
            {"include $(DIR)/local.mk\nifeq (a,b)\nDIR := conf\nendif\n",
             {},
             {{"Required include '$(DIR)/local.mk' expands 'DIR', which has no value there, so Make cannot find "
               "'/local.mk'",
               1}}},
            {"include $(A)$(B).mk\nifeq (a,b)\nA = 1\nB = 2\nendif\n",
             {},
             {{"Required include '$(A)$(B).mk' expands 'A' 'B', which has no value there, so Make cannot find '.mk'",
               1}}},
            // Never assigned: nothing to explain.
            {"include $(DIR)/local.mk\n", {}, {}},
            {"ifeq (a,b)\nA = 1\nendif\ninclude $(A)$(B).mk\n", {}, {}},
            {"CONF = $(X)\ninclude $(CONF)\n", {}, {}},
            // An empty value defines nothing, but the project does assign the name.
            {"include $(DIR)/local.mk\nDIR :=\n",
             {},
             {{"Required include '$(DIR)/local.mk' expands 'DIR', which has no value there, so Make cannot find "
               "'/local.mk'",
               1}}},
            // An include that Make can remake, or that reads an unknown file, leaves the rest unsure.
            {"-include gen.mk\ninclude $(DIR)local.mk\nDIR := x/\ngen.mk:\n\ttouch $@\n", {{"local.mk", ""}}, {}},
            {"include $(DIR)local.mk\nDIR := x/\n-include gen.mk\ngen.mk:\n\ttouch $@\n",
             {{"local.mk", ""}},
             {{"Required include '$(DIR)local.mk' expands 'DIR' before line 2 defines it, so Make reads 'local.mk' "
               "instead",
               1, E}}},
            {"include $(shell ls)\ninclude $(DIR)/local.mk\nDIR := conf\n", {}, {}},
            // A word that a rule makes counts as a word Make reads.
            {"include $(DIR)local.mk\nDIR := x/\nlocal.mk:\n\ttouch $@\n",
             {},
             {{"Required include '$(DIR)local.mk' expands 'DIR' before line 2 defines it, so Make reads 'local.mk' "
               "instead",
               1, E}}},
            // Under an unknown condition the line is not diagnosed.
            {"ifdef U\ninclude $(DIR)/local.mk\nendif\nDIR := conf\n", {}, {}},
            {"-include $(DIR)/local.mk\nDIR := conf\n", {}, {}},
        });
}

TEST(CircularIncludeRule, OneFindingPerCycleAtTheClosingDirective) {
    expect_cases("MK207", {
                              {"include Makefile\n", {}, {{"Circular include: {dir}/Makefile -> {dir}/Makefile", 1}}},
                              {"X = 1\ninclude a.mk\n",
                               {{"a.mk", "\ninclude Makefile\n"}},
                               {{"Circular include: {dir}/Makefile -> {dir}/a.mk -> {dir}/Makefile", 2, W, "a.mk"}}},
                              {"include a.mk\n",
                               {{"a.mk", "include b.mk\n"}, {"b.mk", "\n\ninclude a.mk\n"}},
                               {{"Circular include: {dir}/a.mk -> {dir}/b.mk -> {dir}/a.mk", 3, W, "b.mk"}}},
                              {"include a.mk a.mk\n", {{"a.mk", "X = 1\n"}}, {}},
                          });
}

// Findings are Info and name each activity that stopped the expansion, with variables listed
// before functions even when the function comes first in the text. When definitions were read, the
// chain follows as name at file:line, for example '(via CONF at {dir}/other.mk:3)'. Several
// unresolved words on one line give one finding each, in word order.
TEST(UnsafeIncludeExpressionRule, NamesWhatStoppedTheExpansionAndTheDefinitionsItRead) {
    expect_cases(
        "MK210",
        {
            {"include $(shell ls *.mk)\n",
             {},
             {{"Include expression '$(shell ls *.mk)' could not be resolved statically: function 'shell' is "
               "intentionally never executed",
               1, I}}},
            {"include other.mk\ninclude $(CONF)\n",
             {{"other.mk", "\n\nCONF = $(X)\n"}},
             {{"Include expression '$(CONF)' could not be resolved statically: variable 'X' has no known value (via "
               "CONF at {dir}/other.mk:3)",
               2, I}}},
            // Every activity, in the set's order; optional includes too.
            {"-include $(shell x) $(NOPE)\n",
             {},
             {{"Include expression '$(shell x)' could not be resolved statically: function 'shell' is intentionally "
               "never executed",
               1, I},
              {"Include expression '$(NOPE)' could not be resolved statically: variable 'NOPE' has no known value", 1,
               I}}},
            {"V = $(shell x) $(Y)\ninclude $(V)\n",
             {},
             {{"Include expression '$(V)' could not be resolved statically: variable 'Y' has no known value; function "
               "'shell' is intentionally never executed (via V at {dir}/Makefile:1)",
               2, I}}},
            // Resolved, skipped and unknown-line includes name nothing.
            {"include a.mk\nifeq (a,b)\ninclude $(shell x)\nendif\nifdef U\ninclude b.mk\nendif\n", {{"a.mk", ""}}, {}},
        });
}

}  // namespace
}  // namespace oxle::rules
