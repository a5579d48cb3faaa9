#include "rules/shell_style_reference_rule.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lint/fix_apply.h"
#include "rules/rule_set.h"
#include "rules/syntax_rules_support.h"

namespace oxle::rules {
namespace {

using oxle::testing::check_text;

struct Finding {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::string name;  // without the '$'
    bool fix = true;   // false in recipe text
};

lint::Diagnostic expected(const Finding& f) {
    lint::Diagnostic d;
    d.code = "MK211";
    d.message = fmt::format("'${}' reads the variable '{}' and the literal text '{}'", f.name, f.name.substr(0, 1),
                            f.name.substr(1));
    d.severity = lint::Severity::Warning;
    d.line = f.line;
    d.column = f.column;
    d.end_line = f.line;
    d.end_column = f.column + 1 + f.name.size();
    if (f.fix) {
        d.fix = lint::Fix{fmt::format("Read '{}' as one variable", f.name),
                          {lint::TextEdit{f.line, f.column, f.line, *d.end_column, fmt::format("$({})", f.name)}},
                          lint::Applicability::Unsafe};
        d.fixable = true;
    }
    return d;
}

struct Case {
    std::string text;
    std::vector<Finding> findings;
    std::string fixed;  // after every fix; empty: the text unchanged
};

void expect_cases(const std::vector<Case>& cases) {
    auto rule = make_rule("MK211", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<lint::Diagnostic> want;
        for (const Finding& f : c.findings) want.push_back(expected(f));
        const std::vector<lint::Diagnostic> got = check_text(*rule, c.text);
        EXPECT_EQ(got, want);
        EXPECT_EQ(lint::apply_fixes(c.text, got).text, c.fixed.empty() ? c.text : c.fixed);
    }
}

TEST(ShellStyleReferenceRuleTest, WhatCountsAsAShellStyleReference) {
    expect_cases({
        {"FOO = $HOME/bin\n", {{1, 7, "HOME"}}, "FOO = $(HOME)/bin\n"},
        {"X = $(VAR) ${VAR} $$VAR $A $@ $< $1X $\n", {}, ""},
        // "$$" pairs read left to right: the third '$' of a run starts a reference, the fourth does not.
        {"X = $$$AB $$$$CD\n", {{1, 7, "AB"}}, "X = $$$(AB) $$$$CD\n"},
        // The name ends at the first character that is not an ASCII letter, digit or '_'.
        {"X = $AB-C $A_1.x\n", {{1, 5, "AB"}, {1, 11, "A_1"}}, "X = $(AB)-C $(A_1).x\n"},
        // References inside calls and bracketed names are read too.
        {"X = $(info $VAR)\n", {{1, 12, "VAR"}}, "X = $(info $(VAR))\n"},
        {"X = ${$AB}\n", {{1, 7, "AB"}}, "X = ${$(AB)}\n"},
        // An unterminated reference ends the line's scan; what came before stays.
        {"X = $AB $(info $CD\n", {{1, 5, "AB"}}, "X = $(AB) $(info $CD\n"},
        {"X = $(A) $BC ${D\n", {{1, 10, "BC"}}, "X = $(A) $(BC) ${D\n"},
        {"X = $(if $(A),$BC) (\n", {{1, 15, "BC"}}, "X = $(if $(A),$(BC)) (\n"},
        {"X = $(if $(A),$BC) )\n", {{1, 15, "BC"}}, "X = $(if $(A),$(BC)) )\n"},
        // Columns count characters; a tab is one.
        {"X = \xC3\xA9 $AB\t\xC3\xBC $CD\n", {{1, 7, "AB"}, {1, 13, "CD"}}, "X = \xC3\xA9 $(AB)\t\xC3\xBC $(CD)\n"},
        // A known one-letter variable: the search goes on right after it.
        {"A = 1\nX = $ABC $A$BC\n", {{2, 12, "BC"}}, "A = 1\nX = $ABC $A$(BC)\n"},
        {"", {}, ""},
    });
}

TEST(ShellStyleReferenceRuleTest, RecipeTextAndComments) {
    expect_cases({
        // In recipe text a shell variable wants "$$": reported without a fix.
        {"all:\n\techo $PATH\n", {{2, 7, "PATH", false}}, ""},
        {"all: ; echo $PATH\n", {{1, 13, "PATH", false}}, ""},
        {"all: $AB ; echo $PATH\n", {{1, 6, "AB"}, {1, 17, "PATH", false}}, "all: $(AB) ; echo $PATH\n"},
        // Recipe and define-body lines are read whole, other lines up to a comment; an inline
        // recipe keeps its '#'.
        {"all:\n\techo # $HOME\n", {{2, 9, "HOME", false}}, ""},
        {"all: ; echo # $HOME\n", {{1, 15, "HOME", false}}, ""},
        {"define D\necho # $HOME\nendef\n", {{2, 8, "HOME"}}, "define D\necho # $(HOME)\nendef\n"},
        {"X = 1 # $HOME\nall: # $HOME\n# $HOME\n", {}, ""},
        // A continued recipe line is recipe text on every physical line.
        {"all:\n\techo a \\\n\t$HOME\n", {{3, 2, "HOME", false}}, ""},
        // The ';' of a target-specific value is no recipe.
        {"t: X := a;$HOME\n", {{1, 11, "HOME", false}}, ""},
    });
}

TEST(ShellStyleReferenceRuleTest, GlobalDefinitions) {
    expect_cases({
        // Any assignment of the letter, wherever it stands and whatever its operator.
        {"FOO = $HOME/bin\nH = x\n", {}, ""},
        {"ifeq (a,b)\nH := x\nendif\nFOO = $HOME\n", {}, ""},
        {"define H\nx\nendef\nall:\n\techo $HOME\n", {}, ""},
        {"override H += x\nY := $HOME\ninclude $HOME.mk\n", {}, ""},
        {"HO = x\nFOO = $HOME\n", {{2, 7, "HOME"}}, "HO = x\nFOO = $(HOME)\n"},
    });
}

TEST(ShellStyleReferenceRuleTest, TargetSpecificDefinitions) {
    expect_cases({
        // Known in the recipes of the target, of its prerequisites and of theirs in turn...
        {"t: P := x\nt:\n\techo $PX\n", {}, ""},
        {"t: P := x\nt: dep\ndep: sub\nsub:\n\techo $PX\n", {}, ""},
        {"t: P := x\nt: | dep\ndep:\n\techo $PX\n", {}, ""},
        // ...but not elsewhere...
        {"t: P := x\nother:\n\techo $PX\n", {{3, 7, "PX", false}}, ""},
        {"t: P := x\ndep:\n\techo $PX\nt: dep\ndep: t\n", {}, ""},
        // ...and a private one is not inherited, though its own target's recipe sees it.
        {"t: private P := x\nt: dep\ndep:\n\techo $PX\n", {{4, 7, "PX", false}}, ""},
        {"t: private P := x\nt:\n\techo $PX\n", {}, ""},
        // Patterns among the definition's targets, and parents found through patterns.
        {"%.o: P := x\nfoo.o:\n\techo $PX\nfoo.c:\n\techo $PX\n", {{5, 7, "PX", false}}, ""},
        {"t: P := x\nt: %.c\nfoo.c:\n\techo $PX\nfoo.h:\n\techo $PX\n", {{6, 7, "PX", false}}, ""},
        // A parent through a computed prerequisite is a parent of every target.
        {"t: P := x\nt: $(DEPS)\nany:\n\techo $PX\n", {}, ""},
        // A recipe whose targets, or whose ancestors, hold '$' or '%' cannot be judged: known.
        {"t: P := x\n%.o:\n\techo $PX\n", {}, ""},
        {"t: P := x\n$(T): dep\ndep:\n\techo $PX\n", {}, ""},
        {"t: private P := x\n$(T): dep\ndep:\n\techo $PX\n", {{4, 7, "PX", false}}, ""},
        {"$(T): P := x\nother:\n\techo $PX\n", {}, ""},
        // Exported, it reaches every recipe.
        {"t: export P = x\nother:\n\techo $PX\n", {}, ""},
        // Other immediate assignments for the same target see it; those for other targets do not.
        {"t: P := x\nt: Y := $PX\nu: Y := $PX\n", {{3, 9, "PX"}}, "t: P := x\nt: Y := $PX\nu: Y := $(PX)\n"},
        {"t: P := x\nt u: Y != echo $PX\n", {}, ""},
        // Deferred lines see it; rule, include, conditional, directive and immediate global
        // lines do not.
        {"t: P := x\nY = $PX\nu: Y = $PX\nY ?= $PX\n", {}, ""},
        {"t: P := x\nall: $PX\ninclude $PX.mk\nifdef $PX\nendif\nvpath %.c $PX\nY := $PX\n",
         {{2, 6, "PX"}, {3, 9, "PX"}, {4, 7, "PX"}, {6, 11, "PX"}, {7, 6, "PX"}},
         "t: P := x\nall: $(PX)\ninclude $(PX).mk\nifdef $(PX)\nendif\nvpath %.c $(PX)\nY := $(PX)\n"},
    });
}

// Inside the text of "$(foreach p,list,text)", "$p" reads the word of the current round.
TEST(ShellStyleReferenceRuleTest, LoopVariables) {
    expect_cases({
        {"$(foreach p,a b,$(eval _x_$p_uc := $(call uc,$p)))\n", {}, ""},
        {"all:\n\techo $(foreach p,a,$p_x) ${foreach p,a,$p_y}\n", {}, ""},
        // A loop spans the physical lines of its logical line, and a define body as a whole.
        {"$(foreach p,$(L),$(eval \\\n\t_c_$p_arch = $(filter $(_c_$p_pk),x)))\n", {}, ""},
        {"define T\n$(foreach p,a,\n$p_x)\nendef\n", {}, ""},
        // The name is read without its blanks; a computed one may be any name.
        {"X = $(foreach  p ,a,$p_x) $(foreach $(V),a,$q_x)\n", {}, ""},
        // The text runs to the call's own closer: later commas and plain brackets are text.
        {"X = $(foreach p,a,x,$p_y) $(foreach p,a,(,)$p_y)\n", {}, ""},
        // Nested loops bind both names, each in its own text only.
        {"X = $(foreach p,a,$(foreach q,b,$p_x$q_y))\n", {}, ""},
        {"X = $(foreach p,a,$(foreach q,b,x)$q_y)\n", {{1, 35, "q_y"}}, "X = $(foreach p,a,$(foreach q,b,x)$(q_y))\n"},
        // The list, text after the call, another name, another logical line: not bound.
        {"X = $(foreach p,$pl,x) $p_y $(foreach q,a,$p_z)\n",
         {{1, 17, "pl"}, {1, 24, "p_y"}, {1, 43, "p_z"}},
         "X = $(foreach p,$(pl),x) $(p_y) $(foreach q,a,$(p_z))\n"},
        {"X = $(foreach p,a,\nY = $p_x\n", {{2, 5, "p_x"}}, "X = $(foreach p,a,\nY = $(p_x)\n"},
        // An escaped loop runs only when eval reads its text, after "$p_x" was expanded.
        {"$(eval $$(foreach p,a,$p_x $$p_y))\n", {{1, 23, "p_x"}}, "$(eval $$(foreach p,a,$(p_x) $$p_y))\n"},
        // "foreach" followed by no blank is a variable name.
        {"X = $(foreach,p,a,$p_x)\n", {{1, 19, "p_x"}}, "X = $(foreach,p,a,$(p_x))\n"},
    });
}

// Every recipe of a long chain reads the variable, whose only definition no recipe inherits: each
// one is reported, and the inheritance is worked out once for the whole file.
TEST(ShellStyleReferenceRuleTest, LongChainOfRecipes) {
    constexpr std::size_t kRules = 5'000;
    std::string text = "x: P := 1\n";
    for (std::size_t i = 1; i <= kRules; ++i) text += fmt::format("a{}: a{}\n\techo $PX\n", i, i - 1);
    const auto found = check_text(*make_rule("MK211", {}), text);
    ASSERT_EQ(found.size(), kRules);
    EXPECT_EQ(found.back(), expected({2 * kRules + 1, 7, "PX", false}));
    // Defined for the chain's last target, it reaches every recipe below it.
    text += fmt::format("a{}: P := 2\n", kRules + 1);
    text += fmt::format("a{}: a{}\n", kRules + 1, kRules);
    EXPECT_TRUE(check_text(*make_rule("MK211", {}), text).empty());
}

}  // namespace
}  // namespace oxle::rules
