#include "project/eval_scope.h"

#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "project/variable_table_builder.h"

namespace oxle::project {
namespace {

using syntax::AssignOp;
using syntax::ConditionalKind;
using testing::activity;
using K = ActivityKind;

// `value` must outlive the record, which views it as a parse's record views the parse's text.
syntax::Assignment assignment(std::string name, AssignOp op, std::string_view value, std::size_t line = 1,
                              bool override = false) {
    // Builds a one-line record (`end_line` equals `line`) that only views `value`.
    syntax::Assignment a;
    a.name = std::move(name);
    a.op = op;
    a.value = value;
    a.line = line;
    a.end_line = line;
    a.override = override;
    return a;
}

// A scope with the walk's assignments applied in order, all in file 0.
class ScopeTest : public ::testing::Test {
protected:
    void assign(std::string name, AssignOp op, std::string value, TriState activity = TriState::True,
                bool override = false) {
        evaluate_assignment(scope, 0, assignment(std::move(name), op, value, ++line, override), activity);
    }
    // Installs a command-line value directly in the table, with a predefined site and no lenient
    // value, as if given on the make command line.
    void predefine(std::string name, std::string value) {
        scope.variables.insert_or_assign(std::move(name), Variable{DefinitionSite::predefined(),
                                                                   VariableValue::simple(std::move(value)),
                                                                   std::nullopt, Origin::CommandLine});
    }
    // Uses `at`, so asking for an absent name throws instead of adding an entry.
    const Variable& variable(const std::string& name) const { return scope.variables.at(name); }
    TriState condition(ConditionalKind kind, std::string_view text) const {
        return evaluate_conditional(scope, kind, text);
    }

    EvalScope scope;
    std::size_t line = 0;
};

// Undefined names and unknown values give `Unknown` for `ifdef` and `ifndef`, not `False`. A
// simple empty value counts as not defined, while `VIA_EMPTY`'s non-empty unexpanded text counts
// as defined. `" $(NAME) "` expands and trims to `VIA_EMPTY`, and three comma-separated parts give
// `Unknown`. `else` and `endif` carry no condition and give `Unknown`.
TEST_F(ScopeTest, Conditionals) {
    assign("EMPTY_SIMPLE", AssignOp::Simple, "");
    assign("VIA_EMPTY", AssignOp::Recursive, "$(NOTHING)");
    assign("NAME", AssignOp::Simple, "VIA_EMPTY");
    assign("SHELLY", AssignOp::Shell, "date");
    assign("A", AssignOp::Simple, "a");
    const std::tuple<ConditionalKind, const char*, TriState> cases[] = {
        {ConditionalKind::Ifdef, "UNDEF", TriState::Unknown},
        {ConditionalKind::Ifndef, "UNDEF", TriState::Unknown},
        {ConditionalKind::Ifdef, "EMPTY_SIMPLE", TriState::False},
        {ConditionalKind::Ifndef, "EMPTY_SIMPLE", TriState::True},
        {ConditionalKind::Ifdef, "VIA_EMPTY", TriState::True},  // the stored text is not expanded
        {ConditionalKind::Ifdef, " $(NAME) ", TriState::True},
        {ConditionalKind::Ifdef, "$(V)", TriState::Unknown},
        {ConditionalKind::Ifdef, "SHELLY", TriState::Unknown},
        {ConditionalKind::Ifeq, "(a,a)", TriState::True},
        {ConditionalKind::Ifeq, "($(A),a)", TriState::True},
        {ConditionalKind::Ifeq, "(a,b)", TriState::False},
        {ConditionalKind::Ifneq, "'a' 'b'", TriState::True},
        {ConditionalKind::Ifneq, "\"a\" \"a\"", TriState::False},
        {ConditionalKind::Ifeq, "($(UNDEF),)", TriState::Unknown},
        {ConditionalKind::Ifneq, "($(UNDEF),)", TriState::Unknown},
        {ConditionalKind::Ifeq, "(a,b,c)", TriState::Unknown},
        {ConditionalKind::Ifeq, "( a , a )", TriState::False},  // only the inner sides are trimmed
        {ConditionalKind::Ifeq, "($(SHELLY),x)", TriState::Unknown},
        {ConditionalKind::Else, "", TriState::Unknown},
        {ConditionalKind::Endif, "", TriState::Unknown},
    };
    // The kind is printed as an integer so a failing case can be identified.
    for (const auto& [kind, text, expected] : cases) {
        EXPECT_EQ(condition(kind, text), expected) << static_cast<int>(kind) << " " << text;
    }
}

TEST_F(ScopeTest, CommandLineValueWinsUnlessOverridden) {
    predefine("CC", "gcc");
    assign("CC", AssignOp::Recursive, "clang");
    EXPECT_EQ(variable("CC").value, VariableValue::simple("gcc"));
    EXPECT_EQ(variable("CC").origin, Origin::CommandLine);
    ASSERT_EQ(scope.definitions.size(), 1u);
    EXPECT_EQ(scope.definitions[0], (DefinitionRecord{"CC", 0, 1, true, true}));

    assign("CC", AssignOp::Append, "-x");
    EXPECT_EQ(variable("CC").value, VariableValue::simple("gcc"));

    assign("CC", AssignOp::Recursive, "clang", TriState::True, true);
    EXPECT_EQ(variable("CC").value, VariableValue::recursive("clang"));
    EXPECT_EQ(variable("CC").origin, Origin::File);
    EXPECT_EQ(variable("CC").site, DefinitionSite::in_file(0, 3));
}

// An assignment on a line of unknown activity replaces even a command-line value with an unknown
// whose reason is `ConditionalAssignment`.
TEST_F(ScopeTest, UnknownLineMakesTheValueUnknownEvenOverCommandLine) {
    predefine("CC", "gcc");
    assign("CC", AssignOp::Recursive, "clang", TriState::Unknown);
    EXPECT_EQ(variable("CC").value, VariableValue::unknown(activity(K::ConditionalAssignment, "CC")));
    EXPECT_EQ(scope.definitions[0], (DefinitionRecord{"CC", 0, 1, true, false}));
    // A later definite assignment cannot know the value either way: it does not define.
    assign("CC", AssignOp::Conditional, "cc");
    EXPECT_FALSE(scope.definitions[1].defines);
    EXPECT_TRUE(scope.definitions[1].definite);
}

// A line known to be false logs no definition and stores no value, yet `is_assigned` still reports
// the name. A false `.DEFAULT_GOAL` assignment leaves the goal at its default.
TEST_F(ScopeTest, FalseLineOnlyMarksTheNameAssigned) {
    assign("X", AssignOp::Recursive, "1", TriState::False);
    EXPECT_TRUE(is_assigned(scope, "X"));
    EXPECT_TRUE(scope.definitions.empty());
    EXPECT_FALSE(scope.variables.contains("X"));
    assign(".DEFAULT_GOAL", AssignOp::Simple, "all", TriState::False);
    EXPECT_EQ(scope.default_goal, DefaultGoal{});
}

TEST_F(ScopeTest, ConditionalAssignment) {
    scope.variables.insert_or_assign(
        "X", Variable{DefinitionSite::in_file(0, 9), VariableValue::unknown(activity(K::ShellAssignment, "X")),
                      std::nullopt, Origin::File});
    assign("X", AssignOp::Conditional, "1");
    EXPECT_EQ(variable("X").value, VariableValue::unknown(activity(K::ShellAssignment, "X")));
    EXPECT_EQ(variable("X").site, DefinitionSite::in_file(0, 9));
    assign("Y", AssignOp::Conditional, "1");
    EXPECT_EQ(variable("Y").value, VariableValue::recursive("1"));
}

// `+=` on a new name gives a recursive value. Appending "a" to an empty simple value adds no
// separator. A recursive append joins the unexpanded texts with one space, so `$(A) $(B)` stays
// unexpanded. A simple append expands first: "x" + " " + "a " gives "x a ", trailing space kept.
// The site moves to the last append's line.
TEST_F(ScopeTest, Appending) {
    assign("NEW", AssignOp::Append, "a");
    EXPECT_EQ(variable("NEW").value, VariableValue::recursive("a"));
    assign("E", AssignOp::Simple, "");
    assign("E", AssignOp::Append, "a");
    EXPECT_EQ(variable("E").value, VariableValue::simple("a"));
    assign("R", AssignOp::Recursive, "$(A)");
    assign("R", AssignOp::Append, "$(B)");
    EXPECT_EQ(variable("R").value, VariableValue::recursive("$(A) $(B)"));
    assign("S", AssignOp::Simple, "x");
    assign("S", AssignOp::Append, "$(E) ");
    EXPECT_EQ(variable("S").value, VariableValue::simple("x a "));
    EXPECT_EQ(variable("S").site, DefinitionSite::in_file(0, line));
}

// The undefined `U` makes the value unknown for that reason, but the known text is kept: "x" + " "
// + "" + " y" gives "x  y".
TEST_F(ScopeTest, AppendingAnUnknownPartToASimpleValueKeepsALenientValue) {
    assign("S", AssignOp::Simple, "x");
    assign("S", AssignOp::Append, "$(U) y");
    EXPECT_EQ(variable("S").value, VariableValue::unknown(activity(K::UndefinedVariable, "U")));
    EXPECT_EQ(variable("S").lenient_value, (LenientValue{"x  y", {{"U", 2}}}));
    EXPECT_EQ(scope.assignment_reads, (std::vector<AssignmentRead>{{"U", 2, 0, 2}}));
}

// The appended text is expanded against the value before the append. With S = "x", appending
// "$(S)" gives "x x". Appending "$(S) $(U)" gives "x x" + " " + "x x " = "x x x x ". Once S is
// unknown, a later `$(S)` reads its lenient text instead.
TEST_F(ScopeTest, AppendedTextReadsTheValueBeforeTheAppend) {
    assign("S", AssignOp::Simple, "x");
    assign("S", AssignOp::Append, "$(S)");
    EXPECT_EQ(variable("S").value, VariableValue::simple("x x"));
    assign("S", AssignOp::Append, "$(S) $(U)");
    EXPECT_EQ(variable("S").lenient_value, (LenientValue{"x x x x ", {{"U", 3}}}));
    assign("S", AssignOp::Append, "$(S)");
    EXPECT_EQ(variable("S").lenient_value, (LenientValue{"x x x x  x x x x ", {{"U", 3}}}));
}

// A separator is added only when both sides are non-empty. So appending "$(C)", which expands to
// nothing, leaves " x y" as it is and only records the read of C.
TEST_F(ScopeTest, LenientValueOfASimpleAssignmentAndItsAppends) {
    assign("A", AssignOp::Simple, "$(B) x");  // record k = 0
    EXPECT_EQ(variable("A").value, VariableValue::unknown(activity(K::UndefinedVariable, "B")));
    EXPECT_EQ(variable("A").lenient_value, (LenientValue{" x", {{"B", 1}}}));
    EXPECT_EQ(scope.assignment_reads, (std::vector<AssignmentRead>{{"B", 1, 0, 1}}));
    EXPECT_TRUE(scope.definitions[0].defines);

    assign("A", AssignOp::Append, "y");
    EXPECT_EQ(variable("A").value, VariableValue::unknown(activity(K::UndefinedVariable, "B")));
    EXPECT_EQ(variable("A").lenient_value, (LenientValue{" x y", {{"B", 1}}}));
    EXPECT_EQ(scope.assignment_reads.size(), 1u);

    assign("A", AssignOp::Append, "$(C)");
    EXPECT_EQ(variable("A").lenient_value, (LenientValue{" x y", {{"B", 1}, {"C", 3}}}));
    EXPECT_EQ(scope.assignment_reads.back(), (AssignmentRead{"C", 3, 0, 3}));
}

// A shell assignment's unknown has no lenient value, and an append cannot create one. The append
// still counts as defining.
TEST_F(ScopeTest, UnknownWithoutLenientValueStaysWithoutOne) {
    assign("A", AssignOp::Shell, "date");
    assign("A", AssignOp::Append, "$(B)");
    EXPECT_EQ(variable("A").value, VariableValue::unknown(activity(K::ShellAssignment, "A")));
    EXPECT_FALSE(variable("A").lenient_value);
    EXPECT_TRUE(scope.definitions[1].defines);
}

// Reading the variable being assigned while it is undefined makes the value unknown and logs a
// read. It is the one case here where `is_assigned` stays false after an assignment.
TEST_F(ScopeTest, SelfReadOfAnUndefinedVariableDoesNotDefine) {
    assign("X", AssignOp::Simple, "$(X) -O2");
    EXPECT_EQ(variable("X").value, VariableValue::unknown(activity(K::UndefinedVariable, "X")));
    EXPECT_FALSE(scope.definitions[0].defines);
    EXPECT_FALSE(is_assigned(scope, "X"));
    EXPECT_EQ(scope.assignment_reads, (std::vector<AssignmentRead>{{"X", 1, 0, 1}}));
}

// An empty value, an expansion to empty, and a lenient value that is empty all count as not
// defining. An unknown shell value defines. Every name is still assigned.
TEST_F(ScopeTest, DefinesFlag) {
    assign("EMPTY", AssignOp::Recursive, "");
    assign("BLANK", AssignOp::Simple, "$(EMPTY)");
    assign("LENIENT_EMPTY", AssignOp::Simple, "$(UNDEF)");
    assign("SHELL_VALUE", AssignOp::Shell, "date");
    assign("FULL", AssignOp::Simple, "x");
    const std::pair<const char*, bool> cases[] = {
        {"EMPTY", false}, {"BLANK", false}, {"LENIENT_EMPTY", false}, {"SHELL_VALUE", true}, {"FULL", true}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(scope.definitions[i].name, cases[i].first);
        EXPECT_EQ(scope.definitions[i].defines, cases[i].second) << cases[i].first;
        EXPECT_TRUE(is_assigned(scope, cases[i].first));
    }
}

// The `:::=` operator gives an unknown naming `:::=` when the text contains `$`, and otherwise a
// recursive value. `PosixSimple` expands like a simple assignment. An unclosed `$(` makes the
// value unknown as malformed.
TEST_F(ScopeTest, OtherOperators) {
    assign("I1", AssignOp::Immediate, "$$a");
    EXPECT_EQ(variable("I1").value, VariableValue::unknown(activity(K::UnsupportedFunction, ":::=")));
    assign("I2", AssignOp::Immediate, "a");
    EXPECT_EQ(variable("I2").value, VariableValue::recursive("a"));
    assign("SH", AssignOp::Shell, "date");
    EXPECT_EQ(variable("SH").value, VariableValue::unknown(activity(K::ShellAssignment, "SH")));
    assign("P", AssignOp::PosixSimple, "$(I2)");
    EXPECT_EQ(variable("P").value, VariableValue::simple("a"));
    assign("M", AssignOp::Simple, "$(I2");
    EXPECT_EQ(variable("M").value, VariableValue::unknown(activity(K::MalformedExpansion)));
}

// Copies the span into a vector so whole index lists can be compared with `EXPECT_EQ`.
std::vector<std::uint32_t> indices(std::span<const std::uint32_t> found) { return {found.begin(), found.end()}; }

// The false line logs nothing, so B's record is index 1 and A's records are 0, 2 (unknown line)
// and 3 (the append). `definitions_since(name, k)` keeps A's indices that are at least k, and is
// empty past the end or for a name never logged.
TEST_F(ScopeTest, DefinitionLogIndexedByName) {
    assign("A", AssignOp::Recursive, "1");
    assign("B", AssignOp::Recursive, "1");
    assign("A", AssignOp::Recursive, "2", TriState::False);
    assign("A", AssignOp::Recursive, "3", TriState::Unknown);
    assign("A", AssignOp::Append, "4");
    EXPECT_EQ(indices(definitions_of(scope, "A")), (std::vector<std::uint32_t>{0, 2, 3}));
    EXPECT_EQ(indices(definitions_of(scope, "B")), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(indices(definitions_since(scope, "A", 1)), (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(indices(definitions_since(scope, "A", 3)), (std::vector<std::uint32_t>{3}));
    EXPECT_TRUE(definitions_since(scope, "A", 4).empty());
    EXPECT_TRUE(definitions_since(scope, "Z", 0).empty());
}

// Undefining a variable forgets its value, not what was logged of its name; and the log's names
// stay readable however much the table grows after them.
TEST_F(ScopeTest, DefinitionLogOutlivesUndefineAndTableGrowth) {
    // `F`, on a false line, never gets a table entry. After A is erased, `is_assigned` still
    // reports both names, and `ifdef A` gives `Unknown`.
    assign("A", AssignOp::Simple, "1");
    assign("F", AssignOp::Simple, "1", TriState::False);
    erase_variable(scope, "A");
    EXPECT_FALSE(scope.variables.contains("A"));
    EXPECT_FALSE(scope.variables.contains("F"));
    EXPECT_EQ(indices(definitions_of(scope, "A")), (std::vector<std::uint32_t>{0}));
    EXPECT_TRUE(is_assigned(scope, "A"));
    EXPECT_TRUE(is_assigned(scope, "F"));
    EXPECT_FALSE(is_assigned(scope, "Z"));
    EXPECT_EQ(evaluate_conditional(scope, ConditionalKind::Ifdef, "A"), TriState::Unknown);

    // V0 to V4999 take log indices 1 to 5000, so the later reassignment of A is logged at 5001.
    for (int i = 0; i < 5000; ++i) assign(fmt::format("V{}", i), AssignOp::Simple, "x");
    EXPECT_EQ(scope.definitions[0].name, "A");
    EXPECT_EQ(scope.definitions.back().name, "V4999");
    assign("A", AssignOp::Simple, "2");
    EXPECT_EQ(variable("A").value, VariableValue::simple("2"));
    EXPECT_EQ(indices(definitions_of(scope, "A")), (std::vector<std::uint32_t>{0, 5001}));
}

// One word gives a known goal, and two words or an unknown value give an unknown goal. An empty
// value gives unset; the " all " case is not checked, and only the empty value's result is tested.
TEST_F(ScopeTest, DefaultGoal) {
    using Goal = DefaultGoal;
    assign(".DEFAULT_GOAL", AssignOp::Simple, "all");
    EXPECT_EQ(scope.default_goal, (Goal{Goal::Known{"all"}}));
    assign(".DEFAULT_GOAL", AssignOp::Simple, "a b");
    EXPECT_EQ(scope.default_goal, (Goal{Goal::Unknown{}}));
    assign(".DEFAULT_GOAL", AssignOp::Simple, " all ");
    assign(".DEFAULT_GOAL", AssignOp::Simple, "");
    EXPECT_EQ(scope.default_goal, (Goal{Goal::Unset{}}));
    assign(".DEFAULT_GOAL", AssignOp::Recursive, "$(shell x)");
    EXPECT_EQ(scope.default_goal, (Goal{Goal::Unknown{}}));
    assign(".DEFAULT_GOAL", AssignOp::Simple, "all", TriState::Unknown);
    EXPECT_EQ(scope.default_goal, (Goal{Goal::Unknown{}}));
}

// The words are expanded and split on whitespace, so the double space yields no empty word. No
// words give an empty list, not `nullopt`. Any undefined or unset reference gives `nullopt` for
// the whole list.
TEST_F(ScopeTest, RuleWords) {
    assign("OBJS", AssignOp::Simple, "a.o  b.o");
    const std::vector<std::string> words = {"$(OBJS)", "main.o"};
    EXPECT_EQ(expand_rule_words(scope, words), (std::vector<std::string>{"a.o", "b.o", "main.o"}));
    EXPECT_EQ(expand_rule_words(scope, {}), std::vector<std::string>{});
    const std::vector<std::string> undefined = {"$(UNDEF)"};
    EXPECT_EQ(expand_rule_words(scope, undefined), std::nullopt);
    const std::vector<std::string> empty = {"$(EMPTY_NOT_SET:x=y)"};
    EXPECT_EQ(expand_rule_words(scope, empty), std::nullopt);
}

// Values that would take the bytes the scope keeps past its bound become unknown; what a
// variable no longer holds is given back.
TEST_F(ScopeTest, ValuesPastTheValueBudgetAreUnknown) {
    // A keeps 10 bytes, and B's 20 expanded bytes would bring the total to 30, past the limit of
    // 20. B becomes unknown with the `DepthLimit` reason but still defines, and nothing is added
    // to `kept`.
    scope.value_budget.limit = 20;
    const VariableValue spent = VariableValue::unknown(activity(K::DepthLimit));
    assign("A", AssignOp::Simple, "0123456789");  // 10 bytes kept
    assign("B", AssignOp::Simple, "$(A)$(A)");
    EXPECT_EQ(variable("B").value, spent);
    EXPECT_TRUE(scope.definitions[1].defines);
    EXPECT_EQ(scope.value_budget.kept, 10u);

    // R first keeps its 4 written bytes. Its append makes "$(A) 0123456789" (15 bytes), which with
    // A's 10 passes 20. R becomes unknown and its 4 bytes are given back, as are S's 3, so `kept`
    // returns to 10.
    assign("R", AssignOp::Recursive, "$(A)");  // the text as written is what is kept
    assign("R", AssignOp::Append, "0123456789");
    EXPECT_EQ(variable("R").value, spent);
    assign("S", AssignOp::Simple, "abc");
    assign("S", AssignOp::Append, "$(A)");
    EXPECT_EQ(variable("S").value, spent);
    EXPECT_EQ(scope.value_budget.kept, 10u);

    // A replaced value and an undefined variable give their bytes back.
    assign("A", AssignOp::Simple, "0");
    assign("C", AssignOp::Simple, "$(A)123456789012345678");
    EXPECT_EQ(variable("C").value, VariableValue::simple("0123456789012345678"));
    EXPECT_EQ(scope.value_budget.kept, 20u);
    erase_variable(scope, "C");
    EXPECT_EQ(scope.value_budget.kept, 1u);
}

// A lenient value past the budget is dropped, reads and all, as if it had none: the value
// stays unknown for its own reason and no read is recorded.
TEST_F(ScopeTest, LenientValuesPastTheValueBudgetAreDropped) {
    // A's lenient text (11 bytes) and its one read fit the limit, but B's equal share does not, so
    // B keeps no lenient value. Doubling A's text also does not fit, so A's is dropped too. Only
    // A's first read stays logged, and `kept` falls to 0.
    scope.value_budget.limit = sizeof(UndefinedRead) + 20;
    assign("A", AssignOp::Simple, "$(U) 0123456789");
    EXPECT_EQ(variable("A").lenient_value, (LenientValue{" 0123456789", {{"U", 1}}}));
    assign("B", AssignOp::Simple, "$(V) 0123456789");
    EXPECT_EQ(variable("B").value, VariableValue::unknown(activity(K::UndefinedVariable, "V")));
    EXPECT_FALSE(variable("B").lenient_value);
    assign("A", AssignOp::Append, "$(A)");
    EXPECT_EQ(variable("A").value, VariableValue::unknown(activity(K::UndefinedVariable, "U")));
    EXPECT_FALSE(variable("A").lenient_value);
    EXPECT_EQ(scope.assignment_reads, (std::vector<AssignmentRead>{{"U", 1, 0, 1}}));
    EXPECT_EQ(scope.value_budget.kept, 0u);
}

// Called directly: "a" + " " + "" + " " + "" gives "a  " with reads of U and V. An empty start
// takes "b" with no separator, and a `$(shell ...)` call gives `nullopt`.
TEST_F(ScopeTest, AppendLenientValue) {
    const LenientValue start{"a", {{"U", 1}}};
    EXPECT_EQ(append_lenient_value(scope, start, "$(U) $(V)"), (LenientValue{"a  ", {{"U", 0}, {"V", 0}}}));
    EXPECT_EQ(append_lenient_value(scope, {"", {}}, "b"), (LenientValue{"b", {}}));
    EXPECT_EQ(append_lenient_value(scope, start, "$(shell x)"), std::nullopt);
}

// `False` decides `and` and `True` decides `or` whatever the other side is; otherwise `Unknown`
// spreads, and `not` keeps `Unknown`.
TEST(TriStateLogic, AndOrNot) {
    using T = TriState;
    EXPECT_EQ(tri_and(T::True, T::Unknown), T::Unknown);
    EXPECT_EQ(tri_and(T::False, T::Unknown), T::False);
    EXPECT_EQ(tri_or(T::False, T::Unknown), T::Unknown);
    EXPECT_EQ(tri_or(T::True, T::Unknown), T::True);
    EXPECT_EQ(tri_not(T::True), T::False);
    EXPECT_EQ(tri_not(T::Unknown), T::Unknown);
}

}  // namespace
}  // namespace oxle::project
