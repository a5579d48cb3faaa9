#include "rules/undefined_variable_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/paths.h"
#include "rules/project_rules_support.h"
#include "rules/rule_set.h"

namespace oxle::rules {
namespace {

using oxle::testing::ProjectFiles;
using oxle::testing::ScratchProject;

struct Expected {
    std::string message;  // "{dir}" stands for the display path of the scratch directory
    std::uint64_t line;
    std::uint64_t column;
    std::string file = "Makefile";
};

struct Case {
    std::string entry;
    std::vector<Expected> findings;
    ProjectFiles files = {};
    lint::UndefinedVariableState state = {};
};

std::string undefined(std::string_view name) { return fmt::format("Variable '{}' is referenced but not defined", name); }

std::string early(std::string_view name, std::string_view where) {
    return fmt::format("Variable '{}' is read before {} defines it", name, where);
}

std::string with_dir(std::string text, const ScratchProject& scratch) {
    const std::string dir = display_path(scratch.dir.path());
    if (auto at = text.find("{dir}"); at != std::string::npos) text.replace(at, 5, dir);
    return text;
}

void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto rule = make_rule("MK208", c.state);
        ScratchProject scratch;
        const project::Project project = scratch.build(c.entry, c.files);
        std::vector<lint::Diagnostic> want;
        for (const Expected& e : c.findings) {
            want.push_back(scratch.finding("MK208", with_dir(e.message, scratch), e.line, e.column,
                                           lint::Severity::Warning, e.file));
        }
        EXPECT_EQ(rule->check_project(project), want);
        EXPECT_TRUE(rule->check(project.files[0].parsed, project.files[0].source).empty());
    }
}

TEST(UndefinedVariableRule, ReferencesThatNothingDefines) {
    const lint::UndefinedVariableState external{{}, {"EXTRA"}};
    const lint::UndefinedVariableState predefined{{"EXTRA"}, {}};
    expect_cases({
        {"CFLAGS := -O2 $(EXTRA)\n", {{undefined("EXTRA"), 1, 15}}},
        {"CFLAGS := -O2 $(EXTRA)\n", {}, {}, external},
        {"CFLAGS := -O2 $(EXTRA)\n", {}, {}, predefined},
        // Every line kind outside recipes (inline ones too) and define blocks, each reference
        // where it is written. Activity is known for a logical line's first line only, so a
        // reference on a continuation line is not reported.
        {"out: $(DEPS) ; echo $(INLINE)\n\techo $(RECIPE)\ninclude $(INC)x.mk\n"
         "define M\n$(BODY)\nendef\nvpath %.c $(VP)\nout2: $(D2) \\\n  $(D3) ; \\\n  echo $(I2) \\\n  $(I3)\n"
         "out3: ; echo $(I4) \\\n  $(I5)\n",
         {{undefined("DEPS"), 1, 6}, {undefined("INC"), 3, 9}, {undefined("VP"), 7, 11}, {undefined("D2"), 8, 7}}},
        // A conditional line has the activity of the branch it opens: not True when the
        // condition is not statically known.
        {"ifneq ($(COND),)\nendif\n", {}},
        // Built-in, automatic, function and computed names are never reported; a literal name
        // inside a call or a computed name is.
        {"X := $(MAKE) $(CURDIR) $(MAKECMDGOALS) $(MAKE_RESTARTS) $(CC) $@ $(@D)\n", {}},
        {"X := $(call f,x) $(wildcard *.c) $($(NAME))\n", {{undefined("NAME"), 1, 36}}},
        // One finding per reference, in reference order, in whichever file holds it.
        {"A := $(U) $(U)\ninclude b.mk\n",
         {{undefined("U"), 1, 6}, {undefined("U"), 1, 11}, {undefined("V"), 1, 8, "b.mk"}},
         {{"b.mk", "B := x $(V)\n"}}},
        // Defined anywhere in the project on an active line, even after the reference: the
        // reference itself is fine (and a recursive variable is read later anyway).
        {"A = $(B)\nB = x\n", {}},
        {"A = $(B)\ninclude b.mk\n", {}, {{"b.mk", "B = x\n"}}},
        // A statically false branch neither reports its references nor defines its names.
        {"ifeq (a,b)\nX := 1\nY := $(NOPE)\nendif\nY := $(X)\n", {{undefined("X"), 5, 6}}},
        // A definition on a line of unknown activity does not count either.
        {"ifeq ($(shell uname),Linux)\nB := x\nendif\nA = $(B)\n", {{undefined("B"), 4, 5}}},
    });
}

TEST(UndefinedVariableRule, ReadsBeforeTheDefinition) {
    expect_cases({
        {"\n\nA := $(B)\n\nB := x\n", {{early("B", "line 5"), 3, 6}}},
        {"A := $(B)\ninclude b.mk\n", {{early("B", "{dir}/b.mk:1"), 1, 6}}, {{"b.mk", "B := x\n"}}},
        // Read in an included file, defined back in the entry: the location names the entry.
        {"include a.mk\nB := x\n", {{early("B", "{dir}/Makefile:2"), 1, 6, "a.mk"}}, {{"a.mk", "A := $(B)\n"}}},
        // A deferred assignment reads nothing when it is made.
        {"A = $(B)\nB := x\n", {}},
        // Only a definite definition that leaves a value counts: an empty one or one on an
        // uncertain line does not, and the name counts as undefined where it is read.
        {"A := $(B)\nifeq ($(shell uname),Linux)\nB := x\nendif\n", {{undefined("B"), 1, 6}}},
        {"A := $(B)\nB :=\nB := y\n", {{early("B", "line 3"), 1, 6}}},
        {"A := $(B)\nB :=\n", {}},
        // A continued assignment: the reference's own physical line and column.
        {"A := x \\\n  y \\\n  $(B)\nB := z\n", {{early("B", "line 4"), 3, 3}}},
        // A read through another variable: no reference to the name on the reading lines.
        {"C = $(B)\nA := $(C)\nB := z\n", {{early("B", "line 3"), 2, 1}}},
        // Undefined references come first, then the early reads.
        {"A := $(B)\nC := $(U)\nB := x\n", {{undefined("U"), 2, 6}, {early("B", "line 3"), 1, 6}}},
    });
}

}  // namespace
}  // namespace oxle::rules
