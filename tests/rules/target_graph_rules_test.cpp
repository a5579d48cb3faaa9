#include "rules/target_graph_rules.h"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "project/project.h"
#include "project/small_stack_thread.h"
#include "rules/rule_set.h"
#include "rules/rule_support.h"
#include "rules/syntax_rules_support.h"
#include "support/scratch_dir.h"

namespace oxle::rules {
namespace {

using oxle::testing::check_text;

lint::Diagnostic duplicate(std::string_view target, std::uint64_t line, std::uint64_t column = 1) {
    return finding_at("MK204", fmt::format("Target '{}' has more than one recipe", target), line, column,
                      lint::Severity::Warning);
}

lint::Diagnostic cycle(std::string_view inner, std::uint64_t line, std::uint64_t column = 1) {
    return finding_at("MK205", fmt::format("Circular dependency: {}", inner), line, column, lint::Severity::Warning);
}

struct FileCase {
    std::string text;
    std::vector<lint::Diagnostic> findings;
};

void expect_file_findings(std::string_view code, const std::vector<FileCase>& cases) {
    auto rule = make_rule(code, {});
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(check_text(*rule, c.text), c.findings);
    }
}

// A root Makefile (the entry) and one file it may include, inc.mk; findings name their file.
struct ProjectCase {
    std::string entry;
    std::string included;
    std::vector<std::pair<lint::Diagnostic, std::string>> findings;
};

void expect_project_findings(std::string_view code, const std::vector<ProjectCase>& cases) {
    auto rule = make_rule(code, {});
    for (const ProjectCase& c : cases) {
        SCOPED_TRACE(c.entry + "---\n" + c.included);
        oxle::testing::ScratchDir dir;
        dir.write("inc.mk", c.included);
        auto project = project::build_project_from_source(dir / "Makefile", c.entry, project::ProjectOptions{});
        ASSERT_TRUE(project);
        std::vector<lint::Diagnostic> want;
        for (auto [finding, file] : c.findings) {
            finding.path = dir / file;
            want.push_back(std::move(finding));
        }
        EXPECT_EQ(rule->check_project(*project), want);
    }
}

TEST(DuplicateRecipeRuleTest, OneFile) {
    expect_file_findings(
        "MK204",
        {
            {"out:\n\techo 1\nout:\n\techo 2\n", {duplicate("out", 3)}},
            {"out:\n\techo 1\nout:\n\techo 2\nout:\n\techo 3\n", {duplicate("out", 3), duplicate("out", 5)}},
            {"out: ; echo 1\nout: ; echo 2\n", {duplicate("out", 2)}},
            {"a b:\n\techo\nb:\n\techo\n", {duplicate("b", 3)}},
            // Targets in name order, whatever the order of their rules.
            {"z:\n\t@:\nz:\n\t@:\na:\n\t@:\na:\n\t@:\n", {duplicate("a", 7), duplicate("z", 3)}},
            // Double-colon rules may each have a recipe; a rule without one adds prerequisites only.
            {"out::\n\techo 1\nout::\n\techo 2\n", {}},
            {"out::\n\techo 1\nout:\n\techo 2\n", {}},
            {"out:\nout:\n\techo 2\nout: dep\n", {}},
            // Computed names and patterns are left alone.
            {"%.o:\n\techo 1\n%.o:\n\techo 2\n", {}},
            {"$(OUT):\n\techo 1\n$(OUT):\n\techo 2\n", {}},
            // Recipes inside a conditional block are for the project check to judge.
            {"out:\n\techo 1\nifeq ($(A),a)\nout:\n\techo 2\nendif\n", {}},
            {"ifdef A\nout:\n\techo 1\nout:\n\techo 2\nendif\n", {}},
            {"ifdef A\nendif\nout:\n\techo 1\nout:\n\techo 2\n", {duplicate("out", 5)}},
            // Unbalanced conditionals silence the file check.
            {"out:\n\techo 1\nout:\n\techo 2\nendif\n", {}},
            {"X = 1\n", {}},
        });
}

TEST(DuplicateRecipeRuleTest, ProjectCountsRecipesOnTrueLines) {
    expect_project_findings(
        "MK204",
        {
            {"out:\n\techo 1\ninclude inc.mk\n", "out:\n\techo 2\n", {{duplicate("out", 1), "inc.mk"}}},
            {"out:\n\techo 1\nifeq (a,b)\nout:\n\techo 2\nendif\n", "", {}},
            {"out:\n\techo 1\nifeq (a,a)\nout:\n\techo 2\nendif\n", "", {{duplicate("out", 4), "Makefile"}}},
            // A branch the evaluation cannot decide is not True.
            {"out:\n\techo 1\nifeq ($(shell uname),Linux)\nout:\n\techo 2\nendif\n", "", {}},
            {"include inc.mk\nout::\n\techo 3\n", "out::\n\techo 1\nout::\n\techo 2\n", {}},
            // Structural issues anywhere silence the project check.
            {"out:\n\techo 1\nout:\n\techo 2\ninclude inc.mk\n", "endif\n", {}},
        });
}

TEST(CircularDependencyRuleTest, OneFile) {
    expect_file_findings(
        "MK205",
        {
            {"a: b\nb: a\n", {cycle("targets a, b form a cycle", 1)}},
            {"a: a\n", {cycle("'a' depends on itself", 1)}},
            {"c: a\na: b\nb: c\n", {cycle("targets a, b, c form a cycle", 2)}},
            // Cycles in the order of their sorted member lists, not of their lines.
            {"x: y\ny: x\nc: d\nd: c\n", {cycle("targets c, d form a cycle", 3), cycle("targets x, y form a cycle", 1)}},
            // Order-only and repeated prerequisites are edges too.
            {"a: | b\nb: a a\n", {cycle("targets a, b form a cycle", 1)}},
            // At the first declaration of the first name, wherever it stands.
            {"ifdef X\na:\nendif\na: b\nb: a\n", {cycle("targets a, b form a cycle", 2)}},
            {"  b: a\n  a: b\n", {cycle("targets a, b form a cycle", 2, 3)}},
            // No edge to a name that is not a target, to a computed name or to a pattern.
            {"a: b\n", {}},
            {"a: $(B)\n$(B): a\n", {}},
            {"%.o: %.o\n", {}},
            // An edge inside a conditional block is for the project check to judge.
            {"a: b\nifdef X\nb: a\nendif\n", {}},
            {"a: b\nb: a\nendif\n", {}},
            {"", {}},
        });
}

TEST(CircularDependencyRuleTest, ProjectKeepsEdgesOnTrueLines) {
    expect_project_findings(
        "MK205",
        {
            {"a: b\ninclude inc.mk\n", "b: a\n", {{cycle("targets a, b form a cycle", 1), "Makefile"}}},
            {"include inc.mk\nb: a\n", "\na: b\n", {{cycle("targets a, b form a cycle", 2), "inc.mk"}}},
            {"a: b\nifeq (a,b)\nb: a\nendif\n", "", {}},
            {"a: b\nifeq (a,a)\nb: a\nendif\n", "", {{cycle("targets a, b form a cycle", 1), "Makefile"}}},
            {"a: b\nifeq ($(shell uname),Linux)\nb: a\nendif\n", "", {}},
            {"a: b\nb: a\ninclude inc.mk\n", "ifdef X\n", {}},
        });
}

// The search keeps its own stack: a cycle through 50,000 targets is found on a 256 KiB stack.
TEST(CircularDependencyRuleTest, DeepGraphOnSmallStack) {
    constexpr std::size_t kTargets = 50'000;
    std::string text;
    for (std::size_t i = 0; i < kTargets; ++i) text += fmt::format("t{}: t{}\n", i, (i + 1) % kTargets);
    std::vector<lint::Diagnostic> found;
    auto rule = make_rule("MK205", {});
    const syntax::ParsedFile parsed = syntax::parse_makefile(text);
    (void)syntax::file_index(parsed);  // built on this thread's stack
    project::testing::run_on_small_stack(256 * 1024, [&] { found = rule->check(parsed, text); });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].line, 1u);
    EXPECT_TRUE(found[0].message.starts_with("Circular dependency: targets t0, t1, t10, t100, "));
}

}  // namespace
}  // namespace oxle::rules
