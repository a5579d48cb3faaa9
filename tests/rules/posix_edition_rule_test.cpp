/*
 * Tests rule MK301, which flags Makefile constructs that are not portable to a chosen POSIX
 * edition, by comparing its diagnostics with expected lists built from (line, column, label)
 * triples. The helper findings turns those triples into warnings whose message names the edition,
 * and rule_for builds the rule with that edition in its state, so each case text is checked once
 * per edition. A second test builds the rule from a GlobalConfig dialect string through
 * config::build_rule instead. A third runs check_project on scratch projects, where findings carry
 * each file's path and the entry-file finding about a leading .POSIX: comes last.
 */
#include "rules/posix_edition_rule.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/global_config.h"
#include "config/rule_factory.h"
#include "rules/project_rules_support.h"
#include "rules/rule_set.h"

namespace oxle::rules {
namespace {

using lint::PosixEdition;
using oxle::testing::check_text;
using oxle::testing::ProjectFiles;
using oxle::testing::ScratchProject;

// One expected finding: the 1-based line and column where the construct stands, and the label that
// begins the message.
struct Construct {
    std::uint64_t line;
    std::uint64_t column;
    std::string label;
};
using Constructs = std::vector<Construct>;

// Keeps the given order and makes each entry a Warning with code MK301 and the message "<label> is
// not portable to <edition text>". Callers must list constructs in the rule's own order, by line,
// column and then label, because EXPECT_EQ compares the vectors element by element.
std::vector<lint::Diagnostic> findings(PosixEdition edition, const Constructs& constructs) {
    std::vector<lint::Diagnostic> out;
    for (const Construct& c : constructs) {
        out.push_back(finding_at("MK301", fmt::format("{} is not portable to {}", c.label, posix_edition_text(edition)),
                                 c.line, c.column, lint::Severity::Warning));
    }
    return out;
}

// Passes the edition in the rule's state, so these cases do not depend on any configured dialect.
std::shared_ptr<const lint::LintRule> rule_for(PosixEdition edition) {
    return make_rule("MK301", lint::PosixEditionState{edition});
}

// Each text checked under both editions: what POSIX.1-2017 refuses, then what POSIX.1-2024 does.
TEST(PosixEditionRule, ConstructsOfEachEdition) {
    // The same text with the findings expected under each edition; an empty list means that
    // edition accepts the text.
    struct Case {
        std::string text;
        Constructs posix2017;
        Constructs posix2024;
    };
    // Shared empty expectation for texts an edition accepts.
    const Constructs none;
    // Some texts differ only in the reason given: "X+=1" is refused under 2017 for its operator,
    // but under 2024 the operator is allowed and only the missing blank before it is reported.
    const std::vector<Case> cases = {
        // Assignment operators.
        {"CC := gcc\n", {{1, 1, "Assignment operator ':='"}}, {{1, 1, "Assignment operator ':='"}}},
        {"X ?= 1\nY += 2\nZ != date\nW ::= 3\nV :::= 4\n",
         {{1, 1, "Assignment operator '?='"},
          {2, 1, "Assignment operator '+='"},
          {3, 1, "Assignment operator '!='"},
          {4, 1, "Assignment operator '::='"},
          {5, 1, "Assignment operator ':::='"}},
         none},
        {"X = 1\nX=1\n", none, none},
        {"X+=1\n", {{1, 1, "Assignment operator '+='"}}, {{1, 1, "Assignment operator without preceding blank"}}},
        {"X\t?= 1\n", {{1, 1, "Assignment operator '?='"}}, none},
        // Modifiers, target-specific values and GNU special variables.
        {"export CFLAGS = -O2\n", {{1, 1, "GNU assignment modifier"}}, {{1, 1, "GNU assignment modifier"}}},
        {"t: X = 1\n", {{1, 1, "Target-specific assignment"}}, {{1, 1, "Target-specific assignment"}}},
        {".RECIPEPREFIX = >\n", {{1, 1, "GNU special variable '.RECIPEPREFIX'"}},
         {{1, 1, "GNU special variable '.RECIPEPREFIX'"}}},
        // Includes.
        {"include a.mk\n", none, none},
        {"-include deps.mk\n", {{1, 1, "Optional include"}}, none},
        {"sinclude deps.mk\n", {{1, 1, "Optional include"}, {1, 1, "sinclude directive"}},
         {{1, 1, "sinclude directive"}}},
        {"include a.mk b.mk\n", {{1, 1, "Multiple include paths on one line"}}, none},
        {"include a.mk \\\n  b.mk\n",
         {{1, 1, "Continued include line"}, {1, 1, "Multiple include paths on one line"}},
         {{1, 1, "Continued include line"}}},
        // Directives.
        {"ifeq (a,b)\nX = 1\nelse\nX = 2\nendif\n",
         {{1, 1, "GNU conditional directive"}, {3, 1, "GNU conditional directive"}, {5, 1, "GNU conditional directive"}},
         {{1, 1, "GNU conditional directive"}, {3, 1, "GNU conditional directive"}, {5, 1, "GNU conditional directive"}}},
        {"define D\nx\nendef\n",
         {{1, 1, "GNU multiline variable directive"}, {3, 1, "GNU multiline variable directive"}},
         {{1, 1, "GNU multiline variable directive"}, {3, 1, "GNU multiline variable directive"}}},
        {"vpath %.c src\nunexport X\n", {{1, 1, "GNU directive"}, {2, 1, "GNU directive"}},
         {{1, 1, "GNU directive"}, {2, 1, "GNU directive"}}},
        // Special targets.
        {".PHONY: out\n", {{1, 1, "Special target '.PHONY'"}}, none},
        {".WAIT:\n.NOTPARALLEL:\n", {{1, 1, "Special target '.WAIT'"}, {2, 1, "Special target '.NOTPARALLEL'"}},
         none},
        {".ONESHELL:\n.DELETE_ON_ERROR:\n",
         {{1, 1, "Special target '.ONESHELL'"}, {2, 1, "Special target '.DELETE_ON_ERROR'"}},
         {{1, 1, "Special target '.ONESHELL'"}, {2, 1, "Special target '.DELETE_ON_ERROR'"}}},
        {".c.o:\n\tcc -c $<\n.SILENT: x\n.SUFFIXES:\n", none, none},
        {".SILENT:\n\techo\n", {{1, 1, "Commands on special target '.SILENT'"}},
         {{1, 1, "Commands on special target '.SILENT'"}}},
        {".DEFAULT: x\n.POSIX: | y\n", {{1, 1, "Prerequisites on special target '.DEFAULT'"}, {2, 1, "Order-only prerequisite"}},
         {{1, 1, "Prerequisites on special target '.DEFAULT'"}, {2, 1, "Order-only prerequisite"}}},
        {".NOTPARALLEL: a\n", {{1, 1, "Special target '.NOTPARALLEL'"}},
         {{1, 1, "Prerequisites or commands on .NOTPARALLEL/.WAIT"}}},
        // Indented, a rule line's word and the rule's target are two places.
        {"  .WAIT: x\n", {{1, 1, "Special target '.WAIT'"}, {1, 3, "Special target '.WAIT'"}},
         {{1, 3, "Prerequisites or commands on .NOTPARALLEL/.WAIT"}}},
        {"out: a .WAIT b\n", {{1, 1, ".WAIT prerequisite"}}, none},
        // Rule forms.
        {"a:: b\n", {{1, 1, "Double-colon rule"}}, {{1, 1, "Double-colon rule"}}},
        {"a b &: c\n", {{1, 1, "Grouped-target rule"}}, {{1, 1, "Grouped-target rule"}}},
        {"a.o b.o: %.o: %.c\n", {{1, 1, "Static pattern rule"}}, {{1, 1, "Static pattern rule"}}},
        {"%.o %.x: %.c\n", {{1, 1, "Pattern target"}}, {{1, 1, "Pattern target"}}},
        {"a: b | c\n", {{1, 1, "Order-only prerequisite"}}, {{1, 1, "Order-only prerequisite"}}},
        // Automatic variables and functions.
        {"out: a\n\techo $@ $< $^ $+ $|\n",
         {{2, 13, "Automatic variable '$^'"}, {2, 16, "Automatic variable '$+'"}, {2, 19, "Automatic variable '$|'"}},
         {{2, 19, "Automatic variable '$|'"}}},
        {"X = $(wildcard *.c) $(call f,x) ${shell\tdate}\n",
         {{1, 5, "GNU function 'wildcard'"}, {1, 21, "GNU function 'call'"}, {1, 33, "GNU function 'shell'"}},
         {{1, 5, "GNU function 'wildcard'"}, {1, 21, "GNU function 'call'"}, {1, 33, "GNU function 'shell'"}}},
        {"X = $(SRCS:%.c=%.o) $(SRCS:.c=.o) ${A:x=%}\n", {{1, 5, "Pattern macro substitution"}}, none},
        // Nested references are read where they stand, each with all it encloses; columns count
        // characters.
        {"X = \u00e9 $(sort $(Y:%=a%))\n",
         {{1, 7, "GNU function 'sort'"}, {1, 7, "Pattern macro substitution"}, {1, 14, "Pattern macro substitution"}},
         {{1, 7, "GNU function 'sort'"}}},
        // The same label at the same place once; ordered by line, column, label.
        {".PHONY: out\nout:: a | b\n",
         {{1, 1, "Special target '.PHONY'"}, {2, 1, "Double-colon rule"}, {2, 1, "Order-only prerequisite"}},
         {{2, 1, "Double-colon rule"}, {2, 1, "Order-only prerequisite"}}},
    };
    // SCOPED_TRACE prints the text whenever either edition's comparison fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Whole vectors are compared, so an extra, missing or out-of-order finding fails the case.
        EXPECT_EQ(check_text(*rule_for(PosixEdition::Posix2017), c.text), findings(PosixEdition::Posix2017, c.posix2017));
        EXPECT_EQ(check_text(*rule_for(PosixEdition::Posix2024), c.text), findings(PosixEdition::Posix2024, c.posix2024));
    }
}

// Only the exact word "posix2024" selects the newer edition, also when the rule is enabled by hand.
TEST(PosixEditionRule, DialectChoosesTheEdition) {
    // "?=" is refused only by POSIX.1-2017, so a count of 0 or 1 findings shows which edition the
    // dialect selected.
    const std::string text = "X ?= 1\n";
    // The match is case-sensitive: "POSIX2024" gives one finding, just like "posix", "posix2017"
    // and "gnu".
    for (const auto& [dialect, expected] : std::vector<std::pair<std::string, std::size_t>>{
             {"posix2024", 0}, {"posix2017", 1}, {"posix", 1}, {"gnu", 1}, {"POSIX2024", 1}}) {
        SCOPED_TRACE(dialect);
        config::GlobalConfig global;
        global.dialect = dialect;
        // The rule is enabled by its code with no options of its own, so only global.dialect picks
        // the edition; ASSERT_TRUE ends the test before an empty result is dereferenced.
        auto rule = config::build_rule("MK301", {}, global);
        ASSERT_TRUE(rule);
        EXPECT_EQ(check_text(**rule, text).size(), expected);
    }
}

TEST(PosixEditionRule, ProjectFindingsAndTheEntryTest) {
    const std::string kEntry = "A portable entry Makefile must begin with .POSIX: before other statements";
    struct Case {
        std::string entry;
        ProjectFiles files;
        std::vector<std::pair<std::string, Construct>> constructs;  // file name, construct
        // Whether the entry finding is expected; it is appended after all construct findings.
        bool entry_finding;
    };
    const std::vector<Case> cases = {
        {".POSIX:\nout:\n", {}, {}, false},
        {"# portable\n\n.POSIX:\nout:\n", {}, {}, false},
        {".POSIX: all\n", {}, {{"Makefile", {1, 1, "Prerequisites on special target '.POSIX'"}}}, true},
        {"X = 1\n.POSIX:\n", {}, {}, true},
        {"", {}, {}, true},
        {".POSIX::\n", {}, {{"Makefile", {1, 1, "Double-colon rule"}}}, true},
        {".POSIX:\n\techo\n", {}, {{"Makefile", {1, 1, "Commands on special target '.POSIX'"}}}, true},
        // Included files report with their own path, after the entry's in project order.
        {".POSIX:\ninclude a.mk\nX := 1\n",
         {{"a.mk", "\nY ?= 2\n"}},
         {{"Makefile", {3, 1, "Assignment operator ':='"}}, {"a.mk", {2, 1, "Assignment operator '?='"}}},
         false},
    };
    // The 2017 edition is used so that "?=" in a.mk is reported as well as ":=" in the entry.
    auto rule = rule_for(PosixEdition::Posix2017);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ScratchProject scratch;
        const project::Project project = scratch.build(c.entry, c.files);
        std::vector<lint::Diagnostic> want;
        for (const auto& [name, construct] : c.constructs) {
            // Builds one construct's finding through findings and takes its only element, then
            // sets the path inside the scratch directory, because project findings name the file
            // they came from.
            lint::Diagnostic d = findings(PosixEdition::Posix2017, {construct}).front();
            d.path = scratch.dir / name;
            want.push_back(std::move(d));
        }
        // Pushed last, to match the order in which check_project returns the entry finding.
        if (c.entry_finding) want.push_back(scratch.finding("MK301", kEntry, 1, 1, lint::Severity::Warning));
        EXPECT_EQ(rule->check_project(project), want);
    }
}

}  // namespace
}  // namespace oxle::rules
