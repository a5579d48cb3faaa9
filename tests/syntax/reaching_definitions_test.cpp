/*
 * Tests how make variable assignments reach a use. It covers the built-in variable table,
 * `is_recursive_flavor` over a list of assignments, folding definitions into a `Binding` with
 * `reaching_definitions` and `add_reaching_definition`, and the incremental `RunningFlavors`.
 * `Spec` describes one assignment in a compact way, and `assignments_of` expands a list of them,
 * so the case tables can name list indices and line numbers together. Random files from fixed
 * seeds check that `RunningFlavors`, asked before recording each assignment, gives the same answer
 * as the list form over only the earlier assignments.
 */
#include "syntax/reaching_definitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace oxle::syntax {
namespace {

using Indices = std::vector<std::size_t>;

// Its defaults describe an active, non-override, global assignment, so table rows spell out only
// the name and operator unless a case needs more.
struct Spec {
    std::string name;
    AssignOp op;
    StaticBranch branch = StaticBranch::Active;
    bool override = false;
    bool target_specific = false;
};

// Assignments on lines 1, 2, 3, ... in list order.
std::vector<Assignment> assignments_of(const std::vector<Spec>& specs) {
    std::vector<Assignment> list;
    for (const Spec& spec : specs) {
        Assignment a;
        a.name = spec.name;
        a.op = spec.op;
        a.branch = spec.branch;
        a.override = spec.override;
        // The test only needs the targets to be present, so a single target "t" is enough to make
        // the assignment target-specific.
        if (spec.target_specific) a.targets = std::vector<std::string>{"t"};
        a.line = a.end_line = list.size() + 1;
        list.push_back(std::move(a));
    }
    return list;
}

TEST(BuiltinVariables, TableIsSortedAndSearchedExactly) {
    // The size is fixed at 82, and the table must be sorted; the later test copies every entry as
    // a variable name.
    EXPECT_EQ(BUILTIN_VARIABLES.size(), 82u);
    EXPECT_TRUE(std::is_sorted(BUILTIN_VARIABLES.begin(), BUILTIN_VARIABLES.end()));
    EXPECT_TRUE(is_builtin_variable("CC"));
    EXPECT_TRUE(is_builtin_variable("CHECKOUT,v"));
    EXPECT_TRUE(is_builtin_variable(".RECIPEPREFIX"));
    EXPECT_TRUE(is_builtin_variable("YACC.y"));
    // The lookup is exact and case-sensitive: "cc" fails although "CC" is listed, and names with
    // punctuation such as "CHECKUOT,v" or "YACC.y" match only as whole strings.
    EXPECT_FALSE(is_builtin_variable("cc"));
    EXPECT_FALSE(is_builtin_variable("CFLAGS"));
    EXPECT_FALSE(is_builtin_variable(""));
}

TEST(IsRecursiveFlavor, ByOperatorAlone) {
    const std::vector<std::pair<AssignOp, bool>> cases = {
        {AssignOp::Recursive, true}, {AssignOp::Conditional, true}, {AssignOp::Simple, false},
        {AssignOp::PosixSimple, false}, {AssignOp::Immediate, false}, {AssignOp::Shell, false},
    };
    for (const auto& [op, recursive] : cases) {
        auto list = assignments_of({{"A", op}});
        EXPECT_EQ(is_recursive_flavor(list, list[0]), recursive) << static_cast<int>(op);
    }
    // A target-specific `+=` is expected to be recursive even though a global `:=` of the same
    // name comes before it.
    auto target_specific = assignments_of({{"A", AssignOp::Simple}, {"A", AssignOp::Append, {}, false, true}});
    // Index 1 is the target-specific append; index 0 is the `:=` before it.
    EXPECT_TRUE(is_recursive_flavor(target_specific, target_specific[1]));
}

struct AppendCase {
    std::string label;
    std::vector<Spec> specs;  // the last one is the "+=" asked about
    bool recursive;
};

TEST(IsRecursiveFlavor, AppendFollowsWhatReachesIt) {
    using enum AssignOp;
    const auto unknown = StaticBranch::Unknown;
    const auto inactive = StaticBranch::Inactive;
    // The flavour of a `+=` comes from the definitions of the same name that reach it. An active
    // plain `=` replaces an earlier `:=`. An unknown-branch `=` makes the result recursive.
    // Inactive, target-specific and other-name assignments are ignored. An active override `:=`
    // wins over a later plain `=`. A name that is not certainly defined, or that is only built-in,
    // counts as recursive.
    const std::vector<AppendCase> cases = {
        {"after =", {{"A", Recursive}, {"A", Append}}, true},
        {"after :=", {{"A", Simple}, {"A", Append}}, false},
        {"after ::=", {{"A", PosixSimple}, {"A", Append}}, false},
        {"after :::= (recursive in Make)", {{"A", Immediate}, {"A", Append}}, true},
        {"after !=", {{"A", Shell}, {"A", Append}}, true},
        {"= replaces :=", {{"A", Simple}, {"A", Recursive}, {"A", Append}}, true},
        {"unknown = after :=", {{"A", Simple}, {"A", Recursive, unknown}, {"A", Append}}, true},
        {"built-in only", {{"CC", Append}}, true},
        {"undefined", {{"A", Append}}, true},
        {"chain of += on :=", {{"A", Simple}, {"A", Append}, {"A", Append}}, false},
        {"only unknown :=", {{"A", Simple, unknown}, {"A", Append}}, true},  // not certainly defined
        {"inactive = ignored", {{"A", Simple}, {"A", Recursive, inactive}, {"A", Append}}, false},
        {"other names ignored", {{"A", Simple}, {"B", Recursive}, {"A", Append}}, false},
        {"target-specific ignored", {{"A", Simple}, {"A", Recursive, {}, false, true}, {"A", Append}}, false},
        {"override wins", {{"A", Simple, {}, true}, {"A", Recursive}, {"A", Append}}, false},
        {"?= after definition ignored", {{"A", Simple}, {"A", Conditional}, {"A", Append}}, false},
        {"?= defines", {{"A", Conditional}, {"A", Append}}, true},
    };
    for (const AppendCase& c : cases) {
        auto list = assignments_of(c.specs);
        // `list.back()` is the `+=` being asked about, and the rest of the list is the history
        // before it.
        EXPECT_EQ(is_recursive_flavor(list, list.back()), c.recursive) << c.label;
    }
}

struct ReachCase {
    std::string label;
    std::vector<Spec> specs;
    std::size_t line;
    // These are indices into the list from `assignments_of`, in ascending order as the cases
    // expect.
    Indices definitions;
    // Per the cases, this is true for a built-in name with no definitions, and false when nothing
    // active or unknown reaches the line.
    bool defined;
    bool has_override;
};

TEST(ReachingDefinitions, FoldsInListOrder) {
    using enum AssignOp;
    const auto unknown = StaticBranch::Unknown;
    const auto inactive = StaticBranch::Inactive;
    const std::vector<ReachCase> cases = {
        {"?= after active =", {{"A", Recursive}, {"A", Conditional}}, 3, {0}, true, false},
        {"?= after unknown =", {{"A", Recursive, unknown}, {"A", Conditional}}, 3, {0, 1}, true, false},
        {"override then plain", {{"A", Recursive, {}, true}, {"A", Recursive}}, 3, {0}, true, true},
        {"strictly before the line", {{"A", Recursive}, {"A", Simple}}, 2, {0}, true, false},
        {"nothing before", {{"A", Recursive}}, 1, {}, false, false},
        {"built-in", {}, 1, {}, true, false},
        {"inactive", {{"A", Recursive, inactive}}, 2, {}, false, false},
        {"unknown then active replaces", {{"A", Recursive, unknown}, {"A", Simple}}, 3, {1}, true, false},
        {"+= keeps earlier", {{"A", Simple}, {"A", Append}, {"A", Append, unknown}}, 4, {0, 1, 2}, true, false},
        {"unknown override survives", {{"A", Recursive, unknown, true}, {"A", Simple}, {"A", Recursive}}, 4, {0, 2},
         true, false},
        {"active override clears", {{"A", Recursive}, {"A", Recursive, unknown, true}, {"A", Simple, {}, true}}, 4,
         {2}, true, true},
        {"target-specific not folded", {{"A", Recursive, {}, false, true}}, 2, {}, false, false},
        {"override +=", {{"A", Append, {}, true}, {"A", Recursive}}, 3, {0}, true, true},
    };
    for (const ReachCase& c : cases) {
        auto list = assignments_of(c.specs);
        // The "built-in" case has no specs and asks about CC, which counts as defined with no
        // definitions.
        std::string name = c.label == "built-in" ? "CC" : "A";
        Binding binding = reaching_definitions(list, name, c.line);
        EXPECT_EQ(binding.definitions, c.definitions) << c.label;
        EXPECT_EQ(binding.defined, c.defined) << c.label;
        EXPECT_EQ(binding.has_override, c.has_override) << c.label;
    }
}

TEST(AddReachingDefinition, KeepsOverridesOfTheSameTargetSpecificity) {
    using enum AssignOp;
    auto list = assignments_of({{"A", Recursive, StaticBranch::Unknown, true, true},
                                {"A", Recursive, StaticBranch::Unknown, true, false},
                                {"A", Recursive, StaticBranch::Unknown, false, false},
                                {"A", Simple}});
    Binding binding;
    // Three unknown-branch assignments each add themselves and remove nothing, so all of indices 0
    // to 2 remain.
    for (std::size_t i = 0; i < 3; ++i) add_reaching_definition(binding, list, i);
    EXPECT_EQ(binding.definitions, (Indices{0, 1, 2}));
    // The active plain `:=` at index 3 drops index 2 and the target-specific override at index 0.
    // It keeps index 1, which is a global override like itself. `has_override` stays false because
    // the override that was kept is unknown.
    add_reaching_definition(binding, list, 3);
    EXPECT_EQ(binding.definitions, (Indices{1, 3}));
    EXPECT_TRUE(binding.defined);
    EXPECT_FALSE(binding.has_override);
}

// The statement walk asks the running form; it must answer exactly as the list form does.
void expect_running_flavors_agree(const std::vector<Assignment>& list) {
    RunningFlavors flavors;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The span covers only the first i assignments, matching what `flavors` has recorded so
        // far, because `record` runs after the query.
        std::span<const Assignment> so_far(list.data(), i);
        // `ASSERT` stops at the first disagreement, so the reported index is where the two forms
        // first part.
        ASSERT_EQ(flavors.is_recursive(list[i]), is_recursive_flavor(so_far, list[i])) << "assignment " << i;
        flavors.record(list[i]);
    }
}

TEST(RunningFlavors, AgreesWithTheListFormOnRandomFiles) {
    const std::vector<std::string> names = {"A", "B", "CC"};
    const AssignOp ops[] = {AssignOp::Recursive, AssignOp::Simple, AssignOp::PosixSimple, AssignOp::Immediate,
                            AssignOp::Conditional, AssignOp::Append, AssignOp::Shell};
    std::mt19937 random(12345);
    for (int file = 0; file < 300; ++file) {
        std::vector<Spec> specs;
        // Each random file holds 1 to 14 assignments.
        const int length = 1 + static_cast<int>(random() % 14);
        for (int i = 0; i < length; ++i) {
            Spec spec;
            spec.name = names[random() % names.size()];
            // Mostly "+=" so that the flavour depends on what came before.
            spec.op = random() % 2 ? AssignOp::Append : ops[random() % 7];
            // The three values 0 to 2 are cast straight to `StaticBranch`.
            spec.branch = static_cast<StaticBranch>(random() % 3);
            // Overrides appear about one time in four and target-specific assignments about one
            // time in six.
            spec.override = random() % 4 == 0;
            spec.target_specific = random() % 6 == 0;
            specs.push_back(spec);
        }
        // A failure report names which of the 300 files went wrong, and the fixed seed makes it
        // repeatable.
        SCOPED_TRACE(file);
        expect_running_flavors_agree(assignments_of(specs));
    }
}

// Enough names that the running table grows several times, the built-in ones among them, each
// recorded first and then met again after the growths.
TEST(RunningFlavors, AgreesWithTheListFormAcrossManyNames) {
    std::vector<std::string> names(BUILTIN_VARIABLES.begin(), BUILTIN_VARIABLES.end());
    for (int i = 0; i < 200; ++i) names.push_back("V" + std::to_string(i));
    std::mt19937 random(54321);
    std::vector<Spec> specs;
    // Each of the 282 names first appears as a `+=`, so the 2000 random assignments that follow
    // meet names already recorded.
    for (const std::string& name : names) specs.push_back(Spec{name, AssignOp::Append});  // first use of each
    for (int i = 0; i < 2000; ++i) {
        Spec spec;
        spec.name = names[random() % names.size()];
        // The later draws are half `+=`; the rest split evenly between `?=` and `:=`, which vary
        // how a name becomes defined.
        spec.op = random() % 2 ? AssignOp::Append : (random() % 2 ? AssignOp::Conditional : AssignOp::Simple);
        spec.branch = static_cast<StaticBranch>(random() % 3);
        specs.push_back(spec);
    }
    expect_running_flavors_agree(assignments_of(specs));
}

}  // namespace
}  // namespace oxle::syntax
