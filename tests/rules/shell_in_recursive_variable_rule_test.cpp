#include "rules/shell_in_recursive_variable_rule.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "rules/rule_set.h"
#include "rules/rule_support.h"
#include "rules/syntax_rules_support.h"

namespace oxle::rules {
namespace {

using oxle::testing::check_text;

struct Finding {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::string name = "X";
};

struct Case {
    std::string text;
    std::vector<Finding> findings;
};

void expect_cases(const std::vector<Case>& cases) {
    const auto rule = make_rule("MK213", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<lint::Diagnostic> want;
        for (const Finding& f : c.findings) {
            want.push_back(finding_at("MK213", fmt::format("'{}' runs its $(shell ...) again every time it is read", f.name),
                                      f.line, f.column, lint::Severity::Warning));
        }
        EXPECT_EQ(check_text(*rule, c.text), want);
    }
}

TEST(ShellInRecursiveVariableRule, ShellCallsInRecursiveValues) {
    expect_cases({
        {"NOW = $(shell date)\n", {{1, 1, "NOW"}}},
        {"NOW := $(shell date)\nNOW2 ::= $(shell date)\nNOW3 != date\nNOW4 :::= $(shell date)\n", {}},
        {"X = ${shell date}\n", {{1, 1}}},
        {"X = $(strip $(shell date))\n", {{1, 1}}},
        {"define X\n$(shell date)\nendef\n", {{1, 1}}},
        {"  export X = $(shell date)\n", {{1, 3}}},
        // No call: an escaped dollar, a bare word, another function, a dead branch.
        {"X = $$(shell date)\n", {}},
        {"X = $(shell)\nY = $(shellx date)\n", {}},
        {"X = $(if ,$(shell date))\n", {}},
        // Written for $(call ...) or a recipe.
        {"F = $(shell ls $(1))\nT = $(shell stat $@)\nD = $(shell mkdir -p $(@D))\nG = $(shell ls ${2})\n", {}},
        {"X = $(shell echo $$(1) $$@)\n", {{1, 1}}},
        // The visit of references ends at an unterminated one, before the "$@".
        {"X = $(shell echo $(foo $@\n", {{1, 1}}},
        // A statically false branch is passed over.
        {"ifeq (a,b)\nX = $(shell date)\nendif\n", {}},
        {"ifeq ($(A),b)\nX = $(shell date)\nendif\n", {{2, 1}}},
    });
}

TEST(ShellInRecursiveVariableRule, FlavoursThatAppendAndDefaultMeet) {
    expect_cases({
        {"NOW := x\nNOW ?= $(shell date)\n", {}},
        {"NOW ?= $(shell date)\n", {{1, 1, "NOW"}}},
        {"ifeq ($(A),b)\nNOW := x\nendif\nNOW ?= $(shell date)\n", {{4, 1, "NOW"}}},
        {"X := a\nX += $(shell date)\n", {}},
        {"X = a\nX += $(shell date)\n", {{2, 1}}},
        {"X += $(shell date)\n", {{1, 1}}},
        // A definite override assignment is kept by a later plain one.
        {"override X := a\nX = $(shell date)\n", {}},
        {"override X := a\nundefine X\nX = $(shell date)\n", {}},
        {"override X := a\noverride undefine X\nX = $(shell date)\n", {{3, 1}}},
        {"X := a\nundefine X\nX += $(shell date)\n", {{3, 1}}},
        // An undefine of a computed name concerns every global variable.
        {"X := a\nundefine $(V)\nX += $(shell date)\n", {{3, 1}}},
        {"override X := a\nundefine $(V)\nX = $(shell date)\n", {}},
        {"override X := a\noverride undefine $(V)\nX = $(shell date)\n", {{3, 1}}},
        // On a line of unknown activity it only makes the earlier value uncertain.
        {"X := a\nifeq ($(A),b)\nundefine X\nendif\nX ?= $(shell date)\n", {{5, 1}}},
        {"X := a\nifeq ($(A),b)\nundefine X\nendif\nX += $(shell date)\n", {}},
        // A target's own variable: "?=" meets the global value when the target has none.
        {"X := a\nprog: X ?= $(shell date)\n", {}},
        {"prog: X = a\nprog: X += $(shell date)\nX := b\n", {{2, 1}}},
        {"X := a\nprog: X += $(shell date)\n", {{2, 1}}},
    });
}

TEST(ShellInRecursiveVariableRule, SimpleReplacementBeforeAnyRead) {
    expect_cases({
        {"X = $(shell date)\nX := fixed\n", {}},
        {"X = $(shell date)\n\n# note\nX != date\n", {}},
        {"X = $(shell date)\nout: $(X)\nX := fixed\n", {{1, 1}}},
        {"X = $(shell date)\ninclude other.mk\nX := fixed\n", {{1, 1}}},
        {"X = $(shell date)\n# sets X\nX := fixed\n", {{1, 1}}},
        // The name anywhere in the text counts, also inside a longer word.
        {"X = $(shell date)\nXY := 1\nX := fixed\n", {{1, 1}}},
        {"X = $(shell date)\nifeq ($(A),b)\nX := fixed\nendif\n", {{1, 1}}},
        {"X = $(shell date)\nX = fixed\n", {{1, 1}}},
        {"override X = $(shell date)\nX := fixed\n", {{1, 1}}},
        {"X = $(shell date)\noverride X := fixed\n", {}},
        {"a b: X = $(shell date)\na b: X := y\n", {}},
        {"prog: X = $(shell date)\nX := y\n", {{1, 1}}},
        // A continued assignment: lines after its last line count, its own do not.
        {"X = $(shell date) \\\n  X\nX := fixed\n", {}},
        // Each assignment meets its own next assignment of the name.
        {"X = $(shell a)\nX := b\nX = $(shell c)\nY = X\nX := d\nZ = $(shell e)\nW = 1\nZ := f\n", {{3, 1}}},
    });
}

TEST(UndefineDirectives, NamesOverrideAndActivity) {
    const auto parsed = syntax::parse_makefile(
        "undefine A # comment\n"
        "override undefine B\n"
        "undefine $(C)\n"
        "ifeq ($(D),1)\n"
        "undefine E\n"
        "endif\n"
        "ifeq (a,b)\n"
        "undefine F\n"
        "endif\n"
        "export G\n"
        "undefine\n");
    const std::vector<UndefineDirective> want = {
        {"A", 1, syntax::StaticBranch::Active, false},
        {"B", 2, syntax::StaticBranch::Active, true},
        {std::nullopt, 3, syntax::StaticBranch::Active, false},
        {"E", 5, syntax::StaticBranch::Unknown, false},
    };
    EXPECT_EQ(undefine_directives(parsed), want);
}

}  // namespace
}  // namespace oxle::rules
