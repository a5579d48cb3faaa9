/*
 * Tests project_graph_is_certain on projects built from one entry text and optional extra files.
 * Each row expects false when the walk leaves something unread or unknown: an include not read, a
 * line of unknown activity, rules hidden in eval or unparsable text, rule words that do not
 * expand, or a parse or structure problem in any file. Lines in a known-false branch or a
 * target-specific variable using $(shell) leave it true.
 */
#include "rules/project_certainty.h"

#include <gtest/gtest.h>

#include "rules/project_rules_support.h"

namespace oxle::rules {
namespace {

using oxle::testing::ProjectFiles;
using oxle::testing::ScratchProject;

TEST(ProjectGraphIsCertain, OnlyWhenTheWalkSawEveryRule) {
    struct Case {
        std::string entry;
        ProjectFiles files;
        bool certain;
    };
    // "include Makefile" is listed among unread includes even though the entry file exists.
    const std::vector<Case> cases = {
        {"", {}, true},
        {"CC = cc\nall: main.o\n\t$(CC) -o $@ $^\nmain.o: main.c\n.PHONY: all\n# done\n", {}, true},
        {"OBJS = a.o\nall: $(OBJS)\n", {}, true},
        {"include a.mk\nall:\n", {{"a.mk", "x: y\n"}}, true},
        {"ifeq (a,a)\nall:\nelse\nother: $(shell x)\nendif\n", {}, true},
        {"ifeq (a,b)\ninclude missing.mk\n$(eval X)\nendif\n", {}, true},
        {"t: V = $(shell x)\n", {}, true},
        // Includes that are not read.
        {"include missing.mk\n", {}, false},
        {"-include missing.mk\n", {}, false},
        {"include $(shell ls)\n", {}, false},
        {"include Makefile\n", {}, false},
        // Lines whose activity is unknown or that hide rules.
        {"ifdef UNSET\nall:\nendif\n", {}, false},
        {"ifeq ($(shell x),1)\nendif\n", {}, false},
        {"$(eval all:)\n", {}, false},
        {"X := ${eval Y = 1}\n", {}, false},
        {"this is not make\n", {}, false},
        // Rule words that do not expand.
        {"all: $(shell ls)\n", {}, false},
        {"$(UNDEFINED_TARGET): x\n", {}, false},
        {"all: | $(shell ls)\n", {}, false},
        // Parse and structure problems, in any file.
        {"ifdef X\n", {}, false},
        {"endif\n", {}, false},
        {"include a.mk\n", {{"a.mk", "define X\n"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ScratchProject scratch;
        EXPECT_EQ(project_graph_is_certain(scratch.build(c.entry, c.files)), c.certain);
    }
}

}  // namespace
}  // namespace oxle::rules
