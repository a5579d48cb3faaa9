/*
 * Tests rule MK004, which reports a target declared with both ':' and '::'. The rule is checked
 * two ways: `check_text` runs the check on one file, and `check_project` runs it on a project
 * built from an entry Makefile that includes inc.mk. Both tests compare the rule's output against
 * diagnostics built by `mixed`.
 */
#include "rules/mixed_colon_rule.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "project/project.h"
#include "rules/rule_set.h"
#include "rules/rule_support.h"
#include "rules/syntax_rules_support.h"
#include "support/scratch_dir.h"

namespace oxle::rules {
namespace {

// Builds the expected MK004 finding for a target. Every case here reports column 1, so the column
// is left at its default.
lint::Diagnostic mixed(std::string_view target, std::uint64_t line, std::uint64_t column = 1) {
    return finding_at("MK004", fmt::format("Target '{}' has both single- and double-colon declarations", target), line,
                      column);
}

// `project_scope` being true means the rule also runs once over a whole project, which the last
// test exercises.
TEST(MixedColonRuleTest, Flags) {
    auto rule = make_rule("MK004", {});
    EXPECT_EQ(rule->code(), "MK004");
    EXPECT_EQ(rule->name(), "Target mixes single- and double-colon rules");
    EXPECT_EQ(rule->category(), lint::Category::Syntax);
    EXPECT_FALSE(rule->fixable());
    EXPECT_TRUE(rule->project_scope());
}

TEST(MixedColonRuleTest, OneFile) {
    struct Case {
        std::string text;
        std::vector<lint::Diagnostic> findings;
    };
    const std::vector<Case> cases = {
        {"t:\n\n\n\nt::\n", {mixed("t", 5)}},
        {"t::\nt::\nt:\n", {mixed("t", 3)}},
        {"t:\nt::\nt::\n", {mixed("t", 2)}},
        {"t:\nt:\n", {}},
        // In name order, at most one finding per target.
        {"z:\nz::\na:\na::\nz:\n", {mixed("a", 4), mixed("z", 2)}},
        {"a b:\nb::\n", {mixed("b", 2)}},
        // Computed names and patterns are left alone.
        {"$(V):\n$(V)::\n", {}},
        {"%.o: %.c\n%.o:: %.c\n", {}},
        // Declarations inside a conditional block are for the project check to judge.
        {"ifdef X\nt:\nelse\nt::\nendif\n", {}},
        {"t:\nifdef X\nt::\nendif\n", {}},
        {"ifdef X\nifdef Y\nendif\nt:\nendif\nt::\n", {}},
        {"ifdef X\nendif\nt:\nt::\n", {mixed("t", 4)}},
        {"ifdef X\nendif\nifdef Y\nendif\nt:\nifdef Z\nendif\nt::\n", {mixed("t", 8)}},
        // Any conditional-structure issue silences the file check.
        {"t:\nt::\nendif\n", {}},
        {"X = 1\n", {}},
    };
    auto rule = make_rule("MK004", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // `check_text` runs only the file check, so included files and conditional evaluation play
        // no part here.
        EXPECT_EQ(testing::check_text(*rule, c.text), c.findings);
    }
}

TEST(MixedColonRuleTest, ProjectCountsOnlyActiveDeclarations) {
    struct Case {
        std::string entry;
        std::string included;  // written as inc.mk
        std::vector<std::pair<std::uint64_t, std::string>> findings;  // line, file name
    };
    const std::vector<Case> cases = {
        {"t:\ninclude inc.mk\n", "t::\n", {{1, "inc.mk"}}},
        {"t::\ninclude inc.mk\nt:\n", "\n", {{3, "Makefile"}}},
        {"ifeq (a,a)\nt::\nendif\nt:\n", "", {{4, "Makefile"}}},
        {"ifeq (a,b)\nt::\nendif\nt:\n", "", {}},
        {"ifdef UNSET\nt::\nendif\nt:\n", "", {}},
        {"t:\ninclude inc.mk\n", "ifeq (a,b)\nt::\nelse\nt:\nendif\n", {}},
        {"t:\nt::\nendif\n", "", {}},
        {"include inc.mk\n", "t:\nt::\n", {{2, "inc.mk"}}},
    };
    auto rule = make_rule("MK004", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry + "---\n" + c.included);
        // Each case gets a fresh scratch directory, so one case's inc.mk cannot leak into the
        // next. The entry text is handed to the builder directly, and only inc.mk is written to
        // the directory.
        oxle::testing::ScratchDir dir;
        dir.write("inc.mk", c.included);
        auto project = project::build_project_from_source(dir / "Makefile", c.entry, project::ProjectOptions{});
        // An ASSERT inside the loop ends the whole test, not just this case.
        ASSERT_TRUE(project);
        std::vector<lint::Diagnostic> want;
        for (const auto& [line, file] : c.findings) {
            // Every expected finding in these cases concerns target "t". Only its path varies, and
            // it is joined onto the scratch directory to match what the rule reports.
            lint::Diagnostic d = mixed("t", line);
            d.path = dir / file;
            want.push_back(d);
        }
        EXPECT_EQ(rule->check_project(*project), want);
    }
}

}  // namespace
}  // namespace oxle::rules
