/*
 * Tests the naming-style predicate `follows_naming_style` and the two naming rules built on it:
 * MK102 for variables and MK103 for targets. Each rule is configured with a `NamingState` that
 * carries the required style. Expected output is written as line, column and message triples,
 * which `expected` expands into full Warning diagnostics under the rule's code.
 */
#include "rules/naming_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/rule_set.h"
#include "rules/syntax_rules_support.h"

namespace oxle::rules {
namespace {

using lint::NamingStyle;
using testing::check_text;

// One expected finding. The code and severity are filled in by `expected`, so cases list only what
// differs between findings.
struct Finding {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::string message;
};

// Keeps the findings in their given order, so each case must list them in the order the rule
// reports them. Diagnostic fields not set here keep their defaults in the expected value, so any
// other field the rule fills in would fail the comparison.
std::vector<lint::Diagnostic> expected(std::string_view code, const std::vector<Finding>& findings) {
    std::vector<lint::Diagnostic> out;
    for (const Finding& f : findings) {
        lint::Diagnostic d;
        d.code = std::string(code);
        d.message = f.message;
        d.line = f.line;
        d.column = f.column;
        d.severity = lint::Severity::Warning;
        out.push_back(std::move(d));
    }
    return out;
}

TEST(NamingStyleTest, CaseTest) {
    struct Case {
        std::string name;
        bool upper;
        bool lower;
    };
    // The table pins down the rule. A name with no cased letter ("", "_1-2.3/", "٣") passes both
    // styles. Non-ASCII letters count by their case, so "ÄÖÜ" is upper and "äöü" is lower. The
    // titlecase "ǅ" and the caseless "中文" pass neither style. Letters inside a reference are
    // tested too, so "$(BUILD_DIR)/x.o" mixes cases and fails both.
    const std::vector<Case> cases = {
        {"CFLAGS", true, false},    {"cflags", false, true},      {"CC_2", true, false},
        {"_X", true, false},        {"Mixed", false, false},      {"", true, true},
        {"_1-2.3/", true, true},    {"$(BUILD_DIR)/x.o", false, false},
        {"ÄÖÜ", true, false},       {"äöü", false, true},         {"ǅ", false, false},
        {"中文", false, false},     {"Ⅻ", true, false},           {"٣", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(follows_naming_style(c.name, NamingStyle::UpperCase), c.upper) << c.name;
        EXPECT_EQ(follows_naming_style(c.name, NamingStyle::LowerCase), c.lower) << c.name;
    }
    // These texts are the style names that appear in the rules' messages.
    EXPECT_EQ(naming_style_text(NamingStyle::UpperCase), "UPPER_CASE");
    EXPECT_EQ(naming_style_text(NamingStyle::LowerCase), "lower_case");
}

// Both rules share the same kind of metadata: Style category, no fix, and a per-file check only.
TEST(NamingRulesTest, Flags) {
    const auto variables = make_rule("MK102", lint::NamingState{NamingStyle::UpperCase});
    const auto targets = make_rule("MK103", lint::NamingState{NamingStyle::LowerCase});
    EXPECT_EQ(variables->code(), "MK102");
    EXPECT_EQ(variables->name(), "Variable naming convention");
    EXPECT_EQ(variables->description(), "Variables should follow the configured naming convention for consistency.");
    EXPECT_EQ(targets->code(), "MK103");
    EXPECT_EQ(targets->name(), "Target naming convention");
    EXPECT_EQ(targets->description(), "Targets should follow the configured naming convention for consistency.");
    for (const auto& rule : {variables, targets}) {
        EXPECT_EQ(rule->category(), lint::Category::Style);
        EXPECT_FALSE(rule->fixable());
        EXPECT_FALSE(rule->fix_is_unsafe());
        EXPECT_FALSE(rule->project_scope());
        EXPECT_FALSE(rule->formats());
    }
}

// Shared by both Findings tests. The name serves only as the trace label.
struct Case {
    std::string name;
    NamingStyle style;
    std::string text;
    std::vector<Finding> findings;
};

TEST(VariableNamingRuleTest, Findings) {
    // These cases show which declarations MK102 inspects. Modifiers such as `export` are skipped,
    // yet the column stays 1. Target-specific assignments, `define` blocks, special variables and
    // names containing references are all checked, and "GRÖSSE" counts as UPPER_CASE.
    const std::vector<Case> cases = {
        {"UpperFollows", NamingStyle::UpperCase, "CFLAGS = -O2\n", {}},
        {"LowerReported", NamingStyle::UpperCase, "cflags = -O2\n",
         {{1, 1, "Variable 'cflags' does not follow UPPER_CASE convention"}}},
        {"DigitsAndUnderscore", NamingStyle::UpperCase, "CC_2 = x\n_X = 1\n", {}},
        {"MixedFailsUpper", NamingStyle::UpperCase, "Mixed = 1\n",
         {{1, 1, "Variable 'Mixed' does not follow UPPER_CASE convention"}}},
        {"MixedFailsLower", NamingStyle::LowerCase, "Mixed = 1\n",
         {{1, 1, "Variable 'Mixed' does not follow lower_case convention"}}},
        {"LowerStyle", NamingStyle::LowerCase, "cflags = 1\nCFLAGS = 2\n",
         {{2, 1, "Variable 'CFLAGS' does not follow lower_case convention"}}},
        {"ModifiersAndColumn", NamingStyle::UpperCase, "export foo := 1\n",
         {{1, 1, "Variable 'foo' does not follow UPPER_CASE convention"}}},
        {"TargetSpecificTested", NamingStyle::UpperCase, "all: foo = 1\n",
         {{1, 1, "Variable 'foo' does not follow UPPER_CASE convention"}}},
        {"DefineTested", NamingStyle::UpperCase, "define body\nx\nendef\n",
         {{1, 1, "Variable 'body' does not follow UPPER_CASE convention"}}},
        {"SpecialVariableTested", NamingStyle::LowerCase, ".DEFAULT_GOAL := all\n",
         {{1, 1, "Variable '.DEFAULT_GOAL' does not follow lower_case convention"}}},
        {"ReferenceLettersTested", NamingStyle::UpperCase, "$(prefix)_DIR = 1\n",
         {{1, 1, "Variable '$(prefix)_DIR' does not follow UPPER_CASE convention"}}},
        {"CaselessLetterFailsBoth", NamingStyle::UpperCase, "名前 = 1\n",
         {{1, 1, "Variable '名前' does not follow UPPER_CASE convention"}}},
        {"NonAsciiCase", NamingStyle::UpperCase, "GRÖSSE = 1\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rule is built for each case because the configured style differs from case to
        // case.
        EXPECT_EQ(check_text(*make_rule("MK102", lint::NamingState{c.style}), c.text), expected("MK102", c.findings));
    }
}

TEST(TargetNamingRuleTest, Findings) {
    // Special targets such as .PHONY, .SUFFIXES and the suffix rule .c.o are skipped. Several
    // targets on one line each give their own finding at column 1. A target in a branch that can
    // never be taken, as in `ifeq (a,b)`, is still checked.
    const std::vector<Case> cases = {
        {"PlainLower", NamingStyle::LowerCase, "build-all:\nout/file.o: x\n", {}},
        {"UpperReported", NamingStyle::LowerCase, "Build:\n",
         {{1, 1, "Target 'Build' does not follow lower_case convention"}}},
        {"SpecialTargetsSkipped", NamingStyle::LowerCase, ".PHONY: all\n.SUFFIXES:\n.c.o:\n\tcc\n", {}},
        {"ReferenceLettersTested", NamingStyle::LowerCase, "$(BUILD_DIR)/x.o: x\n",
         {{1, 1, "Target '$(BUILD_DIR)/x.o' does not follow lower_case convention"}}},
        {"SeveralTargetsOneLine", NamingStyle::LowerCase, "x = 1\nall Clean Test:\n",
         {{2, 1, "Target 'Clean' does not follow lower_case convention"},
          {2, 1, "Target 'Test' does not follow lower_case convention"}}},
        {"UpperStyle", NamingStyle::UpperCase, "all:\nALL:\n",
         {{1, 1, "Target 'all' does not follow UPPER_CASE convention"}}},
        {"InactiveBranchTested", NamingStyle::LowerCase, "ifeq (a,b)\nBuild:\nendif\n",
         {{2, 1, "Target 'Build' does not follow lower_case convention"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_text(*make_rule("MK103", lint::NamingState{c.style}), c.text), expected("MK103", c.findings));
    }
}

}  // namespace
}  // namespace oxle::rules
