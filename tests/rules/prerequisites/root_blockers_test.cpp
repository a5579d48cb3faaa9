/*
 * Tests find_root_blockers, which counts by kind the reasons a project's entry file cannot be
 * analysed as a root, and fills a set of rule lines it leaves out instead. Each case builds a
 * throwaway project in a scratch directory from an entry text plus extra files. It then compares
 * both the returned counts and the excluded lines of the entry file. Two tests push the relevance
 * and expansion budgets past kRelevanceSteps to show that running out of budget counts as
 * blocking. The last test checks which single words is_literal_prerequisite accepts.
 */
#include "rules/prerequisites/root_blockers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project/project.h"
#include "rules/project_rules_support.h"

namespace oxle::rules::prerequisites {
namespace {

using oxle::testing::ProjectFiles;
using oxle::testing::ScratchProject;

// One table row: entry text, expected blocker counts, expected excluded lines, other files to
// write first, and the entry file's name; the defaults let most rows give only the first two
// fields.
struct BlockerCase {
    std::string entry;
    RootBlockerCounts counts;
    std::vector<std::size_t> excluded_lines = {};  // of the entry file
    ProjectFiles files = {};
    // Rows in the first test show "GNUmakefile" and "makefile" add no blocker, while "rules.mk",
    // "GNUMakefile" or "Makefile.in" each count one fragment_root.
    std::string entry_name = "Makefile";
};

// Each case gets its own scratch project, so files written for one row never reach the next;
// SCOPED_TRACE labels a failure with the entry name and text.
void expect_blockers(const std::vector<BlockerCase>& cases) {
    for (const BlockerCase& c : cases) {
        SCOPED_TRACE(c.entry_name + ": " + c.entry);
        ScratchProject scratch;
        const project::Project project = scratch.build(c.entry, c.files, c.entry_name);
        // Starts empty so the comparison below sees exactly what find_root_blockers inserted.
        ExcludedRuleLines excluded;
        EXPECT_EQ(find_root_blockers(project, excluded), c.counts);
        ExcludedRuleLines want;
        // File index 0 is the entry file and lines are 1-based: the row "out.o: $(shell ls *.c)"
        // expects {1} for its only line.
        for (std::size_t line : c.excluded_lines) want.insert(project::FileLine{0, line});
        EXPECT_EQ(excluded, want);
    }
}

// An unclosed "ifdef X" counts a structural issue, an unknown activity and an unresolved rule at
// once; "include a.mk b.mk" plus "-include c.mk" counts three, one per missing file word; an
// include inside a false ifeq branch counts nothing.
TEST(RootBlockers, EntryNameIncludesAndSpecialTargets) {
    expect_blockers({
        {"out: in\n", {}},
        {"out: in\n", {}, {}, {}, "GNUmakefile"},
        {"out: in\n", {}, {}, {}, "makefile"},
        {"out: in\n", {{"fragment_root", 1}}, {}, {}, "rules.mk"},
        {"out: in\n", {{"fragment_root", 1}}, {}, {}, "GNUMakefile"},
        {"out: in\n", {{"fragment_root", 1}}, {}, {}, "Makefile.in"},
        {"ifdef X\nout:\n", {{"structural_issues", 1}, {"unknown_activity", 1}, {"unresolved_rule", 1}}},
        {"include a.mk b.mk\n-include c.mk\nout:\n", {{"unresolved_include", 3}}},
        {"include a.mk\nout:\n", {}, {}, {{"a.mk", "x: y\n"}}},
        {"ifeq (a,b)\ninclude none.mk\nendif\nout:\n", {}},
        {".DEFAULT:\n\techo\n.SECONDEXPANSION:\n", {{"default_recipe", 1}, {"secondary_expansion", 1}}},
    });
}

// Plain suffix lists and an empty .SUFFIXES add nothing, but suffixes holding '+' count one. A
// two-suffix rule without prerequisites passes; adding a prerequisite, a double colon, a
// three-part name or an empty first suffix makes it a suffix_rule.
TEST(RootBlockers, SuffixRules) {
    expect_blockers({
        {".SUFFIXES: .c .o .tab-1\n", {}},
        {".SUFFIXES:\n", {}},
        {".SUFFIXES: .c+ .d+\n", {{"suffix_rule", 1}}},
        {".c.o:\n\techo\n", {}},
        {".c.o: defs.h\n", {{"suffix_rule", 1}}},
        {".c.o::\n", {{"suffix_rule", 1}}},
        {".tar.gz.x:\n", {{"suffix_rule", 1}}},
        {"..o:\n", {{"suffix_rule", 1}}},
        {".PHONY: out\n.o:\nout:\n", {}},
    });
}

// A static pattern rule counts one static_pattern_rule per target when its pattern cannot be
// applied plainly: "%%" in the target or a prerequisite pattern, an escaped space, or a target
// pattern the target does not fit.
TEST(RootBlockers, StaticPatternRules) {
    expect_blockers({
        {"a.o b.o c.o: %.o: %.c\n", {}},
        {"a b c: %%.o: %.c\n", {{"static_pattern_rule", 3}}},
        {"a.o b.o: %.o: %.c x\\ y.h\n", {{"static_pattern_rule", 2}}},
        {"a.o: %.o: %.c %%.h\n", {{"static_pattern_rule", 1}}},
        {"a.o: %.c: %.c\n", {{"static_pattern_rule", 1}}},
    });
}

// A '#' on a rule line hides a later $(shell), but one in an inline recipe after ';' or on a
// tab-led line does not. An unterminated "$(eval" in a recipe counts nothing. The last two rows
// show that prerequisites which do not expand leave out that rule line instead of blocking.
TEST(RootBlockers, LinesThatHideTheGraph) {
    expect_blockers({
        {"ifeq ($(X),1)\nout: in\nendif\n", {{"unknown_activity", 1}, {"unresolved_rule", 1}}},
        {"this is not make\n", {{"opaque_syntax", 1}}},
        {"$(eval X = 1)\nout:\n", {{"eval_function", 1}, {"opaque_syntax", 1}}},
        {"out:\n\t$(shell date)\n", {{"shell_function", 1}}},
        {"X := ${file <out,x}\n", {{"file_function", 1}}},
        {"out:\n\t$(guile (x))\n", {{"guile_function", 1}}},
        {"$(evaluate x)\n", {{"opaque_syntax", 1}}},
        {"x:\n\t$(eval\n", {}},
        {"all: x # $(shell y)\n", {}},
        {"all: ; echo # $(shell y)\n", {{"shell_function", 1}}},
        {"\t# $(shell x)\n", {{"shell_function", 1}}},
        {"# $(shell x)\n", {}},
        {"X != ls\n", {{"shell_assignment", 1}}},
        {"X = a!=b\n", {{"shell_assignment", 1}}},
        {"$(OUT): in.c\n", {{"unresolved_rule", 1}}},
        // A plain file target whose prerequisites do not expand only leaves them out.
        {"out.o: $(shell ls *.c)\n", {{"shell_function", 1}}, {1}},
        {"X := $(UNDEF)\nout: $(X)\n", {}, {2}},
    });
}

// Assignments to variables nothing graph-shaping reads are excused.
TEST(RootBlockers, RelevanceExcusesUnreadAssignments) {
    // The conditional depends on $(shell x), so the activity of X's assignment is unknown. Rows
    // differ in whether later graph-shaping lines read X: with no reader only the shell call
    // counts, while an ifeq or a rule name reading X, an assignment to SHELL, or a target-specific
    // setting of X each make the assignment count.
    const std::string unknown_branch = "ifeq ($(shell x),y)\nX := $(UNDEF)\nendif\n";
    expect_blockers({
        {unknown_branch + "out:\n", {{"shell_function", 1}}},
        {unknown_branch + "ifeq ($(X),1)\nendif\nout:\n",
         {{"shell_function", 1}, {"unknown_activity", 1}, {"unresolved_assignment", 1}}},
        {unknown_branch + "Y = $(X)\n$(Y):\n",
         {{"shell_function", 1}, {"unknown_activity", 1}, {"unresolved_assignment", 2}, {"unresolved_rule", 1}}},
        {"ifeq ($(shell x),y)\nSHELL := $(UNDEF)\nendif\nout:\n",
         {{"shell_function", 1}, {"unknown_activity", 1}, {"unresolved_assignment", 1}}},
        {"ifeq ($(shell x),y)\nX := $(UNDEF)\nendif\nout: X = 1\nout:\n",
         {{"shell_function", 1}, {"unknown_activity", 1}, {"unresolved_assignment", 1}}},
        // A computed name may read anything: nothing is excused.
        {"X = $(UNDEF)\nY = $($(V))\nout:\n", {{"unresolved_assignment", 2}}},
        {"X = $(UNDEF)\nout:\n", {}},
    });
}

// Past its step budget the relevance analysis excuses nothing.
TEST(RootBlockers, RelevanceBudgetRunsOutTowardsBlocking) {
    std::string text = "X = $(UNDEF)\n";
    for (std::size_t i = 0; i < kRelevanceSteps; ++i) text += "V" + std::to_string(i) + " = 1\n";
    ScratchProject scratch;
    const project::Project project = scratch.build(text + "out:\n");
    ExcludedRuleLines excluded;
    EXPECT_EQ(find_root_blockers(project, excluded), (RootBlockerCounts{{"unresolved_assignment", 1}}));
}

// Past their shared work budget the assignment expansions answer "unresolved", even for a line
// that would resolve. Every line of the chain past the expander's depth limit spends the
// budget; the final line reads only the first variable.
TEST(RootBlockers, AssignmentExpansionBudgetRunsOutTowardsBlocking) {
    // Each Vi for i ≥ 2 reads V(i-1), so Vi expands through i-1 levels of nesting.
    constexpr std::size_t kChain = kRelevanceSteps;  // long enough that nothing is excused
    std::string text = "V1 = x\n";
    for (std::size_t i = 2; i <= kChain; ++i) {
        text += "V" + std::to_string(i) + " = $(V" + std::to_string(i - 1) + ") x\n";
    }
    ScratchProject scratch;
    const project::Project project = scratch.build(text + "LAST = $(V1) y\nout:\n");
    // The last line expands alone, so its count below comes only from the spent budget.
    ASSERT_TRUE(project::expand(project.scope, "LAST = $(V1) y").value);  // resolves on its own
    // V2 to V64 expand within the depth limit; every later line of the chain reaches it.
    const std::uint64_t deeper_than_the_limit = kChain - 64;
    ExcludedRuleLines excluded;
    // Lines V65 to VkChain are kChain - 64 lines past the depth limit; LAST adds one more once the
    // budget is gone.
    EXPECT_EQ(find_root_blockers(project, excluded),
              (RootBlockerCounts{{"unresolved_assignment", deeper_than_the_limit + 1}}));
}

// Accepted words include paths, non-ASCII letters, '+', '=' and a leading "./". Rejected are the
// empty word, .WAIT, -l library words, a leading '~', whitespace such as a tab, ':', '%', '$',
// backslashes, '|', glob characters and parentheses.
TEST(RootBlockers, LiteralPrerequisiteWords) {
    for (std::string_view word : {"src/a.c", "café.o", "a.b-c_d", "./x", "+x", "a=b"}) {
        EXPECT_TRUE(is_literal_prerequisite(word)) << word;
    }
    for (std::string_view word : {"", ".WAIT", "-lm", "~/x", "a b", "a:b", "%.o", "$(X)", "a\\b", "x|y", "a*",
                                  "a?", "[a]", "(a)", "a\xC2\xA0" "b", "a\tb"}) {
        EXPECT_FALSE(is_literal_prerequisite(word)) << word;
    }
}

}  // namespace
}  // namespace oxle::rules::prerequisites
