/*
 * Applies assignments and decides conditionals for one project walk, keeping variables, lenient
 * values and the definition log in an EvalScope. evaluate_assignment logs the line first.
 * AssignmentApplier then computes the new value by operator, storing it through set_variable or
 * extending it in place, and the log entry records whether the line left a value. Every variable
 * change is noted before it happens, so cached expansions that looked the name up are not reused.
 * It is also settled against the value budget, which turns a value that does not fit into an
 * Unknown one. Conditionals expand their arguments, reusing the walk's cached expansions where the
 * budget allows.
 */
#include "project/eval_scope.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/white_space.h"
#include "project/word_functions.h"
#include "syntax/classify.h"

namespace oxle::project {
namespace {

using syntax::AssignOp;
using syntax::ConditionalKind;

// Any applied assignment to this name makes evaluate_assignment recompute the scope's default
// goal.
constexpr std::string_view kDefaultGoalVariable = ".DEFAULT_GOAL";

// x, then one space when both are non-empty, then y: how "+=" joins values.
void append_joined(std::string& x, std::string_view y) {
    // Example: x "a" and y "b" give "a b"; x "" and y "b" give "b"; x "a" and y "" leave "a" with
    // no trailing space.
    if (!x.empty() && !y.empty()) x += ' ';
    x += y;
}

// Extends a lenient value by what the appended text gives when undefined variables read as
// empty; false when that is still not static.
bool extend_lenient_value(const EvalScope& scope, LenientValue& lenient, std::string_view appended) {
    // The appended text is expanded with undefined variables read as empty, and its reads are
    // merged through note_undefined_read; on failure this returns before touching `lenient`, so it
    // stays as it was.
    std::optional<LenientValue> tail = expand_with_undefined_reads(scope, appended);
    if (!tail) return false;
    append_joined(lenient.text, tail->text);
    for (const UndefinedRead& read : tail->reads) note_undefined_read(lenient.reads, read);
    return true;
}

// The smallest activity of a valueless expansion; MalformedExpansion should it have none.
Activity first_activity(const Expansion& expansion) {
    // The first element of the activities is taken as the smallest, so an expansion without a
    // value always yields some reason for the Unknown value it leads to.
    if (expansion.activities.empty()) return {ActivityKind::MalformedExpansion, {}};
    return *expansion.activities.begin();
}

// An expanded value is built by appending and may hold up to twice its size. What a new value
// holds beyond its size is given back, so that the budget counts what is kept; values that
// "+=" extends in place keep their room to grow.
void drop_spare_capacity(Variable& variable) {
    if (auto* simple = std::get_if<VariableValue::Simple>(&variable.value.state)) simple->text.shrink_to_fit();
    if (variable.lenient_value) variable.lenient_value->text.shrink_to_fit();
}

TriState from_bool(bool value) { return value ? TriState::True : TriState::False; }

// The expansion of `text`, reused from the walk's cache when it holds a current one; `fresh`
// holds it otherwise.
const Expansion& expand_reusing(const EvalScope& scope, std::string_view text, Expansion& fresh) {
    ExpansionCache* cache = scope.expansion_cache;
    // Without a cache, or for text holding no '$', the text is expanded fresh and the cache is
    // neither read nor filled.
    if (cache == nullptr || text.find('$') == std::string_view::npos) {
        fresh = expand(scope, text);
        return fresh;
    }
    const ExpansionScope view = scope.expansion_scope();
    // A cached expansion is reused only when charge_reused_work accepts its recorded work against
    // the walk's budget; otherwise the text is expanded again while its lookups are recorded.
    if (const RecordedExpansion* kept = cache->find(text); kept && charge_reused_work(view, kept->work)) {
        return kept->expansion;
    }
    RecordedExpansion recorded = expand_recording_lookups(view, text);
    // store may decline to keep the recording; the expansion then lives in `fresh`, so the
    // returned reference points either into the cache or into `fresh`, and `fresh` must outlive
    // its use.
    if (const RecordedExpansion* kept = cache->store(text, std::move(recorded))) return kept->expansion;
    fresh = std::move(recorded.expansion);
    return fresh;
}

TriState evaluate_definedness(const EvalScope& scope, std::string_view text) {
    // The name itself is expanded and trimmed, so 'ifdef $(N)' looks up the variable whose name is
    // N's value; a name without a static value, or one absent from the table, gives Unknown rather
    // than False.
    const Expansion name = expand(scope, trim(text));
    if (!name.value) return TriState::Unknown;
    const Variable* variable = scope.variables.find(trim(*name.value));
    if (!variable) return TriState::Unknown;
    // The stored text decides, unexpanded: 'X = $(EMPTY)' is defined.
    const std::string* stored = variable->value.text();
    // An Unknown value has no stored text and gives Unknown; an empty stored text gives False.
    return stored ? from_bool(!stored->empty()) : TriState::Unknown;
}

TriState evaluate_equality(const EvalScope& scope, std::string_view text) {
    const auto args = syntax::parse_conditional_args(text);
    // Arguments that cannot be parsed, or either side without a static value, give Unknown;
    // otherwise the two expanded strings are compared exactly.
    if (!args) return TriState::Unknown;
    Expansion fresh_left;
    Expansion fresh_right;
    const Expansion& left = expand_reusing(scope, args->left, fresh_left);
    const Expansion& right = expand_reusing(scope, args->right, fresh_right);
    if (!left.value || !right.value) return TriState::Unknown;
    return from_bool(*left.value == *right.value);
}

// Computes one assignment's effect on the scope's variables according to its operator. It holds
// references to the scope and to the assignment, which must outlive it.
class AssignmentApplier {
public:
    AssignmentApplier(EvalScope& scope, std::size_t file, const syntax::Assignment& assignment)
        : scope_(scope), file_(file), assignment_(assignment) {}

    // The variable as the assignment leaves it.
    const Variable& apply(TriState activity) {
        // A line under an unknown condition may or may not run, so the variable becomes Unknown
        // with a ConditionalAssignment reason that names it; leaves_value recognises that reason
        // later.
        if (activity == TriState::Unknown) {
            return store(VariableValue::unknown({ActivityKind::ConditionalAssignment, assignment_.name}));
        }
        Variable* previous = scope_.variables.find(assignment_.name);
        // A predefined (command-line) value wins unless the assignment overrides it.
        if (previous && previous->origin == Origin::CommandLine && !assignment_.override) return *previous;
        const std::string_view value = assignment_.value;
        switch (assignment_.op) {
            case AssignOp::Recursive:
                return store(VariableValue::recursive(std::string(value)));
            case AssignOp::Simple:
            case AssignOp::PosixSimple:
                return store_simple();
            case AssignOp::Immediate:
                // ':::=' with any '$' becomes Unknown; text without '$' expands to itself, so it
                // is stored unchanged as a recursive value.
                if (value.find('$') != std::string::npos) {
                    return store(VariableValue::unknown({ActivityKind::UnsupportedFunction, ":::="}));
                }
                return store(VariableValue::recursive(std::string(value)));
            case AssignOp::Conditional:
                // '?=' keeps any previous variable, even an Unknown one, unchanged along with its
                // site.
                return previous ? *previous : store(VariableValue::recursive(std::string(value)));
            case AssignOp::Append:
                // '+=' on a name with no variable acts as a plain recursive assignment of the
                // text.
                return previous ? append_to(*previous) : store(VariableValue::recursive(std::string(value)));
            case AssignOp::Shell:  // the command is never run
                return store(VariableValue::unknown({ActivityKind::ShellAssignment, assignment_.name}));
        }
        throw std::logic_error("assignment with an unknown operator");
    }

private:
    // Each stored value is marked as defined at this file and line; set_variable charges it to the
    // budget and may turn it Unknown.
    Variable& store(VariableValue value, std::optional<LenientValue> lenient = std::nullopt) {
        return set_variable(scope_, assignment_.name,
                            Variable{site(), std::move(value), std::move(lenient), Origin::File});
    }

    DefinitionSite site() const { return DefinitionSite::in_file(file_, assignment_.line); }

    Variable& store_simple() {
        // ':=' expands now. When the result is not static, the variable becomes Unknown with the
        // first activity, and it keeps the lenient value (undefined reads as empty) when one
        // exists.
        Expansion expanded = expand(scope_, assignment_.value);
        if (expanded.value) return store(VariableValue::simple(std::move(*expanded.value)));
        return store(VariableValue::unknown(first_activity(expanded)),
                     expand_with_undefined_reads(scope_, assignment_.value));
    }

    // "+=" extends the stored texts in place, so a long run of appends stays linear.
    Variable& append_to(Variable& variable) {
        // Noted before the texts change, so no cached expansion that read this variable is reused
        // afterwards.
        note_variable_change(scope_, assignment_.name);
        // These bytes are given back in settle_value_bytes, which then charges the grown value in
        // full.
        const std::size_t bytes_before = kept_bytes(variable);
        const std::string_view value = assignment_.value;
        if (auto* recursive = std::get_if<VariableValue::Recursive>(&variable.value.state)) {
            // A recursive value gains the raw text unexpanded: 'a' += '$(B)' gives 'a $(B)'.
            append_joined(recursive->text, value);
        } else if (auto* simple = std::get_if<VariableValue::Simple>(&variable.value.state)) {
            Expansion expanded = expand(scope_, value);
            if (expanded.value) {
                append_joined(simple->text, *expanded.value);
            } else {
                LenientValue lenient{simple->text, {}};  // a copy: the appended text may read it
                const bool extended = extend_lenient_value(scope_, lenient, value);
                // The old simple text, extended by the lenient tail, becomes the lenient value of
                // the now Unknown variable; it is dropped when the tail has no lenient value.
                variable.value = VariableValue::unknown(first_activity(expanded));
                variable.lenient_value = extended ? std::optional(std::move(lenient)) : std::nullopt;
            }
        } else if (variable.lenient_value && !extend_lenient_value(scope_, *variable.lenient_value, value)) {
            variable.lenient_value.reset();
        }
        // The site moves to this line, and the origin becomes File even for an overridden
        // command-line variable.
        variable.site = site();
        variable.origin = Origin::File;
        settle_value_bytes(scope_, variable, bytes_before);
        return variable;
    }

    EvalScope& scope_;
    std::size_t file_;
    const syntax::Assignment& assignment_;
};

bool reads_own_undefined_value(const Variable& variable, std::string_view name) {
    // True only for an Unknown value whose lenient value read `name` while it was undefined;
    // evaluate_assignment then logs the line as not defining and leaves the name unassigned.
    if (!variable.value.is_unknown() || !variable.lenient_value) return false;
    return std::ranges::any_of(variable.lenient_value->reads,
                               [&](const UndefinedRead& read) { return read.name == name; });
}

// Whether the variable now certainly holds a value that is not empty and not built on itself.
bool leaves_value(const Variable& variable, std::string_view name, TriState activity) {
    // A known text defines exactly when it is not empty.
    if (const std::string* text = variable.value.text()) return !text->empty();
    const Activity& reason = std::get<VariableValue::Unknown>(variable.value.state).activity;
    // An earlier assignment under an unknown condition still decides the value.
    if (activity == TriState::True && reason.kind == ActivityKind::ConditionalAssignment && reason.name == name) {
        return false;
    }
    // Any other Unknown counts as a value unless its lenient value is known to be empty.
    return !variable.lenient_value || !variable.lenient_value->text.empty();
}

void record_assignment_reads(EvalScope& scope, const Variable& variable, std::size_t file, std::size_t line) {
    if (!variable.value.is_unknown() || !variable.lenient_value) return;
    // evaluate_assignment has already logged this line, so the size is its index plus one,
    // matching AssignmentRead::position. Reads carrying other positions came from earlier lines,
    // for instance through an appended lenient value, and are not recorded again.
    const std::size_t position = scope.definitions.size();
    for (const UndefinedRead& read : variable.lenient_value->reads) {
        if (read.position == position) scope.assignment_reads.push_back({read.name, position, file, line});
    }
}

void update_default_goal(EvalScope& scope) {
    const Expansion goal = expand(scope, "$(.DEFAULT_GOAL)");
    if (!goal.value) {
        scope.default_goal.state = DefaultGoal::Unknown{};
        return;
    }
    // For example, 'all' gives Known "all", an empty or blank value gives Unset, and 'a b' gives
    // Unknown.
    const std::vector<std::string_view> words = split_words(*goal.value);
    if (words.empty()) {
        scope.default_goal.state = DefaultGoal::Unset{};
    } else if (words.size() == 1) {
        scope.default_goal.state = DefaultGoal::Known{std::string(words.front())};
    } else {
        scope.default_goal.state = DefaultGoal::Unknown{};
    }
}

}  // namespace

Expansion expand(const EvalScope& scope, std::string_view text) { return expand(scope.expansion_scope(), text); }

std::optional<LenientValue> expand_with_undefined_reads(const EvalScope& scope, std::string_view text) {
    return expand_with_undefined_reads(scope.expansion_scope(), text);
}

bool ValueBudget::take(std::size_t bytes) {
    // Comparing with limit - kept avoids overflowing a sum; take is the only way kept grows and
    // keeps it at or below limit, so the subtraction does not wrap. With 10 bytes free, take(11)
    // fails and keeps nothing.
    if (bytes > limit - kept) return false;
    kept += bytes;
    return true;
}

std::size_t kept_bytes(const Variable& variable) {
    const std::string* text = variable.value.text();
    // An Unknown value has no text, so only its lenient value and reads count.
    std::size_t bytes = text ? text->size() : 0;
    if (const auto& lenient = variable.lenient_value) {
        bytes += lenient->text.size();
        for (const UndefinedRead& read : lenient->reads) bytes += sizeof(UndefinedRead) + read.name.size();
    }
    return bytes;
}

std::size_t kept_bytes(std::span<const std::string> words) {
    std::size_t bytes = 0;
    // Each word also costs the size of a std::string, so many empty words still use budget.
    for (const std::string& word : words) bytes += sizeof(std::string) + word.size();
    return bytes;
}

std::size_t kept_bytes(const RuleWords& words) {
    const std::size_t pattern = words.static_pattern ? words.static_pattern->size() : 0;
    return kept_bytes(words.targets) + kept_bytes(words.prerequisites) + kept_bytes(words.order_only) + pattern;
}

Variable& set_variable(EvalScope& scope, std::string_view name, Variable variable) {
    note_variable_change(scope, name);
    // Capacity is dropped before counting, so the budget matches what the table will hold.
    drop_spare_capacity(variable);
    const Variable* previous = scope.variables.find(name);
    // The old variable's bytes are measured before insert_or_assign replaces it and are given back
    // in settle_value_bytes, so a replacement is charged only for the new value.
    const std::size_t bytes_before = previous ? kept_bytes(*previous) : 0;
    Variable& kept = scope.variables.insert_or_assign(name, std::move(variable));
    settle_value_bytes(scope, kept, bytes_before);
    return kept;
}

void erase_variable(EvalScope& scope, std::string_view name) {
    note_variable_change(scope, name);
    if (const Variable* found = scope.variables.find(name)) {
        scope.value_budget.give_back(kept_bytes(*found));
        scope.variables.erase(name);
    }
}

void settle_value_bytes(EvalScope& scope, Variable& variable, std::size_t bytes_before) {
    scope.value_budget.give_back(bytes_before);
    // Give back first, then take the whole current size. With limit 1000 and kept 900 including a
    // 100-byte value grown to 150: 800 remain, and 150 fits, giving 950. Grown to 250, it does not
    // fit, and kept stays 800.
    if (scope.value_budget.take(kept_bytes(variable))) return;
    // A known value becomes Unknown with DepthLimit and any lenient value is dropped, leaving
    // nothing the budget counts; an already Unknown value keeps its own reason.
    if (!variable.value.is_unknown()) variable.value = VariableValue::unknown({ActivityKind::DepthLimit, {}});
    variable.lenient_value.reset();
}

void note_variable_change(EvalScope& scope, std::string_view name) {
    // Outside a walk there is no cache and so nothing to invalidate.
    if (scope.expansion_cache) scope.expansion_cache->note_change(name);
}

std::span<const std::uint32_t> definitions_of(const EvalScope& scope, std::string_view name) {
    const VariableTable::Entry* entry = scope.variables.find_entry(name);
    if (!entry) return {};
    return entry->definitions.view();
}

std::span<const std::uint32_t> definitions_since(const EvalScope& scope, std::string_view name, std::size_t position) {
    const std::span<const std::uint32_t> indices = definitions_of(scope, name);
    // The indices are ascending, so lower_bound finds the first at or after `position`: indices
    // {2, 5, 9} with position 5 give {5, 9}.
    return {std::ranges::lower_bound(indices, position), indices.end()};
}

bool is_assigned(const EvalScope& scope, std::string_view name) {
    const VariableTable::Entry* entry = scope.variables.find_entry(name);
    // An entry may exist without being assigned, when its only applied lines read their own
    // undefined value.
    return entry && entry->assigned;
}

TriState evaluate_conditional(const EvalScope& scope, ConditionalKind kind, std::string_view text) {
    switch (kind) {
        case ConditionalKind::Ifdef:
            return evaluate_definedness(scope, text);
        case ConditionalKind::Ifndef:
            return tri_not(evaluate_definedness(scope, text));
        case ConditionalKind::Ifeq:
            return evaluate_equality(scope, text);
        case ConditionalKind::Ifneq:
            return tri_not(evaluate_equality(scope, text));
        case ConditionalKind::Else:
        // These lines carry no condition of their own.
        case ConditionalKind::Endif:
            return TriState::Unknown;
    }
    return TriState::Unknown;
}

void evaluate_assignment(EvalScope& scope, std::size_t file, const syntax::Assignment& assignment,
                         TriState activity) {
    const std::string& name = assignment.name;
    // The entry stays in place while the assignment changes its variable.
    const auto logged = scope.variables.entry(name);
    VariableTable::Entry& log = logged->second;
    // A False line is neither applied nor logged, yet it still counts as the project assigning the
    // name.
    if (activity == TriState::False) {
        log.assigned = true;
        return;
    }
    // Logged before the value is computed: the reads it makes carry the position k + 1.
    const std::size_t k = scope.definitions.size();
    // The record's name views the table's key rather than `assignment.name`, so it stays valid
    // after the assignment is gone; the log thus depends on this table, which is why EvalScope
    // cannot be copied.
    scope.definitions.push_back({logged->first, syntax::position_field(file), syntax::position_field(assignment.line),
                                 true, activity == TriState::True});
    // Indices are appended in increasing order, which keeps definitions_of ascending for the
    // lower_bound in definitions_since.
    log.definitions.push_back(syntax::position_field(k));

    const Variable& variable = AssignmentApplier(scope, file, assignment).apply(activity);
    if (reads_own_undefined_value(variable, name)) {
        // Such a line neither defines a value nor marks the name as assigned.
        scope.definitions[k].defines = false;
    } else {
        log.assigned = true;
        scope.definitions[k].defines = leaves_value(variable, name, activity);
    }
    record_assignment_reads(scope, variable, file, assignment.line);
    // Recomputed from the variable as it now stands, even when a command-line value was kept.
    if (name == kDefaultGoalVariable) update_default_goal(scope);
}

std::optional<std::vector<std::string>> expand_rule_words(const EvalScope& scope, std::span<const std::string> words) {
    std::vector<std::string> result;
    for (const std::string& word : words) {
        const Expansion expanded = expand(scope, word);
        // One word without a static value abandons the whole list. With A = 'x y', the words
        // {'$(A)', 'b'} give {'x', 'y', 'b'}.
        if (!expanded.value) return std::nullopt;
        for (std::string_view part : split_words(*expanded.value)) result.emplace_back(part);
    }
    return result;
}

std::optional<LenientValue> append_lenient_value(const EvalScope& scope, const LenientValue& lenient,
                                                 std::string_view appended) {
    // The copy is extended, so `lenient` is unchanged whatever the outcome.
    LenientValue result = lenient;
    if (!extend_lenient_value(scope, result, appended)) return std::nullopt;
    return result;
}

}  // namespace oxle::project
