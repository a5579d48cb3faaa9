/*
 * Table-driven tests for recipe_creates_target, which decides whether one recipe command line
 * makes a file named after its target. The first test uses a default OperandMode with no project,
 * so only literal operands and the automatic variable $@ can name the target. The second test
 * builds a project from Makefile text in a scratch directory and passes it in OperandMode, so
 * variable references in mkdir operands are expanded against that project. SCOPED_TRACE labels
 * each row so a failure shows which target and command broke.
 */
#include "rules/target_creation.h"

#include <gtest/gtest.h>

#include "project/project.h"
#include "support/scratch_dir.h"

namespace oxle::rules {
namespace {

// A row is true only when the whole line is a single mkdir, compiler -o or touch command and some
// operand resolves to the target. Chains with "&&", pipes, ";", redirections, option arguments
// such as -m 755 or -c, and unresolved variables all give false. After several -o options the last
// one decides, so "-o x -o all" names all. A leading ./ is accepted for mkdir and touch operands
// but not for a compiler output.
TEST(RecipeCreatesTarget, CommandsThatMakeAFileOfTheTargetsName) {
    struct Case {
        std::string target;
        std::string command;
        bool creates;
    };
    const std::vector<Case> cases = {
        {"build", "mkdir -p build", true},
        {"build", "mkdir -p ./build/", true},
        {"build", "mkdir -- build", true},
        {"build", "mkdir -p $@", true},
        {"build", "mkdir --parents ././build//", true},
        {"build", "mkdir other build", true},
        {"build", "mkdir -- -p build", false},  // an operand starting with '-' is refused, even after "--"
        {"build", "mkdir -m 755 build", false},
        {"build", "mkdir -p build && cd build", false},
        {"build", "mkdir -p `$(OUT)`", false},
        {"build", "mkdir -p $(OUT)", false},
        {"build", "mkdir build other;", false},
        {"build", "mkdir build 'a b'", false},  // every operand must be a plain path
        {"build", "mkdir build 'a*'", false},
        {"build", "mkdir -p", false},
        {"build", "mkdir", false},
        {"build", "mkdir -p buildx", false},
        {"all", "cc -o all main.o", true},
        {"all", "$(CC) -oall main.o", true},
        {"all", "g++ main.o -o $@", true},
        {"all", "clang++ -o x -o all", true},  // the last output wins
        {"all", "${CXX} -o ${@}", true},
        {"all", "c++ -o all", true},
        {"all", "clang -o all", true},
        {"all", "${CC} -o all", true},
        {"all", "$(CXX) -o all", true},
        {"all", "cc -c main.c", false},
        {"all", "cc main.o -o", false},
        {"all", "cc -o ./all main.o", false},
        {"all", "gcc -o all main.o | tee log", false},
        {"all", "cc", false},
        {"all", "ld -o all main.o", false},
        {"check", "touch check", true},
        {"check", "touch -- ./check", true},
        {"check", "touch a $(@)", true},
        {"check", "touch -c check", false},
        {"check", "touch $(STAMP)", false},
        {"check", "touch", false},
        {"check", "touch --", false},
        {"check", "echo check > check", false},
        // The program word is read once the shell has removed quotes and backslashes.
        {"build", "mk'dir' build", true},
        {"all", "\"g\"c\\c -o all", true},
        {"all", "cl\"ang\"++ -o all", true},
        {"all", "$(C'C') -o all", true},
        {"check", "to\\uch check", true},
        // The command word must have 2 to 7 bytes and be one of the known ones.
        {"x", "/bin/mkdir x", false},
        {"x", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + ": " + c.command);
        // With no project in the mode, $(OUT) cannot be resolved, so "mkdir -p $(OUT)" is false
        // here. The project test below shows it true once OUT expands to build.
        EXPECT_EQ(recipe_creates_target(c.command, c.target, OperandMode{}), c.creates);
    }
}

// Every row checks against the target "build", and the Makefile text decides what $(OUT) becomes.
// A target-specific assignment makes the row false, even one made for another target (x or t). So
// do a != shell assignment, an undefined or empty value, a value of two words, and a value that
// looks like an option.
TEST(RecipeCreatesTarget, ProjectModeExpandsMkdirOperands) {
    struct Case {
        std::string makefile;
        std::string command;
        bool creates;
    };
    const std::vector<Case> cases = {
        {"OUT := build\n", "mkdir -p $(OUT)", true},
        {"OUT = bu$(X)\nX = ild\n", "mkdir -p $(OUT)/", true},
        {"OUT := build\nx: OUT := other\n", "mkdir -p $(OUT)", false},
        {"OUT = bu$(X)\nX = ild\nt: X = y\n", "mkdir -p $(OUT)", false},
        {"OUT != echo build\n", "mkdir -p $(OUT)", false},
        {"", "mkdir -p $(OUT)", false},
        {"OUT :=\n", "mkdir -p $(OUT)", false},
        {"OUT := a b\n", "mkdir -p $(OUT)", false},
        {"OUT := -p\n", "mkdir $(OUT)", false},
        {"", "mkdir -p $@", true},
        {"", "mkdir -p build", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.makefile + c.command);
        // Each row gets its own scratch directory, so one row's Makefile never affects another's.
        oxle::testing::ScratchDir dir;
        auto project = project::build_project_from_source(dir / "Makefile", c.makefile, project::ProjectOptions{});
        // ASSERT leaves the whole test if the project failed to build, because the next line
        // dereferences it.
        ASSERT_TRUE(project);
        // The mode borrows a pointer to the project held by the result; the project lives until
        // the end of this iteration, which covers the call.
        EXPECT_EQ(recipe_creates_target(c.command, "build", OperandMode{&*project}), c.creates);
    }
}

}  // namespace
}  // namespace oxle::rules
