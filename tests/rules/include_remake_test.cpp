#include "rules/include_remake.h"

#include <algorithm>
#include <map>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "project/small_stack_thread.h"
#include "rules/project_rules_support.h"

namespace oxle::rules {
namespace {

using oxle::testing::ProjectFiles;
using oxle::testing::ScratchProject;

// Whether `word` can be remade in the project of `entry` with `files` on disk.
bool remakable(const std::string& entry, const ProjectFiles& files, std::string_view word) {
    ScratchProject scratch;
    const project::Project project = scratch.build(entry, files);
    IncludeRemakeTest test(project);
    return test.include_can_be_remade(word);
}

// Inside the search, the match-anything rule makes only names the project mentions as include
// words or prerequisites of explicit rules, unless some of those are not known.
TEST(IncludeRemakeTest, MatchAnythingRulesMakeOnlyMentionedNamesBelowTheTop) {
    const std::string rules = "%: %.src\n\ttouch $@\n%.mk: %.gen\n\ttouch $@\n";
    const ProjectFiles disk = {{"out.gen.src", ""}};
    struct Case {
        std::string extra;
        bool remakable;
    };
    const std::vector<Case> cases = {
        {"", false},
        {"all: out.gen\n", true},
        {"all: | out.gen\n", true},
        {"-include out.gen\n", true},
        {"-include ./out.gen\n", true},
        {"all: ./out.gen\n", true},
        {"all: out.gen.x\n", false},
        // Static pattern rules mention their prerequisites with the stem filled in.
        {"x.out: x.%: %.gen\n", true},
        {"x.out: y.%: %.gen\n", false},
        {"x.out: x.$(P): %.gen\n", true},
        // What the project cannot name, it may mention.
        {"-include $(NOPE)\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        EXPECT_EQ(remakable(rules + c.extra, disk, "out.mk"), c.remakable);
    }
    // A terminal match-anything rule is tried whatever the names.
    EXPECT_TRUE(remakable("%:: %.src\n\ttouch $@\n%.mk: %.gen\n\ttouch $@\n", disk, "out.mk"));
}

// Rules "%a", "%aa", ... each need a name that every one of them matches again, so the search
// tries every order of them: n! calls.
std::string permuting_rules(std::size_t count, std::size_t prerequisite_length = 0) {
    std::string text;
    const std::string prerequisite(std::max(count + 1, prerequisite_length), 'a');
    for (std::size_t i = 1; i <= count; ++i) {
        text += fmt::format("%{}: %{}\n\ttouch $@\n", std::string(i, 'a'), prerequisite);
    }
    return text;
}

TEST(IncludeRemakeTest, AnExhaustedSearchCountsAsRemakable) {
    EXPECT_FALSE(remakable(permuting_rules(3), {}, "xa"));
    EXPECT_TRUE(remakable(permuting_rules(9), {}, "xa"));  // 9! calls
    EXPECT_FALSE(remakable(permuting_rules(9), {}, "xb"));
}

TEST(IncludeRemakeTest, NamesThatGrowAtEveryStepEndTheSearchEarly) {
    ScratchProject scratch;
    const project::Project project = scratch.build(permuting_rules(200, 2'000));
    std::size_t asked = 0;
    IncludeRemakeTest test(project, [&](const std::string&) {
        ++asked;
        return false;
    });
    EXPECT_TRUE(test.include_can_be_remade("xa"));
    EXPECT_LT(asked, 100u);  // far from the step budget
}

TEST(IncludeRemakeTest, AsksAboutEachPathOnce) {
    ScratchProject scratch;
    const project::Project project =
        scratch.build(permuting_rules(6) + "%.mk: common.in %.in\n\ttouch $@\n", {{"b.in", ""}});
    std::map<std::string, int> asked;
    IncludeRemakeTest test(project, [&](const std::string& path) {
        ++asked[path];
        return path == scratch.dir / "b.in";
    });
    EXPECT_FALSE(test.include_can_be_remade("xa"));
    EXPECT_FALSE(test.include_can_be_remade("./xa"));
    EXPECT_FALSE(test.include_can_be_remade("ya"));
    EXPECT_FALSE(test.include_can_be_remade("a.mk"));
    EXPECT_FALSE(test.include_can_be_remade("b.mk"));
    // The permutations reach the same names in thousands of calls.
    ASSERT_GT(asked.size(), 20u);
    EXPECT_EQ(asked.at(scratch.dir / "common.in"), 1);
    for (const auto& [path, count] : asked) EXPECT_EQ(count, 1) << path;
}

TEST(IncludeRemakeTest, ALongChainOfPatternRulesNeedsNoDeepStack) {
    constexpr std::size_t kLength = 5'000;
    std::string text;
    for (std::size_t i = 0; i < kLength; ++i) text += fmt::format("%.s{}: %.s{}\n\ttouch $@\n", i, i + 1);
    ScratchProject scratch;
    const project::Project project = scratch.build(text, {{fmt::format("x.s{}", kLength), ""}});
    project::project_targets(project);
    bool remade = false;
    project::testing::run_on_small_stack(64 * 1024, [&] {
        IncludeRemakeTest test(project);
        remade = test.include_can_be_remade("x.s0");
    });
    EXPECT_TRUE(remade);
}

}  // namespace
}  // namespace oxle::rules
