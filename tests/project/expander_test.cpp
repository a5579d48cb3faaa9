/*
 * Checks a make-style expander. Expanding text against a variable table gives either a value or a
 * set of activities that explain why there is none, together with a trace of the definitions it
 * read. Most tests go through `run`. Others call expand_at_depth with their own ExpansionContext
 * so they can look at its memo, its expanding set and its work budget afterwards. The remaining
 * tests cover the nesting depth limit, the cap on value length, a work budget shared across
 * expansions, the lenient mode in which undefined names read as empty, and the helpers
 * note_undefined_read, ActivitySet ordering and is_special_variable.
 */
#include "project/expander.h"

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "project/small_stack_thread.h"
#include "project/variable_table_builder.h"

namespace oxle::project {
namespace {

using testing::activity;
using testing::step;
using testing::VariableTableBuilder;
using K = ActivityKind;

// Expands at position 0 and passes no shared budget pointer, so each call spends only its own
// budget.
Expansion run(const VariableTable& table, std::string_view text) { return expand(ExpansionScope{table, 0}, text); }

// The number after each value is the definition's position, and it reappears in trace steps such
// as step("A", 1). A reads B and C, and B reads C, which gives a three-deep trace. SELF refers to
// itself, and NOW calls shell. The names "^" and " " let single-character references like "$^" and
// "$ " be tested.
VariableTable common_table() {
    return VariableTableBuilder()
        .recursive("A", "$(B) $(C)", 1)
        .recursive("B", "$(C)", 2)
        .simple("C", "c", 3)
        .recursive("SELF", "$(SELF)", 4)
        .simple("X", "a xa ab", 5)
        .simple("SRC", "a.c b.h", 6)
        .simple("FOO", "xa ya", 7)
        .simple("LETTER", "a", 8)
        .recursive("NOW", "$(shell date)", 9)
        .simple("^", "prereqs", 10)
        .simple(" ", "blank", 11)
        .table();
}

struct ValueCase {
    const char* text;
    const char* value;
};

// Every case here must give its value and record no activity. "$(X:a=b)" replaces only a
// word-final "a", so "a xa ab" becomes "b xb ab". "$(SRC:%.c=.o)" has % on the left only, so "a.c"
// becomes ".o". The last case shows that the untaken branch reading NOW leaves no shell activity
// behind.
TEST(Expand, StaticValues) {
    const VariableTable table = common_table();
    const ValueCase cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"$", "$"},
        {"a$", "a$"},
        {"$$(X)", "$(X)"},
        {"$$$$", "$$"},
        {"$(C)", "c"},
        {"${C}", "c"},
        {"$( C )", "c"},
        {"$(A)", "c c"},
        {"$^", "prereqs"},
        {"$ ", "blank"},
        {"[$(X:a=b)]", "[b xb ab]"},
        {"$(SRC:.c=.o)", "a.o b.h"},
        {"$(SRC:%.c=%.o)", "a.o b.h"},
        {"$(SRC:%.c=.o)", ".o b.h"},
        {"$(FOO:$(LETTER)=b)", "xb yb"},
        {"$(if,a,b)", "b"},   // the ',' after the name stays in the arguments
        {"$(if x,$(C),$(NOW))", "c"},
    };
    // Streaming c.text after each expectation identifies which case failed.
    for (const auto& c : cases) {
        const Expansion e = run(table, c.text);
        EXPECT_EQ(e.value, std::optional<std::string>(c.value)) << c.text;
        EXPECT_TRUE(e.activities.empty()) << c.text;
    }
}

struct ActivityCase {
    const char* text;
    ActivitySet activities;
};

// Every case must give no value. "$(U) $(C" records both the undefined U and the malformed tail,
// so scanning goes on past an undefined read. A dynamic name is reported with its raw inner text
// even when that text would be undefined. "$(info)" without arguments is a variable lookup, while
// "$(info hello)" is a function call. In the long case the two reads of Y collapse into one entry,
// because ActivitySet is a set ordered by kind.
TEST(Expand, ReasonsForMissingValues) {
    const VariableTable table = common_table();
    const ActivityCase cases[] = {
        {"x $(Y", {activity(K::MalformedExpansion)}},
        {"x $(C", {activity(K::MalformedExpansion)}},
        {"$(U) $(C", {activity(K::UndefinedVariable, "U"), activity(K::MalformedExpansion)}},
        {"$(SELF)", {activity(K::RecursiveReference, "SELF")}},
        {"$(B)x$(U)", {activity(K::UndefinedVariable, "U")}},
        {"$($(X))", {activity(K::DynamicVariableName, "$(X)")}},
        {"$($(UNDEFINED))", {activity(K::DynamicVariableName, "$(UNDEFINED)")}},
        {"$(a$$b)", {activity(K::DynamicVariableName, "a$$b")}},
        {"$( $(X) :a=b)", {activity(K::DynamicVariableName, "$(X)")}},
        {"$(info)", {activity(K::UndefinedVariable, "info")}},
        {"$()", {activity(K::UndefinedVariable, "")}},
        {"$( )", {activity(K::UndefinedVariable, "")}},
        {"$(X=y)", {activity(K::UndefinedVariable, "X=y")}},
        {"$(info hello)", {activity(K::NeverExecutedFunction, "info")}},
        {"$(shell ls $(", {activity(K::MalformedExpansion)}},
        {"$(foreach v,a,b)", {activity(K::UnsupportedFunction, "foreach")}},
        {"$(NOW)", {activity(K::NeverExecutedFunction, "shell")}},
        {"$(Z) $(shell x) $(Y) $(wildcard *.c) $(Y)",
         {activity(K::UndefinedVariable, "Y"), activity(K::UndefinedVariable, "Z"),
          activity(K::NeverExecutedFunction, "shell"), activity(K::UnsupportedFunction, "wildcard")}},
        {"$(U:a=b)", {activity(K::UndefinedVariable, "U")}},
        {"$(X:$(U)=b)", {activity(K::UndefinedVariable, "U")}},
    };
    for (const auto& c : cases) {
        const Expansion e = run(table, c.text);
        EXPECT_FALSE(e.value) << c.text;
        EXPECT_EQ(e.activities, c.activities) << c.text;
    }
}

// The first group separates the name from its arguments with a space and the second with a tab, so
// both kinds of whitespace are shown to end a function name.
TEST(Expand, SideEffectFunctionsAreRecordedNotRun) {
    const VariableTable table;
    for (const char* name : {"eval", "file", "info", "shell", "guile", "error", "warning"}) {
        const Expansion e = run(table, fmt::format("$({} x,y)", name));
        EXPECT_EQ(e.activities, ActivitySet{activity(K::NeverExecutedFunction, name)}) << name;
    }
    for (const char* name : {"let", "call", "intcmp", "foreach", "abspath", "wildcard", "realpath"}) {
        const Expansion e = run(table, fmt::format("$({}\tx)", name));
        EXPECT_EQ(e.activities, ActivitySet{activity(K::UnsupportedFunction, name)}) << name;
    }
}

// In the second expansion C is read first. B's own read of C adds nothing, so the trace is C then
// B rather than C, B, C.
TEST(Expand, TraceIsDepthFirstInOrderOfFirstEncounter) {
    const VariableTable table = common_table();
    EXPECT_EQ(run(table, "$(A)").trace, (std::vector{step("A", 1), step("B", 2), step("C", 3)}));
    EXPECT_EQ(run(table, "$(C)$(B)$(C)").trace, (std::vector{step("C", 3), step("B", 2)}));
    // A valueless result keeps the definitions it read.
    const Expansion recursive = run(table, "$(SELF)");
    EXPECT_EQ(recursive.trace, std::vector{step("SELF", 4)});
    const Expansion malformed = run(table, "$(C) $(U");
    EXPECT_EQ(malformed.trace, std::vector{step("C", 3)});
}

// Each round reads V{i} and then V{i/2}, which has always been read already because i/2 <= i. The
// expected trace is therefore V0 to V39 in order, each at position i+1. The trailing $(V3) adds no
// step.
TEST(Expand, LongTracesKeepFirstEncounterOrderWithoutDuplicates) {
    VariableTableBuilder builder;
    std::string text;
    std::vector<DefinitionStep> expected;
    for (int i = 0; i < 40; ++i) {
        builder.simple(fmt::format("V{}", i), "v", static_cast<std::size_t>(i + 1));
        text += fmt::format("$(V{}) $(V{}) ", i, i / 2);
        expected.push_back(step(fmt::format("V{}", i), static_cast<std::size_t>(i + 1)));
    }
    const Expansion e = run(builder.table(), text + "$(U1) $(V3) $(U2)");
    EXPECT_EQ(e.trace, expected);
    EXPECT_EQ(e.activities, (ActivitySet{activity(K::UndefinedVariable, "U1"), activity(K::UndefinedVariable, "U2")}));
    // The same through a function's arguments.
    EXPECT_EQ(run(builder.table(), "$(or " + text + "$(V0),$(V39),x)").trace, expected);
}

// A predefined variable has no position, so its step carries DefinitionSite::predefined() instead.
TEST(Expand, PredefinedVariableStepCarriesItsSite) {
    const VariableTable table = VariableTableBuilder().predefined("CC", "gcc").table();
    const Expansion e = run(table, "$(CC)");
    EXPECT_EQ(e.value, "gcc");
    EXPECT_EQ(e.trace, (std::vector{DefinitionStep{DefinitionSite::predefined(), "CC"}}));
}

// Reading a variable stored as unknown yields the activity stored with it, and the trace still
// records its definition at position 3.
TEST(Expand, UnknownVariableGivesItsActivity) {
    const VariableTable table =
        VariableTableBuilder().unknown("S", activity(K::ShellAssignment, "S"), 3).table();
    const Expansion e = run(table, "$(S)");
    EXPECT_EQ(e.activities, ActivitySet{activity(K::ShellAssignment, "S")});
    EXPECT_EQ(e.trace, std::vector{step("S", 3)});
}

// A and B give the same result wherever they are read, so they are kept in the memo. SELF's result
// comes from being inside its own expansion, so it is not kept. The expanding set is emptied even
// though the overall result has no value.
TEST(Expand, MemoKeepsOnlyPositionIndependentResults) {
    const VariableTable table = common_table();
    const ExpansionScope scope{table, 0};
    ExpansionContext context;
    EXPECT_FALSE(expand_at_depth(scope, "$(A) $(SELF)", 0, context).value);
    EXPECT_TRUE(context.memo.contains("A"));
    EXPECT_TRUE(context.memo.contains("B"));
    EXPECT_FALSE(context.memo.contains("SELF"));
    EXPECT_TRUE(context.expanding.empty());
}

// Starting from V1, the chain would reach V70 at depth 70. That is past the limit, so the only
// activity recorded is DepthLimit, with no undefined or recursive read.
TEST(Expand, DepthLimitOnLongChains) {
    // V64's value would be expanded at depth 64.
    VariableTableBuilder chain;
    for (int i = 1; i < 70; ++i) chain.recursive(fmt::format("V{}", i), fmt::format("$(V{})", i + 1));
    chain.simple("V70", "end");
    EXPECT_EQ(run(chain.table(), "$(V1)").activities, ActivitySet{activity(K::DepthLimit)});
    // 62 levels still expand: V9 is read at depth 1 and V70 at depth 62.
    EXPECT_EQ(run(chain.table(), "$(V9)").value, "end");
}

// Each strip call adds one level of nesting, so 70 nested calls reach the limit without reading
// any variable.
TEST(Expand, FunctionNestingCountsTowardsDepth) {
    std::string text = "x";
    for (int i = 0; i < 70; ++i) text = "$(strip " + text + ")";
    EXPECT_EQ(run(VariableTable{}, text).activities, ActivitySet{activity(K::DepthLimit)});
}

// The nesting cap bounds the expander's recursion well within a worker thread's stack.
TEST(Expand, DeepNestingFitsOnASmallStack) {
    // Every level of this chain adds an if call and a substitution reference on top of the
    // variable read. The nested text wraps 1000 firstword calls, and each of them also reads
    // $(V1:a=b). Both expansions must stop with DepthLimit on a 512 KiB stack instead of
    // overflowing it.
    VariableTableBuilder chain;
    for (int i = 1; i < 100; ++i) chain.recursive(fmt::format("V{}", i), fmt::format("$(if x,$(V{}:a=b))", i + 1));
    chain.simple("V100", "a");
    std::string nested = "x";
    for (int i = 0; i < 1'000; ++i) nested = "$(firstword $(V1:a=b)," + nested + ")";
    Expansion chained, functions;
    testing::run_on_small_stack(512 * 1024, [&] {
        chained = run(chain.table(), "$(V1)");
        functions = run(chain.table(), nested);
    });
    EXPECT_EQ(chained.activities, ActivitySet{activity(K::DepthLimit)});
    EXPECT_EQ(functions.activities, ActivitySet{activity(K::DepthLimit)});
}

// Each variable reads the next twice; without bounds this costs 2^n expansions.
VariableTable doubling_chain(int length, const std::string& last_value, bool last_is_recursive) {
    // V{i} is "$(V{i+1})$(V{i+1})". With a recursive last value such as "$(V1)", the chain loops
    // back to its start.
    VariableTableBuilder chain;
    for (int i = 1; i < length; ++i) chain.recursive(fmt::format("V{}", i), fmt::format("$(V{0})$(V{0})", i + 1));
    if (last_is_recursive) {
        chain.recursive(fmt::format("V{}", length), last_value);
    } else {
        chain.simple(fmt::format("V{}", length), last_value);
    }
    return chain.table();
}

// Seventy levels pass the depth limit. The test checks only that the expansion stops without a
// value and that DepthLimit is among its activities.
TEST(Expand, DoublingChainPastTheDepthLimitStopsWithinTheWorkBudget) {
    const Expansion e = run(doubling_chain(70, "x", false), "$(V1)");
    EXPECT_FALSE(e.value);
    EXPECT_TRUE(e.activities.contains(activity(K::DepthLimit)));
}

TEST(Expand, UnmemoisableDoublingChainStopsWithinTheWorkBudget) {
    // Depth stays below the limit, but the self-reference at the bottom defeats the memo. A
    // smaller budget than the default keeps the test quick.
    const VariableTable table = doubling_chain(45, "$(V1)", true);
    // V45 reads V1 while V1 is still expanding, so every path ends in a RecursiveReference and
    // nothing is memoised. The work then doubles at each level until the 20,000 units run out, and
    // running out is also reported as DepthLimit.
    ExpansionContext context;
    context.work_left = 20'000;
    const Expansion e = expand_at_depth(ExpansionScope{table, 0}, "$(V1)", 0, context);
    EXPECT_TRUE(context.exhausted());
    EXPECT_FALSE(e.value);
    EXPECT_TRUE(e.activities.contains(activity(K::DepthLimit)));
    EXPECT_TRUE(e.activities.contains(activity(K::RecursiveReference, "V1")));
}

// A walk's budget is shared by its top-level expansions in both modes; once it is spent, even
// literal text has no value, and nothing is charged any more.
TEST(Expand, ASharedBudgetIsChargedByEveryTopLevelExpansion) {
    const VariableTable table = VariableTableBuilder().simple("A", "a").table();
    // Each round makes one normal and one lenient expansion against the same 40 units. The loop
    // ends when either of them fails. Requiring more than one but fewer than 40 successful rounds
    // shows that every expansion costs at least one unit and that some rounds succeed.
    SharedWorkBudget budget{40};
    const ExpansionScope scope{table, 0, &budget};
    std::size_t known = 0;
    while (true) {
        const std::size_t before = budget.left;
        const Expansion e = expand(scope, "$(A)");
        if (!e.value) {
            EXPECT_EQ(e.activities, ActivitySet{activity(K::DepthLimit)});
            break;
        }
        EXPECT_EQ(e.value, "a");
        EXPECT_LT(budget.left, before);
        ++known;
        // U is undefined, and in this mode it reads as empty, so the text is just "a".
        const auto lenient = expand_with_undefined_reads(scope, "$(A)$(U)");
        if (!lenient) break;
        EXPECT_EQ(lenient->text, "a");
    }
    EXPECT_GT(known, 1u);
    EXPECT_LT(known, 40u);
    // After the budget is spent, expansions report DepthLimit and leave it at exactly 0 rather
    // than wrapping around.
    EXPECT_EQ(budget.left, 0u);
    EXPECT_EQ(expand(scope, "plain").activities, ActivitySet{activity(K::DepthLimit)});
    EXPECT_FALSE(expand_with_undefined_reads(scope, "plain"));
    EXPECT_EQ(budget.left, 0u);
    EXPECT_EQ(run(table, "$(A)").value, "a");  // without a shared budget
}

// One expansion may use no more than the walk has left, however much its own budget allows.
TEST(Expand, ASharedBudgetCapsOneExpansion) {
    // The table alone would let the expansion run much longer, but the 20,000 shared units are
    // drained to 0 first.
    const VariableTable table = doubling_chain(45, "$(V1)", true);
    SharedWorkBudget budget{20'000};
    const Expansion e = expand(ExpansionScope{table, 0, &budget}, "$(V1)");
    EXPECT_EQ(budget.left, 0u);
    EXPECT_FALSE(e.value);
    EXPECT_TRUE(e.activities.contains(activity(K::DepthLimit)));
}

// V20 is "x" and each level doubles the value, so V1 holds 2^19 bytes. Each variable is expanded
// once and appears once in the trace.
TEST(Expand, MemoisedDoublingChainIsLinear) {
    const Expansion small = run(doubling_chain(20, "x", false), "$(V1)");
    EXPECT_EQ(small.value, std::string(1 << 19, 'x'));
    EXPECT_EQ(small.trace.size(), 20u);
    // 2^29 bytes would exceed the cap on the length of a value.
    const Expansion huge = run(doubling_chain(30, "x", false), "$(V1)");
    // V1 of the 30-long chain would need 2^29 bytes, which is past the 2^24-byte cap shown below,
    // so it has no value.
    EXPECT_FALSE(huge.value);
    EXPECT_EQ(huge.activities, ActivitySet{activity(K::DepthLimit)});
}

// Sixteen copies of the 2^20-byte M make exactly 2^24 bytes, which is still accepted. One more
// byte goes over the cap and is reported as DepthLimit. "$(M:m=mm)" changes only the final "m" of
// one word, which adds a single byte.
TEST(Expand, ValueLengthIsCapped) {
    const VariableTable table = VariableTableBuilder().simple("M", std::string(1 << 20, 'm')).table();
    std::string text;
    for (int i = 0; i < 16; ++i) text += "$(M)";
    EXPECT_EQ(run(table, text).value->size(), std::size_t{16} << 20);
    EXPECT_EQ(run(table, text + "!").activities, ActivitySet{activity(K::DepthLimit)});
    EXPECT_EQ(run(table, "$(M:m=mm)").value->size(), (std::size_t{1} << 20) + 1);
    // A substitution reference that multiplies a value.
    std::string words;
    for (int i = 0; i < (1 << 19); ++i) words += "w ";
    const VariableTable many = VariableTableBuilder().simple("M", std::string(1 << 20, 'm')).simple("W", words).table();
    // There are 2^19 words, and each becomes M's 2^20 bytes, which gives 2^39 bytes, far past the
    // cap.
    EXPECT_EQ(run(many, "$(W:w=$(M))").activities, ActivitySet{activity(K::DepthLimit)});
}

// The scope is at position 7, so undefined reads made directly or through Q's body are recorded at
// 7, with one entry per name. L fails in the normal mode, but it has a stored lenient value whose
// own read of U3 is at position 2, and that value is replayed.
TEST(ExpandWithUndefinedReads, UndefinedNamesReadAsEmpty) {
    const VariableTable table = VariableTableBuilder()
                                    .recursive("Q", "$(U1) q")
                                    .unknown("L", activity(K::UndefinedVariable, "U3"))
                                    .lenient("L", LenientValue{"lenient", {{"U3", 2}}})
                                    .table();
    const ExpansionScope scope{table, 7};
    EXPECT_EQ(expand_with_undefined_reads(scope, "$(B)x"), (LenientValue{"x", {{"B", 7}}}));
    EXPECT_EQ(expand_with_undefined_reads(scope, "$(B)$(B)$(Q)$(Q)"), (LenientValue{" q q", {{"B", 7}, {"U1", 7}}}));
    EXPECT_EQ(expand_with_undefined_reads(scope, "$(L)"), (LenientValue{"lenient", {{"U3", 2}}}));
    EXPECT_EQ(expand_with_undefined_reads(scope, "$()"), (LenientValue{"", {{"", 7}}}));
    // A replayed lenient read keeps the smaller position of the two.
    EXPECT_EQ(expand_with_undefined_reads(scope, "$(U3)$(L)$(U3)"), (LenientValue{"lenient", {{"U3", 2}}}));
    // Special names are never taken as empty.
    EXPECT_EQ(expand_with_undefined_reads(scope, "$(MAKE)x"), std::nullopt);
    EXPECT_EQ(expand_with_undefined_reads(scope, "$(shell x)"), std::nullopt);
    // `value` does not take part in the mode.
    EXPECT_EQ(expand_with_undefined_reads(scope, "$(value B)"), std::nullopt);
    // In the normal mode the same texts have no value.
    EXPECT_EQ(expand(scope, "$(B)x").activities, ActivitySet{activity(K::UndefinedVariable, "B")});
    EXPECT_EQ(expand(scope, "$(L)").activities, ActivitySet{activity(K::UndefinedVariable, "U3")});
}

// A later read of the same name replaces the position only when it is smaller: A goes from 5 to 2,
// while B keeps 3 rather than 9.
TEST(NoteUndefinedRead, KeepsOneEntryPerNameWithTheSmallestPosition) {
    std::vector<UndefinedRead> reads;
    note_undefined_read(reads, {"A", 5});
    note_undefined_read(reads, {"B", 3});
    note_undefined_read(reads, {"A", 2});
    note_undefined_read(reads, {"B", 9});
    EXPECT_EQ(reads, (std::vector<UndefinedRead>{{"A", 2}, {"B", 3}}));
}

// Ranks put UndefinedVariable before DepthLimit and DepthLimit before ShellAssignment. Names
// compare byte by byte, so "B" (0x42) comes before "a" (0x61), and "a" comes before "ab". Of the
// six inserted entries, the two DepthLimit entries collapse, which leaves five.
TEST(ActivityOrder, ByRankThenNameBytes) {
    const ActivitySet set = {activity(K::ShellAssignment, "A"), activity(K::UndefinedVariable, "ab"),
                             activity(K::DepthLimit), activity(K::UndefinedVariable, "a"),
                             activity(K::UndefinedVariable, "B"), activity(K::DepthLimit)};
    EXPECT_EQ(std::vector(set.begin(), set.end()),
              (std::vector{activity(K::UndefinedVariable, "B"), activity(K::UndefinedVariable, "a"),
                           activity(K::UndefinedVariable, "ab"), activity(K::DepthLimit),
                           activity(K::ShellAssignment, "A")}));
}

// Matching is exact and case-sensitive: a lowercase name, a trailing space or a shortened name
// does not count. Names with punctuation, such as "CHECKOUT,v" and "YACC.y", do count.
TEST(IsSpecialVariable, BuiltInAndSpecialNamesOnly) {
    for (const char* name : {"MAKE", "CC", ".DEFAULT_GOAL", "CHECKOUT,v", "YACC.y", "MAKECMDGOALS", "MAKE_RESTARTS",
                             "MAKE_TERMERR", "MAKE_TERMOUT"}) {
        EXPECT_TRUE(is_special_variable(name)) << name;
    }
    for (const char* name : {"make", "CFLAGS", "", "MAKE ", "MAKECMDGOAL"}) {
        EXPECT_FALSE(is_special_variable(name)) << name;
    }
}

}  // namespace
}  // namespace oxle::project
