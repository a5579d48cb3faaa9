/*
 * Tests how a parsed Makefile's plain variable references are bound to the places where they are
 * expanded, which is either a line read while the file is parsed or a rule's recipe. Most tests
 * parse a text with parse_makefile, build the bindings with build_bindings and compare sites_of
 * for selected names against a table. Separate tests pin down the helpers the bindings rest on:
 * target_matches, target_binding, is_value_expanded, target_assignment_site, reference_offset and
 * the ordering of sites. LiteralBindings recomputes the whole map independently in three steps:
 * place each reference, add recipe sites for exported names, then propagate deferred uses to a
 * fixed point. The result is compared with build_bindings on random files drawn from kLinePool, on
 * fuzz seed files and on generated content, and ValueExpansionJudge's shortcuts are compared with
 * asking is_value_expanded site by site.
 */
#include "syntax/bindings.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "../../bench/makefile_gen.h"
#include "base/white_space.h"
#include "syntax/classify.h"
#include "syntax/file_index.h"
#include "syntax/parsed_file.h"
#include "syntax/reaching_definitions.h"
#include "syntax/records.h"
#include "syntax/reference_scan.h"

namespace oxle::syntax {
namespace {

using Sites = std::set<ExpansionSite>;
using Uses = std::map<std::string, Sites, std::less<>>;

// Shorthands so that table rows read as line(3) or recipe(0); line numbers are 1-based physical
// lines of the text, and a recipe site is an index into file.rules, so recipe(0) is the first
// rule.
constexpr ExpansionSite line(std::size_t n) { return ExpansionSite::at_line(n); }
constexpr ExpansionSite recipe(std::size_t rule) { return ExpansionSite::in_recipe(rule); }

Sites sites_of(const Bindings& bindings, std::string_view name) { return bindings.sites_of(name); }

// Every variable's sites, the implied recipe sites of exported values written out.
Uses all_sites(const Bindings& bindings) {
    // Keys are the referenced names in uses plus the names in in_every_recipe, and each value
    // comes from sites_of, so the implied recipe sites of exported names appear listed as
    // LiteralBindings lists them.
    Uses all;
    for (const auto& [name, sites] : bindings.uses) all[name] = bindings.sites_of(name);
    for (const std::string& name : bindings.in_every_recipe) all[name] = bindings.sites_of(name);
    return all;
}

// Index of the first assignment starting on the given line; when none does, it records a non-fatal
// failure and returns 0 so the caller can go on.
std::size_t assignment_on_line(const ParsedFile& file, std::size_t line) {
    for (std::size_t i = 0; i < file.assignments.size(); ++i) {
        if (file.assignments[i].line == line) return i;
    }
    ADD_FAILURE() << "no assignment on line " << line;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Sites of references, one table row per situation: the text, then the expected sites of the
// named variables (an empty set: the variable gets no site at all).

struct SiteCase {
    // Label passed to SCOPED_TRACE so that a failing row names its situation.
    std::string_view what;
    std::string_view text;
    // Only the names listed here are checked; an empty set means sites_of must return nothing for
    // that name.
    std::map<std::string, Sites> expected;
};

TEST(BuildBindingsTest, PlacesEachReferenceAtItsExpansionSite) {
    const SiteCase cases[] = {
        {"recursive value used in a recipe passes the recipe on",
         "A = $(B)\nall: ; echo $(A)\n",
         {{"A", {recipe(0)}}, {"B", {recipe(0)}}}},
        {"simple value is expanded where it stands", "X = 1\nY = 2\nA := $(B)\n", {{"B", {line(3)}}}},
        {"recursive value never used gives nothing", "A = $(B)\n", {{"A", {}}, {"B", {}}}},
        {"dead else branch of a literal if", "A := $(if x,$(T),$(E))\n", {{"T", {line(1)}}, {"E", {}}}},
        {"dead then branch of an empty condition", "A := $(if ,$(T),$(E))\n", {{"T", {}}, {"E", {line(1)}}}},
        {"reference in an Inactive branch", "ifeq (a,b)\nA := $(B)\nendif\n", {{"B", {}}}},
        {"reference under an undecidable condition", "ifdef X\nA := $(B)\nendif\n", {{"B", {line(2)}}}},
        {"the name of an assignment is read where it stands", "$(N) = $(V)\n", {{"N", {line(1)}}, {"V", {}}}},
        {"prerequisites and inline recipe", "all: $(P) ; echo $(R)\n", {{"P", {line(1)}}, {"R", {recipe(0)}}}},
        {"a comment after an inline recipe is still the recipe",
         "all: $(D) ; echo $(E) # $(F)\n",
         {{"D", {line(1)}}, {"E", {recipe(0)}}, {"F", {recipe(0)}}}},
        {"recipe lines belong to their rule",
         "a:\n\techo $(X)\nb:\n\techo $(Y)\n",
         {{"X", {recipe(0)}}, {"Y", {recipe(1)}}}},
        {"recipe line of a rule continued past a conditional",
         "a:\n\techo 1\nifdef Q\n\techo $(X)\nendif\n",
         {{"X", {recipe(0)}}}},
        {"simple target-specific value", "t: X := $(Y)\n", {{"Y", {line(1)}}}},
        {"target-specific value with a ';' in it",
         "t: X = a;$(Y)\nt: ; echo $(X)\n",
         {{"X", {recipe(1)}}, {"Y", {recipe(1)}}}},
        {"the head of a static pattern rule is no assignment",
         "a: %.o: X=$(Y); cc $(Z)\n",
         {{"Y", {line(1)}}, {"Z", {recipe(0)}}}},
        {"recursive define body follows its variable",
         "define D\necho $(E)\nendef\nall: ; $(D)\n",
         {{"D", {recipe(0)}}, {"E", {recipe(0)}}}},
        {"simple define body is expanded at its own line", "define D :=\nx\n$(E)\nendef\n", {{"E", {line(3)}}}},
        {"a reference on the define line itself", "define $(N)\nx\nendef\n", {{"N", {line(1)}}}},
        {"continued assignment: the logical line's first line", "A := x \\\n  $(B)\n", {{"B", {line(1)}}}},
        {"continued include: the reference's own line", "include a.mk \\\n  $(C)\n", {{"C", {line(2)}}}},
        {"continued conditional: the reference's own line", "ifeq (a,\\\n$(C))\nendif\n", {{"C", {line(2)}}}},
        {"continued directive: the reference's own line", "vpath %.c \\\n  $(C)\n", {{"C", {line(2)}}}},
        {"automatic variables and calls are no variables",
         "all: ; echo $@ $(notdir $<)\n",
         {{"@", {}}, {"notdir", {}}, {"<", {}}}},
        {"a computed name gives sites to the names inside it only",
         "A := $(X_$(Y))\n",
         {{"X_$(Y)", {}}, {"Y", {line(1)}}}},
        {"multibyte text before the reference", "é = ü $(B)\nall: ; $(é)\n", {{"é", {recipe(0)}}, {"B", {recipe(0)}}}},
    };
    // Each row is parsed and bound on its own, so rows never share state.
    for (const SiteCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedFile file = parse_makefile(c.text);
        const Bindings bindings = build_bindings(file);
        for (const auto& [name, sites] : c.expected) EXPECT_EQ(sites_of(bindings, name), sites) << name;
    }
}

TEST(BuildBindingsTest, ExportedVariablesReachEveryRecipe) {
    // In the .EXPORT_ALL_VARIABLES row, the Inactive rule line still counts as rule 0, which is
    // why the all rule's recipe is recipe(1); B-C is not a plain name, D is unexported and E's
    // assignment is Inactive, so none of them is exported.
    const SiteCase cases[] = {
        {"export makes a value expanded in every recipe",
         "export A\nA = $(B)\nall:\n\techo hi\n",
         {{"A", {recipe(0)}}, {"B", {recipe(0)}}}},
        {"a later unexport takes it away", "export A\nA = $(B)\nunexport A\nall:\n\techo hi\n", {{"A", {}}, {"B", {}}}},
        {"export modifier of the assignment",
         "export A = $(B)\nall:\n\techo hi\n",
         {{"A", {recipe(0)}}, {"B", {recipe(0)}}}},
        {"rules without a real recipe get nothing", "export A\nA = 1\nall:\n\t  \nb: c\n", {{"A", {}}}},
        {"a bare export exports every plainly named variable",
         "export\nA = 1\nB-C = 2\nall:\n\techo\n",
         {{"A", {recipe(0)}}, {"B-C", {}}}},
        {"a bare unexport after it undoes that", "export\nunexport\nA = 1\nall:\n\techo\n", {{"A", {}}}},
        {"names with a reference are never exported by name",
         "export $(N) M\nM = 1\nall:\n\techo\n",
         {{"M", {recipe(0)}}, {"N", {line(1)}}}},
        {".EXPORT_ALL_VARIABLES on an Inactive line still counts",
         "ifeq (a,b)\n.EXPORT_ALL_VARIABLES:\nendif\nA = 1\nB-C = 2\nD = 3\nunexport D\n"
         "ifeq (a,b)\nE = 4\nendif\nall:\n\techo\n",
         {{"A", {recipe(1)}}, {"B-C", {}}, {"D", {}}, {"E", {}}}},
        {"a recipe on an Inactive line is no recipe",
         "export A\nA = 1\nall:\nifeq (a,b)\n\techo\nendif\n",
         {{"A", {}}}},
    };
    // Same loop as the table above, applied to the export rows.
    for (const SiteCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedFile file = parse_makefile(c.text);
        const Bindings bindings = build_bindings(file);
        for (const auto& [name, sites] : c.expected) EXPECT_EQ(sites_of(bindings, name), sites) << name;
    }
}

// Exporting every variable of a file with many recipes once listed names x rules sites (a 94 KB
// file needed 1 GB); the recipe sites of exported values are implied, not listed.
TEST(BuildBindingsTest, ExportingEverythingKeepsTheBindingsSmall) {
    // Builds the chain V0 = $(V1) up to V1999 = $(V2000) under .EXPORT_ALL_VARIABLES, plus 2000
    // rules t0..t1999, each with one echo recipe line.
    const std::size_t count = 2000;
    std::string text = ".EXPORT_ALL_VARIABLES:\n";
    for (std::size_t i = 0; i < count; ++i) text += fmt::format("V{0} = $(V{1})\n", i, i + 1);
    for (std::size_t i = 0; i < count; ++i) text += fmt::format("t{0}:\n\techo {0}\n", i);
    const ParsedFile file = parse_makefile(text);
    const Bindings bindings = build_bindings(file);
    std::size_t listed = 0;
    for (const auto& [name, sites] : bindings.uses) listed += sites.size();
    // Listing every exported name at every recipe would give about 2000 × 2000 entries, while the
    // bound of 4 × 2000 leaves room for only a few listed sites per variable.
    EXPECT_LT(listed, 4 * count);
    EXPECT_EQ(bindings.recipe_rules.size(), count);
    // V0 is exported, so its value is expanded in each of the 2000 recipes.
    EXPECT_EQ(bindings.sites_of("V0").size(), count);
    EXPECT_EQ(bindings.sites_of("V2000").size(), count);  // reached only through V1999's value
    // Assignment 0 is V0's, because the .EXPORT_ALL_VARIABLES line is a rule and not an
    // assignment.
    ValueExpansionJudge judge(file);
    EXPECT_TRUE(judge.is_expanded_anywhere(0, bindings));
}

TEST(BuildBindingsTest, TargetValuesReachPrerequisiteRecipes) {
    // Rule 0 is top's target-specific X, rule 1 makes sub a prerequisite of top and rule 2 is
    // sub's recipe, so X reaches recipe(2) through the prerequisite edge, and Y, deferred into X's
    // recursive value, follows it there.
    const ParsedFile file = parse_makefile("top: X = $(Y)\ntop: sub\nsub: ; echo $(X)\n");
    const Bindings bindings = build_bindings(file);
    EXPECT_EQ(sites_of(bindings, "X"), Sites{recipe(2)});
    EXPECT_EQ(sites_of(bindings, "Y"), Sites{recipe(2)});
    // The bindings must refer to the very ParsedFile they were built from, which is checked by
    // address.
    EXPECT_EQ(&bindings.file, &file);
}

TEST(BuildBindingsTest, LongChainWrittenBackwardsPropagatesToTheEnd) {
    // Each value names the variable defined on the line before it, so the deferred uses come in
    // the order opposite to the one in which sites flow.
    constexpr int kLength = 300;
    // The text runs from V300 = $(V301) down to V1 = $(V2), so V1 is defined on the last line
    // before the rule; V301 is never assigned but must still reach recipe(0).
    std::string text;
    for (int i = kLength; i >= 1; --i) text += "V" + std::to_string(i) + " = $(V" + std::to_string(i + 1) + ")\n";
    text += "all: ; echo $(V1)\n";
    const ParsedFile file = parse_makefile(text);
    const Bindings bindings = build_bindings(file);
    for (int i = 1; i <= kLength + 1; ++i) {
        EXPECT_EQ(sites_of(bindings, "V" + std::to_string(i)), Sites{recipe(0)}) << i;
    }
}

// ---------------------------------------------------------------------------------------------

TEST(TargetMatchesTest, EveryLiteralTargetMustBeListed) {
    // Rules 0 to 4 have the targets {a}, {a b}, {a c}, {%.o} and {$(T)}.
    const ParsedFile file = parse_makefile("a:\na b:\na c:\n%.o:\n$(T):\n");
    const std::vector<std::string> words = {"a", "b"};
    EXPECT_TRUE(target_matches(file, 0, words));
    EXPECT_TRUE(target_matches(file, 1, words));
    // Rule 2 fails because c is not among the words; a rule matches only when each of its targets
    // is listed.
    EXPECT_FALSE(target_matches(file, 2, words));
    // A pattern or a target with a reference never matches, even when the identical word is
    // listed.
    EXPECT_FALSE(target_matches(file, 3, std::vector<std::string>{"%.o"}));
    EXPECT_FALSE(target_matches(file, 4, std::vector<std::string>{"$(T)"}));
    // With no words, not even rule 0's single literal target is listed.
    EXPECT_FALSE(target_matches(file, 0, std::vector<std::string>{}));
}

TEST(TargetBindingTest, FoldsEveryPlainAssignmentThenMatchingTargetValues) {
    const ParsedFile file = parse_makefile(
        "X = 1\n"           // assignment 0
        "a: X += 2\n"       // assignment 1, rule 0
        "b: X = 3\n"        // assignment 2, rule 1: another target
        "all: ; echo\n"     // rule 2
        "X += 4\n"          // assignment 3: after the rule lines, still folded in
        "override Y = 1\n"  // assignment 4
        "a: Y = 2\n");      // assignment 5, rule 3: the override does not hold it back
    // The folding keeps file order among plain assignments (0, then 3 after the rule lines), then
    // appends rule 0's matching target value 1; an '=' restarts the list while '+=' extends it,
    // giving {0, 3, 1}. Rule 2 (all) matches neither a's nor b's values, so it keeps {0, 3}.
    EXPECT_EQ(target_binding(file, 0, "X").definitions, (std::vector<std::size_t>{0, 3, 1}));
    EXPECT_EQ(target_binding(file, 2, "X").definitions, (std::vector<std::size_t>{0, 3}));
    const Binding y = target_binding(file, 0, "Y");
    // The target value 5 is an '=', so it replaces the earlier override assignment 4, and the
    // binding reports no override.
    EXPECT_EQ(y.definitions, (std::vector<std::size_t>{5}));
    EXPECT_FALSE(y.has_override);

    // CC has no assignment in the text, yet the binding reports it as defined, with no
    // definitions.
    const Binding builtin = target_binding(file, 0, "CC");
    EXPECT_TRUE(builtin.definitions.empty());
    EXPECT_TRUE(builtin.defined);
}

TEST(IsValueExpandedTest, PlainAssignmentsFollowReachingDefinitions) {
    const ParsedFile file = parse_makefile(
        "A = 1\n"      // 0
        "B := $(A)\n"  // 1
        "A = 2\n"      // 2
        "C := $(A)\n"  // 3
        "all: ; echo $(A)\n");
    EXPECT_TRUE(is_value_expanded(file, 0, line(2)));
    EXPECT_FALSE(is_value_expanded(file, 0, line(1)));  // the line itself is not reached yet
    EXPECT_FALSE(is_value_expanded(file, 0, line(4)));  // replaced on line 3
    EXPECT_TRUE(is_value_expanded(file, 2, line(4)));
    EXPECT_FALSE(is_value_expanded(file, 0, recipe(0)));  // recipes see the last value
    EXPECT_TRUE(is_value_expanded(file, 2, recipe(0)));
}

TEST(IsValueExpandedTest, TargetSpecificValues) {
    // Target-specific values never take effect at a line; they reach the recipe of their own
    // target and, through prerequisite edges, the recipes of its prerequisites, unless the
    // recipe's target has a value of its own that comes first.
    const ParsedFile file = parse_makefile(
        "top: X = $(Y)\n"                                 // assignment 0, rule 0
        "top: sub\n"                                      // rule 1
        "sub: ; echo $(X)\n"                              // rule 2
        "other: ; echo $(X)\n"                            // rule 3
        "loop1: loop2\n"                                  // rule 4
        "loop2: loop1\n"                                  // rule 5
        "loop1: Z = 1\n"                                  // assignment 1, rule 6
        "far: ; echo $(Z)\n"                              // rule 7
        "%.o: W = 1\n"                                    // assignment 2, rule 8
        "x.o: ; echo $(W)\n"                              // rule 9
        "shadow: sub\n"                                   // rule 10
        "shadow: X = 9\n"                                 // assignment 3, rule 11
        "sub: X = 8\n");                                  // assignment 4, rule 12
    EXPECT_FALSE(is_value_expanded(file, 0, line(3)));    // never while reading
    EXPECT_TRUE(is_value_expanded(file, 0, recipe(0)));   // its own target
    EXPECT_FALSE(is_value_expanded(file, 0, recipe(3)));  // unrelated target
    // loop1 and loop2 are prerequisites of each other and neither leads to far, so the search ends
    // once each target has been visited once.
    EXPECT_FALSE(is_value_expanded(file, 1, recipe(7)));  // a prerequisite cycle ends the search
    EXPECT_TRUE(is_value_expanded(file, 2, recipe(9)));   // patterns cannot be followed: assumed
    // sub has a target-specific X of its own, which is what its recipe sees first.
    EXPECT_FALSE(is_value_expanded(file, 0, recipe(2)));
    EXPECT_FALSE(is_value_expanded(file, 3, recipe(2)));
    // Assignment 4 is sub's own X = 8, the first definition in sub's binding, and so the value its
    // recipe expands.
    EXPECT_TRUE(is_value_expanded(file, 4, recipe(2)));
}

TEST(IsValueExpandedTest, InactiveTargetValueIsNeverInForceElsewhere) {
    const ParsedFile file = parse_makefile("ifeq (a,b)\ntop: X = 1\nendif\ntop: sub\nsub: ; echo $(X)\n");
    // The assignment is looked up by its line, and the rule index is taken as the last rule, so
    // neither depends on whether the Inactive line counts as an assignment or as a rule.
    const std::size_t assignment = assignment_on_line(file, 2);
    std::size_t sub_rule = file.rules.size() - 1;
    EXPECT_FALSE(is_value_expanded(file, assignment, recipe(sub_rule)));
}

TEST(TargetAssignmentSiteTest, DefersOnlyRecursiveValues) {
    const ParsedFile file = parse_makefile("t: X = $(A)\nt: Y := $(A)\nt: Z += $(A)\n");
    // A recursive '=' target value defers its references into the assignment itself; ':=' expands
    // them at its own line, line(2); the '+=' here, with no simple definition of Z before it,
    // defers as well.
    EXPECT_EQ(target_assignment_site(file, 0, 1), UseSite(DeferredInto{0}));
    EXPECT_EQ(target_assignment_site(file, 1, 2), UseSite(line(2)));
    EXPECT_EQ(target_assignment_site(file, 2, 3), UseSite(DeferredInto{2}));
}

TEST(ReferenceOffsetTest, CountsCharactersFromTheLineStart) {
    const ParsedFile file = parse_makefile("ab\né$(x)\n\n");  // lines start at 0, 3 and 10
    struct Case {
        std::size_t start;
        std::size_t line;
        std::size_t column;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {0, 1, 1, 0},
        {0, 1, 3, 2},  // the line feed is a position too
        {3, 2, 2, 2},  // after the two-byte é
        {3, 2, 3, 3},
        {0, 2, 2, 5},
        {3, 3, 1, 7},
        {3, 2, 7, 7},  // running past the line end goes on into the next line
        {0, 0, 1, std::nullopt},
        {0, 1, 0, std::nullopt},
        {0, 4, 1, std::nullopt},  // past the last line
        {3, 3, 2, std::nullopt},  // the end of the text
        {4, 2, 1, std::nullopt},  // before the start offset
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reference_offset(file, c.start, c.line, c.column), c.expected)
            << c.start << " " << c.line << ":" << c.column;
    }
}

TEST(ExpansionSiteTest, OrdersByKindThenValue) {
    // Every AtLine site sorts before every recipe site, whatever their values.
    EXPECT_LT(line(9), recipe(0));
    EXPECT_LT(line(1), line(2));
    EXPECT_LT(recipe(1), recipe(2));
}

// ---------------------------------------------------------------------------------------------
// The bindings built the slow way, step by step as first described: every reference looked up
// from scratch, its position counted from the line start, the dead ranges of its line recomputed,
// and propagation in whole passes until one adds nothing. build_bindings must agree with it.

class LiteralBindings {
public:
    // Keeps a reference to the file, which must outlive this object.
    explicit LiteralBindings(const ParsedFile& file) : file_(file) {}

    // The order matters: export_to_recipes must add the recipe sites of exported names before
    // propagate runs, so that those sites also flow on to the names referenced in their values.
    // Only Plain references are placed.
    Uses build() {
        for (const VariableReference& reference : file_index(file_).references) {
            if (reference.kind == ReferenceKind::Plain) place(reference);
        }
        export_to_recipes();
        propagate();
        return uses_;
    }

private:
    // Scans every logical line and keeps the last one starting at or before the given line; a line
    // past that logical line's end, or before the first one, has no holder.
    const LogicalLine* holder_of(std::size_t line) const {
        const LogicalLine* holder = nullptr;
        for (const LogicalLine& logical : file_.lines) {
            if (logical.start_line() <= line) holder = &logical;
        }
        if (holder && holder->end_line < line) return nullptr;
        return holder;
    }

    // Either records a site for the reference at once, or queues it in deferred_ when it lies in a
    // recursive value whose expansion sites are not yet known.
    void place(const VariableReference& reference) {
        const LogicalLine* holder = holder_of(reference.line);
        // References on Inactive lines, or outside any logical line, get no site.
        if (!holder || holder->branch == StaticBranch::Inactive) return;
        const std::string_view raw =
            std::string_view(file_.text).substr(holder->start.offset, holder->end.offset - holder->start.offset);
        const std::optional<std::size_t> offset =
            reference_offset(file_, holder->start.offset, reference.line, reference.column);
        // A reference inside an unexpanded range of its raw logical line, such as the dead branch
        // of $(if x,$(T),$(E)), gets no site; when the offset cannot be computed, this check is
        // skipped.
        if (offset) {
            for (const auto& [start, end] : unexpanded_ranges(raw)) {
                if (*offset >= start && *offset < end) return;
            }
        }
        // Operators and separators are found in the text with leading blanks removed, so their
        // offsets are shifted by the number of leading characters before being compared with the
        // reference's offset in raw.
        const std::string_view rest = trim_start(raw);
        const std::size_t leading = raw.size() - rest.size();
        const std::size_t start_line = holder->start_line();
        switch (reference.context) {
            // A reference at or after the operator lies in the value and goes to the plain
            // assignment starting on this logical line; any other reference, such as one in the
            // assigned name, is read where the line starts.
            case ReferenceContext::Assignment: {
                if (!offset) return;
                auto op = find_assignment_operator(rest);
                if (op && *offset >= leading + op->offset) {
                    for (std::size_t i = 0; i < file_.assignments.size(); ++i) {
                        if (file_.assignments[i].line == start_line && !file_.assignments[i].targets) {
                            return value_site(reference.name, i, start_line);
                        }
                    }
                }
                return put(reference.name, line(start_line));
            }
            // A Rule-context line without a separator gives no site; references in the targets or
            // prerequisites fall through to the line site at the end.
            case ReferenceContext::Rule: {
                if (!offset) return;
                const RuleSeparator separator = find_rule_separator(rest);
                if (!separator.found()) return;
                const std::size_t after_start = leading + separator.offset + separator.length;
                const std::string_view after = raw.substr(after_start);
                const InlineRecipe inline_recipe = find_inline_recipe(after);
                // The comparison is strict, so only a reference that starts after the position of
                // the inline recipe's separator belongs to the recipe, e.g. E and the commented F
                // in "all: $(D) ; echo $(E) # $(F)".
                if (inline_recipe.found && after_start + inline_recipe.offset < *offset) {
                    for (std::size_t r = 0; r < file_.rules.size(); ++r) {
                        if (file_.rules[r].line == start_line) return put(reference.name, recipe(r));
                    }
                    return;
                }
                std::string_view head = inline_recipe.found ? after.substr(0, inline_recipe.offset) : after;
                // A '#' at top level ends the head, so an assignment operator in a comment is not
                // mistaken for a target-specific value.
                if (auto hash = find_top_level_char(head, '#')) head = head.substr(0, *hash);
                auto op = split_assignment(head);
                const RuleSeparator inner = find_rule_separator(head);
                // A second separator before the operator makes the line a static pattern rule and
                // not a target-specific assignment, so in "a: %.o: X=$(Y)" Y stays at line(1).
                if (op && (!inner.found() || inner.offset >= op->offset) &&
                    *offset >= after_start + op->offset + op->op.size()) {
                    for (std::size_t i = 0; i < file_.assignments.size(); ++i) {
                        if (file_.assignments[i].line == start_line && file_.assignments[i].targets) {
                            const UseSite site = target_assignment_site(file_, i, start_line);
                            if (const auto* into = std::get_if<DeferredInto>(&site)) {
                                deferred_.push_back({reference.name, into->assignment});
                            } else {
                                add(reference.name, std::get<ExpansionSite>(site));
                            }
                            return;
                        }
                    }
                    return;
                }
                return put(reference.name, line(start_line));
            }
            // A recipe reference belongs to the first rule whose line range contains its physical
            // line, which lets a recipe line continue past a conditional.
            case ReferenceContext::Recipe:
                for (std::size_t r = 0; r < file_.rules.size(); ++r) {
                    if (file_.rules[r].line <= reference.line && file_.rules[r].end_line >= reference.line) {
                        return put(reference.name, recipe(r));
                    }
                }
                return;
            // A body line lies strictly after the define line and at most at its end line, and a
            // simple define is expanded at the body line itself (line(3) for E in the test table);
            // the define line and lines outside any body fall back to their own line.
            case ReferenceContext::Define:
                for (std::size_t i = 0; i < file_.assignments.size(); ++i) {
                    const Assignment& a = file_.assignments[i];
                    if (!a.targets && a.line < reference.line && a.end_line >= reference.line) {
                        return value_site(reference.name, i, reference.line);
                    }
                }
                return put(reference.name, line(reference.line));
            // Other contexts, such as include, conditionals and vpath, are read at the reference's
            // own physical line, even inside a continued logical line.
            default:
                return put(reference.name, line(reference.line));
        }
    }

    // A recursive value is expanded only where its variable is, so the reference waits in
    // deferred_ for propagate; any other flavour is expanded at the given line.
    void value_site(const std::string& name, std::size_t assignment, std::size_t at) {
        if (is_recursive_flavor(file_.assignments, file_.assignments[assignment])) {
            deferred_.push_back({name, assignment});
        } else {
            add(name, line(at));
        }
    }

    // The returned flag tells whether the site was new, which propagate uses to detect that a pass
    // added nothing.
    bool add(const std::string& name, ExpansionSite site) { return uses_[name].insert(site).second; }
    void put(const std::string& name, ExpansionSite site) { add(name, site); }

    // Turns export and unexport directives, export modifiers of assignments and
    // .EXPORT_ALL_VARIABLES into a set of exported names, then adds a recipe site for each of them
    // to every rule with a real recipe.
    void export_to_recipes() {
        struct Event {
            // Each event carries its line, whether it is the bare form that affects all variables,
            // whether it exports or unexports, and the name for the non-bare form.
            std::size_t line;
            bool all;
            bool export_;
            std::string name;
        };
        std::vector<Event> events;
        for (const LogicalLine& l : file_.lines) {
            if (l.kind.kind != LineKind::Directive || l.branch == StaticBranch::Inactive) continue;
            const std::string_view text = trim_start(l.text);
            const std::string_view first = text.substr(0, find_white_space(text));
            if (first != "export" && first != "unexport") continue;
            DirectiveWordIterator words(l.text);
            std::optional<std::string_view> word = next_directive_word(words);
            if (!word) events.push_back({l.start_line(), true, first == "export", ""});
            for (; word; word = next_directive_word(words)) {
                // Words containing '$' are skipped, so "export $(N) M" exports only M.
                if (word->find('$') == std::string_view::npos) {
                    events.push_back({l.start_line(), false, first == "export", std::string(*word)});
                }
            }
        }
        for (const Assignment& a : file_.assignments) {
            if (a.targets || a.branch == StaticBranch::Inactive) continue;
            if (a.unexport)
                events.push_back({a.line, false, false, a.name});
            else if (a.export_)
                events.push_back({a.line, false, true, a.name});
        }
        // The stable sort keeps directive events ahead of assignment events on the same line,
        // since they were pushed first; replaying the events then leaves the last word for each
        // name and for the bare form.
        std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) { return x.line < y.line; });
        bool all = false;
        std::map<std::string, bool> state;
        for (const Event& e : events) {
            if (e.all)
                all = e.export_;
            else
                state[e.name] = e.export_;
        }
        for (const RuleDecl& rule : file_.rules) {
            // Any rule naming .EXPORT_ALL_VARIABLES turns on export-all, with no branch check, so
            // a rule on an Inactive line counts too.
            for (const std::string& target : rule.targets) all = all || target == ".EXPORT_ALL_VARIABLES";
        }
        std::set<std::string> exported;
        for (const auto& [name, on] : state) {
            if (on) exported.insert(name);
        }
        if (all) {
            for (const Assignment& a : file_.assignments) {
                // Only names made of ASCII letters, digits and '_' are exported by export-all,
                // which leaves out B-C; a name explicitly unexported stays out.
                const bool plain_name = !a.name.empty() && std::all_of(a.name.begin(), a.name.end(), [](char c) {
                    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                });
                auto known = state.find(a.name);
                if (!a.targets && a.branch != StaticBranch::Inactive && plain_name &&
                    (known == state.end() || known->second)) {
                    exported.insert(a.name);
                }
            }
        }
        if (exported.empty()) return;
        for (std::size_t r = 0; r < file_.rules.size(); ++r) {
            bool has_recipe = false;
            // A rule counts only with at least one non-blank recipe line whose logical line is not
            // Inactive.
            for (const RecipeLine& recipe_line : file_.rules[r].recipe) {
                const LogicalLine* holder = holder_of(recipe_line.line);
                if (!trim(recipe_line.command).empty() && holder && holder->branch != StaticBranch::Inactive) {
                    has_recipe = true;
                }
            }
            if (!has_recipe) continue;
            for (const std::string& name : exported) add(name, recipe(r));
        }
    }

    // Repeats whole passes over deferred_ until a pass adds nothing. Each pass gives a referenced
    // name the sites of the variable whose value holds it, but only those where that particular
    // assignment is the value expanded. For the chain written backwards, each pass moves recipe(0)
    // one step further along the chain.
    void propagate() {
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& [name, assignment] : deferred_) {
                auto from = uses_.find(file_.assignments[assignment].name);
                if (from == uses_.end()) continue;
                // The sites are collected before any are added, so the sites read in a pass are
                // those present before this entry adds anything, even when the name is the
                // variable itself.
                std::vector<ExpansionSite> collected;
                for (ExpansionSite site : from->second) {
                    if (literal_is_value_expanded(assignment, site)) collected.push_back(site);
                }
                for (ExpansionSite site : collected) changed = add(name, site) || changed;
            }
        }
    }

    bool contains(const Binding& binding, std::size_t index) const {
        return std::find(binding.definitions.begin(), binding.definitions.end(), index) != binding.definitions.end();
    }

    // The size_t maximum as the line makes every plain assignment count as reaching, as at recipe
    // time. Target values whose targets all match the rule are then folded in, in file order, as
    // the target_binding test expects: {0, 3, 1}.
    Binding literal_target_binding(std::size_t rule, const std::string& name) const {
        Binding binding = reaching_definitions(file_.assignments, name, static_cast<std::size_t>(-1));
        binding.has_override = false;
        for (std::size_t i = 0; i < file_.assignments.size(); ++i) {
            const Assignment& a = file_.assignments[i];
            if (a.name == name && a.targets && target_matches(file_, rule, *a.targets)) {
                add_reaching_definition(binding, file_.assignments, i);
            }
        }
        return binding;
    }

    // A plain assignment counts when it is among the reaching definitions at a line, or in the
    // rule's folded binding at a recipe. A target value never counts at a line; at a recipe it
    // counts when its targets match the rule, or otherwise when a prerequisite path leads to the
    // rule.
    bool literal_is_value_expanded(std::size_t index, ExpansionSite site) const {
        const Assignment& a = file_.assignments[index];
        const bool at_line = site.kind == ExpansionSite::Kind::AtLine;
        if (!a.targets) {
            return contains(at_line ? reaching_definitions(file_.assignments, a.name, site.value)
                                    : literal_target_binding(site.value, a.name),
                            index);
        }
        if (at_line) return false;
        const RuleDecl& rule = file_.rules[site.value];
        const Binding b = literal_target_binding(site.value, a.name);
        if (target_matches(file_, site.value, *a.targets)) return contains(b, index);
        if (a.branch == StaticBranch::Inactive) return false;
        // A '$' or '%' in a target on either side makes the prerequisite graph impossible to
        // follow, so the path is assumed to exist, as for "%.o: W = 1" reaching x.o's recipe.
        auto patterned = [](const std::string& w) { return w.find_first_of("$%") != std::string::npos; };
        const bool patterns = std::any_of(a.targets->begin(), a.targets->end(), patterned) ||
                              std::any_of(rule.targets.begin(), rule.targets.end(), patterned);
        if (!patterns) {
            // A breadth-first search from the assignment's targets through the prerequisites in
            // file_index; the visited set makes cycles such as loop1 ⇄ loop2 end.
            std::deque<std::string> queue(a.targets->begin(), a.targets->end());
            std::set<std::string> visited;
            bool found = false;
            while (!queue.empty() && !found) {
                const std::string t = queue.front();
                queue.pop_front();
                if (!visited.insert(t).second) continue;
                if (std::find(rule.targets.begin(), rule.targets.end(), t) != rule.targets.end()) {
                    found = true;
                } else if (auto entry = file_index(file_).targets.find(t); entry != file_index(file_).targets.end()) {
                    for (const PrerequisiteRef& p : entry->second.prerequisites) queue.push_back(p.name);
                }
            }
            if (!found) return false;
        }
        if (b.definitions.empty()) return true;
        const Assignment& first = file_.assignments[b.definitions.front()];
        // An inherited value is shadowed when the rule's own binding begins with an active target
        // value that is not '+=': for sub, with X = 8 first, top's X does not count.
        return !(first.targets && first.branch == StaticBranch::Active && first.op != AssignOp::Append);
    }

    const ParsedFile& file_;
    Uses uses_;
    // Pairs of a referenced name and the index of the recursive assignment whose value holds the
    // reference, in placement order.
    std::vector<std::pair<std::string, std::size_t>> deferred_;
};

// ASSERT_EQ prints the text and stops the helper at the first file whose two results differ.
void expect_same_as_literal(std::string_view text) {
    const ParsedFile file = parse_makefile(text);
    const Bindings fast = build_bindings(file);
    const Uses literal = LiteralBindings(file).build();
    ASSERT_EQ(all_sites(fast), literal) << text;
}

// Lines from which random Makefiles are drawn: every context, flavour, export form, dead branch,
// target-specific value, prerequisite cycle and continuation the bindings distinguish.
constexpr std::string_view kLinePool[] = {
    "A = $(B)",
    "B := $(C) x",
    "C += $(A) $(X)",
    "X ?= $(Y)",
    "Y != echo $(Z)",
    "override A = $(C)",
    "Z ::= $(A)",
    "export B",
    "unexport A",
    "export",
    "unexport",
    "export A X",
    "export Y = $(B)",
    ".EXPORT_ALL_VARIABLES:",
    "top: X = $(Y)",
    "top: sub",
    "sub: ; echo $(X)",
    "a b: T = $(A)",
    "a: ; @echo $(T) $(B)",
    "a c:",
    "\techo $(A) $(if ,$(B),$(C)) $(Z)",
    "\t$(X) $(and ,$(A)) $(foreach v,,$(Y))",
    "ifeq (a,b)",
    "ifeq (a,a)",
    "ifdef A",
    "else",
    "endif",
    "define D\n$(A) $(X)\nendef",
    "define S :=\n$(B)\nendef",
    "define\n$(C)",
    "A := $(if x,$(B),$(C)) \\\n  $(X)",
    "include $(B) \\\n $(C)",
    "all: $(A) ; echo $(B) # $(C)",
    "%.o: P = $(A); cc $(B)",
    "t: override X += $(C)",
    "$(A): $(B) | $(C)",
    "x$(B) = 1",
    "vpath %.c $(C)",
    "a: b",
    "b: a",
    "sub: X = $(C)",
    "sub: top",
    "\t$(X) $(Y) \\\n\t$(A)",
    "é = $(A) ü $(B)",
    "A = $(B # never closed",
    "t: X = a;$(Y)",
    "a: %.o: X=$(Y); cc $(Z)",
    "T += $(D)",
    "",
    "# comment $(A)",
};

TEST(BuildBindingsTest, AgreesWithTheLiteralComputationOnRandomFiles) {
    // The seed is fixed, so each run draws the same 3000 files of 1 to 30 lines from the pool,
    // with repeats.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kLinePool) - 1);
    std::uniform_int_distribution<int> length(1, 30);
    for (int file = 0; file < 3000; ++file) {
        std::string text;
        for (int n = length(random); n > 0; --n) {
            text += kLinePool[pick(random)];
            text += '\n';
        }
        expect_same_as_literal(text);
        // A fatal failure in the helper returns only from the helper, so the loop checks for it
        // and stops after the first differing file.
        if (HasFatalFailure()) return;
    }
}

// The shortcut of is_expanded_at_any against asking each site in turn, for every assignment and
// every variable's sites (the question rule MK006 asks of unterminated references).
TEST(ValueExpansionJudgeTest, AnySiteAgreesWithAskingEachSiteOnRandomFiles) {
    std::mt19937 random(20261212);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kLinePool) - 1);
    std::uniform_int_distribution<int> length(1, 30);
    for (int file = 0; file < 1500; ++file) {
        std::string text;
        for (int n = length(random); n > 0; --n) {
            text += kLinePool[pick(random)];
            text += '\n';
        }
        ParsedFile parsed = parse_makefile(text);
        Bindings bindings = build_bindings(parsed);
        ValueExpansionJudge judge(parsed);
        for (std::size_t a = 0; a < parsed.assignments.size(); ++a) {
            // For each assignment, its variable's sites are the candidates; the two shortcuts must
            // agree with asking is_value_expanded at each site until one of them is true.
            const Sites sites = bindings.sites_of(parsed.assignments[a].name);
            bool each = std::any_of(sites.begin(), sites.end(),
                                    [&](ExpansionSite site) { return is_value_expanded(parsed, a, site); });
            ASSERT_EQ(judge.is_expanded_at_any(a, sites), each) << text << "assignment " << a;
            ASSERT_EQ(judge.is_expanded_anywhere(a, bindings), each) << text << "assignment " << a;
        }
    }
}

TEST(BuildBindingsTest, AgreesWithTheLiteralComputationOnSeedsAndTypicalContent) {
    namespace fs = std::filesystem;
    // The seed files are looked up two directory levels above the test data directory, under
    // fuzz/seeds, and each one is read in binary mode so its bytes reach the parser unchanged.
    const fs::path seeds = fs::path(OXLE_TEST_DATA_DIR).parent_path().parent_path() / "fuzz" / "seeds";
    for (const fs::directory_entry& entry : fs::directory_iterator(seeds)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        expect_same_as_literal(text);
    }
    // Two generated blocks plus a single export line also exercise exports over content built for
    // benchmarks.
    expect_same_as_literal(bench::typical_block(0) + bench::typical_block(1) + "export CFLAGS_0\n");
}

}  // namespace
}  // namespace oxle::syntax
