/*
 * Checks fix_until_stable, which applies the fixable findings' edits to a file's text, lints the
 * new text again and repeats until nothing more applies. It returns the final text, the applied
 * findings and those that remain. lint_and_fix copies the batch runner's path, from lint_source
 * into the loop, and fake rules built with marker_check rewrite a marker string in the text. The
 * loop fails when a text comes back, when ten iterations are not enough or when the fixed text
 * cannot be linted again. Formatting mode applies only formatter rules and never unsafe fixes, and
 * fixes reported for other project files stay out of the loop.
 */
#include "driver/fix_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/lint_driver.h"
#include "lint/fake_rule.h"
#include "project/project.h"
#include "support/scratch_dir.h"

namespace oxle::driver {
namespace {

using testing::fake_rule;
using testing::finding_at;
using testing::marker_check;
using testing::replace_fix;
using testing::settings_with;

std::vector<std::string> codes_of(const std::vector<lint::Diagnostic>& diagnostics) {
    std::vector<std::string> codes;
    for (const auto& d : diagnostics) codes.push_back(d.code);
    return codes;
}

// Lints the text as the batch runner does, then runs the loop over its findings.
Result<FixLoopOutcome> lint_and_fix(std::string_view text, const FileContext& context) {
    auto found = lint_source(text, context);
    // A lint error is converted with to_error into the Result's error type.
    if (!found) return std::unexpected(found.error().to_error());
    return fix_until_stable(text, std::move(*found), context);
}

TEST(FixLoopTest, NothingToApplyReturnsTheGivenFindings) {
    config::Settings settings = settings_with({});
    PathSet no_jobs;
    FileContext context{"Makefile", settings, no_jobs};
    lint::Diagnostic plain = finding_at("MK101", 1, 1);
    lint::Diagnostic unplaceable = finding_at("MK102", 1, 1);
    unplaceable.fix = replace_fix(99, 1, 2, "x");
    unplaceable.fixable = true;
    lint::Diagnostic backwards = finding_at("MK103", 1, 1);
    backwards.fix = replace_fix(1, 3, 1, "x");
    backwards.fixable = true;
    // Neither of the two fixes can be applied, so the text stays as it was and all three findings
    // come back in order as remaining, not as an error.
    auto outcome = fix_until_stable("abc\n", {plain, unplaceable, backwards}, context);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, "abc\n");
    EXPECT_EQ(outcome->remaining, (std::vector<lint::Diagnostic>{plain, unplaceable, backwards}));
    EXPECT_TRUE(outcome->fixed.empty());
}

TEST(FixLoopTest, IteratesUntilStableWithinTenIterations) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected_text;
        std::size_t expected_fixed;
    };
    const std::vector<Case> cases = {
        {"one iteration", "ab\n", "b\n", 1},
        {"three iterations", "aaab\n", "b\n", 3},
        {"exactly ten iterations", std::string(10, 'a') + "b\n", "b\n", 10},
    };
    config::Settings settings = settings_with({fake_rule("MK101", marker_check("MK101", "ab", "b"))});
    PathSet no_jobs;
    FileContext context{"Makefile", settings, no_jobs};
    for (const auto& c : cases) {
        auto outcome = lint_and_fix(c.text, context);
        ASSERT_TRUE(outcome) << c.name << ": " << outcome.error().to_string();
        EXPECT_EQ(outcome->text, c.expected_text) << c.name;
        EXPECT_EQ(outcome->fixed.size(), c.expected_fixed) << c.name;
        EXPECT_TRUE(outcome->remaining.empty()) << c.name;
    }
}

TEST(FixLoopTest, OverlappingFixesWaitForTheNextIteration) {
    // "abc" and "bcd" overlap: the later start wins; the other is not reported on the new text.
    config::Settings settings = settings_with({fake_rule("MK101", marker_check("MK101", "abc", "X")),
                                               fake_rule("MK102", marker_check("MK102", "bcd", "Y")),
                                               fake_rule("MK103", marker_check("MK103", "aY", "Z"))});
    PathSet no_jobs;
    FileContext context{"Makefile", settings, no_jobs};
    auto outcome = lint_and_fix("abcd\n", context);
    ASSERT_TRUE(outcome);
    // MK102 turns "abcd" into "aY" and MK103 then turns that into "Z"; the finding of MK101 is not
    // applied.
    EXPECT_EQ(outcome->text, "Z\n");
    EXPECT_EQ(codes_of(outcome->fixed), (std::vector<std::string>{"MK102", "MK103"}));
}

TEST(FixLoopTest, FailsOnCyclesNonConvergenceAndFailedRelint) {
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<const lint::LintRule>> rules;
        std::string text;
        std::vector<std::string> chain;
    };
    // The second cycle comes back to y, not to the starting x, so every text seen is remembered.
    // The messages name the context's path, dir/Makefile.
    const std::vector<Case> cases = {
        {"back to the starting text",
         {fake_rule("MK101", marker_check("MK101", "x", "y")), fake_rule("MK102", marker_check("MK102", "y", "x"))},
         "x\n",
         {"Fix cycle detected while formatting dir/Makefile"}},
        {"back to a later text",
         {fake_rule("MK101", marker_check("MK101", "x", "y")), fake_rule("MK102", marker_check("MK102", "y", "z")),
          fake_rule("MK103", marker_check("MK103", "z", "y"))},
         "x\n",
         {"Fix cycle detected while formatting dir/Makefile"}},
        {"eleven iterations needed",
         {fake_rule("MK101", marker_check("MK101", "ab", "b"))},
         std::string(11, 'a') + "b\n",
         {"Fixes did not stabilize after 10 iterations for dir/Makefile"}},
        {"a fix that keeps growing the text",
         {fake_rule("MK101", marker_check("MK101", "a", "aa"))},
         "a\n",
         {"Fixes did not stabilize after 10 iterations for dir/Makefile"}},
        {"the fixed text holds an invalid directive",
         {fake_rule("MK101", marker_check("MK101", "BAD", "# oxle-disable MK999"))},
         "BAD\n",
         {"Failed to parse formatted Makefile: dir/Makefile",
          "dir/Makefile:1: Unknown rule in inline configuration: MK999"}},
    };
    PathSet no_jobs;
    for (const auto& c : cases) {
        config::Settings settings = settings_with(c.rules);
        FileContext context{"dir/Makefile", settings, no_jobs};
        auto outcome = lint_and_fix(c.text, context);
        ASSERT_FALSE(outcome) << c.name;
        EXPECT_EQ(outcome.error().chain(), c.chain) << c.name;
    }
}

TEST(FixLoopTest, FormattingAppliesOnlyFormatterRules) {
    config::Settings settings =
        settings_with({fake_rule("MK105", marker_check("MK105", "  ", " "), {}, {.formats = true}),
                       fake_rule("MK102", marker_check("MK102", "q", "Q"))});
    PathSet no_jobs;
    // Formatting mode: MK102, which is not a formatter rule, leaves q alone, and the four spaces
    // shrink to one in three MK105 fixes.
    FileContext context{"Makefile", settings, no_jobs, /*root=*/true, /*listed=*/true, /*formatting=*/true};
    auto outcome = lint_and_fix("a    q\n", context);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, "a q\n");
    EXPECT_EQ(codes_of(outcome->fixed), (std::vector<std::string>(3, "MK105")));
}

// Formatting keeps what Make reads: an unsafe fix is never applied, even where the
// configuration allows unsafe fixes; outside formatting that configuration applies it.
TEST(FixLoopTest, FormattingNeverAppliesUnsafeFixes) {
    config::Settings settings = settings_with(
        {fake_rule("MK001", marker_check("MK001", "u", "U", lint::Applicability::Unsafe), {}, {.formats = true}),
         fake_rule("MK105", marker_check("MK105", "s", "S"), {}, {.formats = true})});
    // Unsafe fixes are allowed in the configuration, so only formatting mode can keep MK001's fix
    // from being applied.
    settings.global.unsafe_fixes = true;
    PathSet no_jobs;
    for (bool formatting : {true, false}) {
        FileContext context{"Makefile", settings, no_jobs, false, false, formatting};
        auto outcome = lint_and_fix("u s\n", context);
        ASSERT_TRUE(outcome) << formatting;
        EXPECT_EQ(outcome->text, formatting ? "u S\n" : "U S\n") << formatting;
        if (formatting) {
            ASSERT_EQ(outcome->remaining.size(), 1u);
            // The fix is kept on the remaining finding, but the finding is marked not fixable.
            EXPECT_FALSE(outcome->remaining[0].fixable);
            EXPECT_TRUE(outcome->remaining[0].fix.has_value());
        }
    }
}

// A project check reports fixable findings in the included file and, with its canonical path,
// in the entry file. Only the entry file's fixes may touch the entry's text, and the included
// file's lasting fixable finding must not count against the entry's stability.
TEST(FixLoopTest, FixesOfOtherProjectFilesNeverEnterTheLoop) {
    testing::ScratchDir dir;
    const std::string entry = dir.write("Makefile", "");
    const std::string included = dir.write("inc.mk", "A\n");
    auto project_rule = fake_rule(
        "MK218", {},
        [&](const project::Project& project) {
            lint::Diagnostic elsewhere = finding_at("MK218", 1, 1);
            elsewhere.path = included;
            elsewhere.fix = replace_fix(1, 1, 2, "INC");
            elsewhere.fixable = true;
            std::vector<lint::Diagnostic> found{elsewhere};
            if (project.files[project.entry].source.find("\nZ") != std::string::npos) {
                lint::Diagnostic own = finding_at("MK218", 2, 1);
                own.path = entry;
                own.fix = replace_fix(2, 1, 2, "z");
                own.fixable = true;
                found.push_back(own);
            }
            return found;
        },
        {.project_scope = true});
    config::Settings settings = settings_with({fake_rule("MK101", marker_check("MK101", "ab", "b")), project_rule});
    PathSet no_jobs;
    // Runs with the scratch directory as the current directory, so Makefile and the include of
    // inc.mk resolve there.
    testing::CurrentDirGuard inside(dir.path());
    FileContext context{"Makefile", settings, no_jobs, /*root=*/true, /*listed=*/true};

    auto outcome = lint_and_fix("include inc.mk\nZ " + std::string(10, 'a') + "b\n", context);
    ASSERT_TRUE(outcome) << outcome.error().to_string();
    EXPECT_EQ(outcome->text, "include inc.mk\nz b\n");
    // Ten MK101 fixes for the ten a's, plus the one fix that turns Z into z.
    EXPECT_EQ(outcome->fixed.size(), 11u);
    for (const auto& d : outcome->fixed) EXPECT_NE(d.path, std::optional<std::string>(included));
    ASSERT_EQ(outcome->remaining.size(), 1u);
    EXPECT_EQ(outcome->remaining[0].path, std::optional<std::string>(included));
    // That finding stays fixable in every iteration, yet the loop still ends, so it does not count
    // against stability.
    EXPECT_TRUE(outcome->remaining[0].fixable) << "reported, never applied here";
}

}  // namespace
}  // namespace oxle::driver
