/*
 * Checks ExpansionCache, which keeps finished expansions keyed by their text along with the names
 * they looked up, and drops an entry when note_change names one of those names. WalkedScope
 * replays assignments, undefines and conditionals through evaluate_assignment, undefine_variable
 * and evaluate_conditional on an EvalScope that has a shared work budget, with the cache attached
 * or not. The walk test requires the same answers and the same remaining budget in both cases. The
 * other tests show that store refuses unfinished or large recordings, and that charge_reused_work
 * charges the recorded work only when enough budget is left.
 */
#include "project/expansion_cache.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "project/eval_scope.h"
#include "project/project.h"
#include "project/variable_table_builder.h"

namespace oxle::project {
namespace {

using syntax::AssignOp;
using syntax::ConditionalKind;

// One step of a walk: an assignment, an undefine, or a conditional whose answer is compared.
struct WalkStep {
    // name_or_text holds the variable name for Assign, Undefine and ifdef, and the conditional's
    // text for ifeq. op and value are used only by Assign, and condition only by Condition, where
    // it defaults to Ifeq.
    enum class Kind { Assign, Undefine, Condition } kind;
    std::string name_or_text;
    AssignOp op = AssignOp::Recursive;
    std::string value;
    ConditionalKind condition = ConditionalKind::Ifeq;
};

WalkStep assign(std::string name, AssignOp op, std::string value) {
    return {WalkStep::Kind::Assign, std::move(name), op, std::move(value)};
}
WalkStep undefine(std::string name) { return {WalkStep::Kind::Undefine, std::move(name), AssignOp::Recursive, {}}; }
WalkStep ifeq(std::string text) { return {WalkStep::Kind::Condition, std::move(text), AssignOp::Recursive, {}}; }
// Unlike ifeq, this has to spell out the earlier members so that it can set condition to Ifdef.
WalkStep ifdef(std::string name) {
    return {WalkStep::Kind::Condition, std::move(name), AssignOp::Recursive, {}, ConditionalKind::Ifdef};
}

// A scope walked the way a project build walks it, with or without the cache; records each
// conditional's answer and the budget left after it.
struct WalkedScope {
    // scope points at this object's own budget and cache, so a copy would still point at the
    // original's members.
    explicit WalkedScope(bool with_cache, std::size_t work) : budget{work} {
        scope.expansion_budget = &budget;
        if (with_cache) scope.expansion_cache = &cache;
    }

    void run(const std::vector<WalkStep>& steps) {
        // Each assignment gets the next line number as both its start and end line. Undefines and
        // conditionals do not advance the count.
        std::size_t line = 0;
        for (const WalkStep& step : steps) {
            switch (step.kind) {
                case WalkStep::Kind::Assign: {
                    syntax::Assignment assignment;
                    assignment.name = step.name_or_text;
                    assignment.op = step.op;
                    assignment.value = step.value;
                    assignment.line = assignment.end_line = ++line;
                    evaluate_assignment(scope, 0, assignment, TriState::True);
                    break;
                }
                case WalkStep::Kind::Undefine:
                    undefine_variable(scope, step.name_or_text, TriState::True);
                    break;
                case WalkStep::Kind::Condition:
                    answers.push_back(evaluate_conditional(scope, step.condition, step.name_or_text));
                    budgets.push_back(budget.left);
                    break;
            }
        }
    }

    SharedWorkBudget budget;
    ExpansionCache cache;
    EvalScope scope;
    std::vector<TriState> answers;
    std::vector<std::size_t> budgets;
};

// Every change to a definition that a kept expansion read, directly, through another
// variable or through a function that names it, makes the walk expand the text again; the
// answers and the budget spent are those of a walk without the cache.
TEST(ExpansionCacheWalk, AnswersAndBudgetMatchAWalkWithoutTheCache) {
    // The first comparison is Unknown because OS is not yet defined, so $(FULL) has no value. The
    // shell assignment to CPU makes the fifth answer Unknown. Assigning OTHER touches nothing FULL
    // reads, but a cached answer must still match. After undefine("OS") the comparison with "arm-"
    // is Unknown again. The ?= assignment defines OS, so the second origin check turns False.
    const std::vector<WalkStep> steps = {
        assign("FULL", AssignOp::Recursive, "$(CPU)-$(OS)"),
        assign("CPU", AssignOp::Simple, "x86"),
        ifeq("($(FULL),x86-)"),
        assign("OS", AssignOp::Simple, "linux"),
        ifeq("($(FULL),x86-linux)"),
        assign("OTHER", AssignOp::Simple, "1"),
        ifeq("($(FULL),x86-linux)"),
        assign("OS", AssignOp::Append, "gnu"),
        ifeq("($(FULL),x86-linux gnu)"),
        assign("CPU", AssignOp::Shell, "uname -m"),
        ifeq("($(FULL),x86-linux gnu)"),
        assign("CPU", AssignOp::Simple, "arm"),
        ifeq("($(FULL),arm-linux gnu)"),
        undefine("OS"),
        ifeq("($(FULL),arm-)"),
        ifeq("($(origin OS),undefined)"),
        assign("OS", AssignOp::Conditional, "hurd"),
        ifeq("($(origin OS),undefined)"),
        ifeq("($(value FULL),$$(CPU)-$$(OS))"),
        assign("FULL", AssignOp::Recursive, "$(OS)"),
        ifeq("($(value FULL),$$(CPU)-$$(OS))"),
        ifeq("($(FULL),hurd)"),
        ifdef("FULL"),
        assign("EMPTY", AssignOp::Simple, ""),
        ifeq("($(if $(EMPTY),yes,no),no)"),
        assign("EMPTY", AssignOp::Simple, "x"),
        ifeq("($(if $(EMPTY),yes,no),no)"),
    };
    // The ample budget lets the walk finish. 40 and 12 run out partway, so later answers depend on
    // the spending, and the cached walk must spend exactly the same amounts.
    for (const std::size_t work : {std::size_t{250'000}, std::size_t{40}, std::size_t{12}}) {
        SCOPED_TRACE(work);
        WalkedScope cached(true, work);
        WalkedScope fresh(false, work);
        cached.run(steps);
        fresh.run(steps);
        EXPECT_EQ(cached.answers, fresh.answers);
        EXPECT_EQ(cached.budgets, fresh.budgets);
    }
    // Fifteen answers, one for each ifeq or ifdef step in order.
    WalkedScope cached(true, 250'000);
    cached.run(steps);
    const std::vector<TriState> expected = {
        TriState::Unknown, TriState::True,  TriState::True,  TriState::True,  TriState::Unknown, TriState::True,
        TriState::Unknown, TriState::True, TriState::False, TriState::True, TriState::False,  TriState::True,
        TriState::True,  TriState::True,  TriState::False,
    };
    EXPECT_EQ(cached.answers, expected);
}

// OS was undefined, so the recorded value is empty, yet the recording counts as complete and is
// stored. Changing an unrelated name keeps the entry, and a text that was never stored is not
// found.
TEST(ExpansionCache, KeepsAnEntryUntilANameItLookedUpChanges) {
    const VariableTable table =
        testing::VariableTableBuilder().recursive("FULL", "$(CPU)-$(OS)").simple("CPU", "x86").table();
    ExpansionCache cache;
    RecordedExpansion recorded = expand_recording_lookups(ExpansionScope{table, 0}, "$(FULL)");
    EXPECT_EQ(recorded.lookups, (std::vector<std::string>{"CPU", "FULL", "OS"}));
    EXPECT_TRUE(recorded.complete);
    ASSERT_NE(cache.store("$(FULL)", std::move(recorded)), nullptr);
    cache.note_change("OTHER");
    ASSERT_NE(cache.find("$(FULL)"), nullptr);
    EXPECT_EQ(cache.find("$(FULL)")->expansion.value, std::nullopt);
    EXPECT_EQ(cache.find("$(CPU)"), nullptr);
    cache.note_change("OS");  // undefined when recorded: a definition would change the value
    EXPECT_EQ(cache.find("$(FULL)"), nullptr);
}

// Five units cannot finish the doubling LOOP, so the recording is incomplete and refused. BIG
// finishes but is refused for its 5000-byte size, and since store did not take it, the moved-from
// recording keeps its value.
TEST(ExpansionCache, KeepsNeitherUnfinishedNorLargeExpansions) {
    const VariableTable table = testing::VariableTableBuilder()
                                    .simple("BIG", std::string(5000, 'b'))
                                    .recursive("LOOP", "$(LOOP)$(LOOP)")
                                    .table();
    ExpansionCache cache;
    SharedWorkBudget budget{5};
    RecordedExpansion unfinished = expand_recording_lookups(ExpansionScope{table, 0, &budget}, "$(LOOP)$(LOOP)x");
    EXPECT_FALSE(unfinished.complete);
    EXPECT_EQ(cache.store("$(LOOP)", std::move(unfinished)), nullptr);
    RecordedExpansion big = expand_recording_lookups(ExpansionScope{table, 0}, "$(BIG)");
    EXPECT_TRUE(big.complete);
    EXPECT_EQ(cache.store("$(BIG)", std::move(big)), nullptr);
    EXPECT_EQ(big.expansion.value->size(), 5000u);  // left as it was
}

// A reused expansion is charged what it used when recorded, and only while a fresh one would
// have had more than that to spend.
TEST(ExpansionCache, ReuseIsChargedTheRecordedWork) {
    // Say the first expansion uses u units. Reuse charges u again and leaves 100 - 2u. With
    // exactly u left, reuse is refused and nothing is charged, so it needs strictly more than the
    // recorded work.
    const VariableTable table = testing::VariableTableBuilder().recursive("A", "$(B) $(B)").simple("B", "b").table();
    SharedWorkBudget budget{100};
    const ExpansionScope scope{table, 0, &budget};
    const RecordedExpansion recorded = expand_recording_lookups(scope, "$(A)");
    const std::size_t used = 100 - budget.left;
    EXPECT_EQ(recorded.work, used);
    EXPECT_TRUE(charge_reused_work(scope, recorded.work));
    EXPECT_EQ(budget.left, 100 - 2 * used);
    budget.left = used;
    EXPECT_FALSE(charge_reused_work(scope, recorded.work));
    EXPECT_EQ(budget.left, used);
}

}  // namespace
}  // namespace oxle::project
