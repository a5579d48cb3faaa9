/*
 * Tests find_pattern_producer, which decides whether some pattern rule of a project could make a
 * given name in the given directories. search_state gathers the project's declared target names
 * into an InputSearchState over the real file system. For each case, expect_producers builds a
 * scratch project, searches the root plus any extra directories with a fresh budget of
 * kProducerSearchSteps, and compares the boolean answer.
 */
#include "rules/prerequisites/pattern_producers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/paths.h"
#include "project/project.h"
#include "rules/project_rules_support.h"
#include "rules/prerequisites/static_prerequisites.h"

namespace oxle::rules::prerequisites {
namespace {

using oxle::testing::ProjectFiles;
using oxle::testing::ScratchProject;

// Declared targets are passed so a prerequisite that an explicit rule makes counts as available,
// as in the "foo.c:" case.
InputSearchState search_state(const project::Project& project) {
    std::set<std::string, std::less<>> declared;
    for (std::string& name : declared_target_names(project, {})) declared.insert(std::move(name));
    return InputSearchState(std::move(declared), {}, real_file_system());
}

struct ProducerCase {
    std::string entry;
    std::string name;
    bool expected;
    ProjectFiles files = {};
    std::vector<std::string> extra_directories = {};
};

void expect_producers(const std::vector<ProducerCase>& cases) {
    for (const ProducerCase& c : cases) {
        SCOPED_TRACE(c.entry + " -> " + c.name);
        ScratchProject scratch;
        const project::Project project = scratch.build(c.entry, c.files);
        std::vector<std::string> directories = {join_path(project.root, ".")};
        for (const std::string& extra : c.extra_directories) directories.push_back(join_path(project.root, extra));
        InputSearchState state = search_state(project);
        std::size_t budget = kProducerSearchSteps;
        // The budget is passed by reference and used up by the search; no static-pattern target is
        // excluded.
        EXPECT_EQ(find_pattern_producer(project, c.name, directories, true, budget, std::nullopt, state), c.expected);
    }
}

// A pattern applies when its prerequisite exists, is declared, has a built-in input such as foo.y,
// or comes from another pattern. Double-colon patterns need the file itself, while a pattern with
// no recipe, or grouped targets, answer true.
TEST(PatternProducers, PrerequisitesMustBeThereOrMakeable) {
    const std::string compile = "%.o: %.c\n\tcc -c $<\n";
    expect_producers({
        {"out:\n", "foo.o", false},
        {compile, "foo.o", false},
        {compile, "foo.o", true, {{"foo.c", ""}}},
        {compile + "foo.c:\n\tgen\n", "foo.o", true},
        {compile, "foo.o", true, {{"foo.y", ""}}},
        {compile, "sub/foo.o", true, {{"sub/foo.c", ""}}},
        {compile + "%.c: %.y\n\tyacc $<\n", "foo.o", true},
        {"%.o:: %.c\n\tcc -c $<\n", "foo.o", false},
        {"%.o:: %.c\n\tcc -c $<\n", "foo.o", true, {{"foo.c", ""}}},
        {"%.o: %.c\n", "foo.o", true},
        {"%.o %.d &: %.c\n\tcc -c $<\n", "foo.o", true},
        {"lib%.so.1: %.c\n\tcc $<\n", "libx.so.1", true},
        {"src/%.o: src/%.c\n\tcc $<\n", "src/foo.o", false},
        {"src/%.o: src/%.c\n\tcc $<\n", "src/foo.o", true, {{"src/foo.c", ""}}},
    });
}

// The prefixed pattern "lib%.a" gives false for "bar.x", while "s.%" and "%,v" still answer true
// for it.
TEST(PatternProducers, NamesAPatternDoesNotMatch) {
    expect_producers({
        // A pattern that begins with '%' may make any name through some suffix chain.
        {"%.o: %.c\n\tcc $<\n", "bar.x", true},
        {"lib%.a: %.o\n\tar $@\n", "bar.x", false},
        {"lib%.a: %.o\n\tar $@\n", "lib", true},
        {"s.%: %\n\tsccs\n", "bar.x", true},
        {"%,v: %\n\tci\n", "bar.x", true},
    });
}

// An extra directory outside the root, whether absent or reached through "..", answers true; one
// inside it is searched normally.
TEST(PatternProducers, DirectoriesOutsideTheRootAnswerYes) {
    expect_producers({
        {"lib%.a: %.o\n\tar $@\n", "bar.x", true, {}, {"/nonexistent-oxle-dir"}},
        {"lib%.a: %.o\n\tar $@\n", "bar.x", true, {}, {"../elsewhere"}},
        {"lib%.a: %.o\n\tar $@\n", "bar.x", false, {}, {"inside"}},
    });
}

// Every (pattern, directory) pair takes a step: more pairs than the budget end in "yes"
// without being walked.
TEST(PatternProducers, BudgetRunsOutTowardsYes) {
    // 200 patterns times 50 directories cost 10000 steps and the answer stays false; a 51st
    // directory makes 10200 pairs, more than the budget, and the answer turns true.
    std::string many;
    for (std::size_t i = 0; i < 200; ++i) many += "lib%.a" + std::to_string(i) + ": %.o\n\tar $@\n";
    ScratchProject scratch;
    const project::Project project = scratch.build(many);
    InputSearchState state = search_state(project);
    std::vector<std::string> directories(50, join_path(project.root, "."));
    std::size_t budget = kProducerSearchSteps;
    EXPECT_FALSE(find_pattern_producer(project, "bar.x", directories, true, budget, std::nullopt, state));
    // Each pattern and directory pair cost exactly one step.
    EXPECT_EQ(budget, kProducerSearchSteps - 200 * 50);
    directories.push_back(join_path(project.root, "."));
    budget = kProducerSearchSteps;
    EXPECT_TRUE(find_pattern_producer(project, "bar.x", directories, true, budget, std::nullopt, state));
}

}  // namespace
}  // namespace oxle::rules::prerequisites
