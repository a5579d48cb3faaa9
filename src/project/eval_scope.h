#pragma once
// The evaluation state of one project walk and the operations through which the walk applies
// assignments, decides conditionals and expands rule words. Nothing here runs a command or
// reads a file: what cannot be known is stored as an Unknown value with its Activity.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/string_hash.h"
#include "project/expander.h"
#include "project/expansion_cache.h"
#include "project/line_activities.h"
#include "syntax/line_types.h"
#include "syntax/records.h"

namespace oxle::project {

// One entry of the definition log. Kept per assignment line, so it is small: the name is a view
// of its key in the walk's variable table, and lines and files are 32-bit as in the parser's records.
struct DefinitionRecord {
    std::string_view name;  // as written in the assignment, never expanded
    std::uint32_t file = 0;
    std::uint32_t line = 1;
    bool defines = true;   // leaves a value that is not certainly empty nor built on itself undefined
    bool definite = true;  // the line was True, not Unknown

    bool operator==(const DefinitionRecord&) const = default;
};

// A read of an undefined variable made by the value of an assignment.
struct AssignmentRead {
    std::string name;
    std::size_t position = 0;  // the reading assignment's own log index plus one
    std::size_t file = 0;
    std::size_t line = 1;

    bool operator==(const AssignmentRead&) const = default;
};

struct DefaultGoal {
    struct Unset {
        bool operator==(const Unset&) const = default;
    };
    struct Known {
        std::string target;
        bool operator==(const Known&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };

    std::variant<Unset, Known, Unknown> state;

    bool operator==(const DefaultGoal&) const = default;
};

// The statically expanded words of one rule line.
struct RuleWords {
    std::vector<std::string> targets;
    std::vector<std::string> prerequisites;
    std::vector<std::string> order_only;
    std::optional<std::string> static_pattern;

    bool operator==(const RuleWords&) const = default;
};

// Bytes of values one walk keeps at most: over ten times what the largest real project we know
// of keeps (about 0.6 MB), and small beside the tables a file of that size needs anyway.
inline constexpr std::size_t kMaxKeptValueBytes = std::size_t{8} << 20;

// The bytes of values a walk keeps: the texts of its variables (with their lenient values and
// reads) and the words it expanded on rule, .PHONY and vpath lines. Values that grow with every
// line, as in 'V2 := $(V1) x' and so on, really are that long, but a linter need not keep them.
// What would take the total past `limit` is not kept: a variable's value becomes unknown with
// DepthLimit (a lenient value is dropped), and rule words, .PHONY names and vpath texts stay
// unexpanded, as if they had no static value.
struct ValueBudget {
    std::size_t limit = kMaxKeptValueBytes;
    std::size_t kept = 0;

    // Takes `bytes` when they fit; false, taking nothing, otherwise.
    bool take(std::size_t bytes);
    void give_back(std::size_t bytes) { kept -= bytes; }
};

struct EvalScope {
    EvalScope() = default;
    EvalScope(EvalScope&&) noexcept = default;
    EvalScope& operator=(EvalScope&&) noexcept = default;
    // A copy's log would view the original's names.
    EvalScope(const EvalScope&) = delete;
    EvalScope& operator=(const EvalScope&) = delete;

    std::vector<DefinitionRecord> definitions;
    std::vector<AssignmentRead> assignment_reads;
    // With each name's log indices and whether the project assigns it.
    VariableTable variables;
    std::vector<std::optional<std::string>> vpath_texts;
    DefaultGoal default_goal;
    LineActivities line_activity;
    std::set<std::string, std::less<>> phony_targets;
    std::map<FileLine, std::vector<RuleWords>> rule_words;
    // The walk's expansion budget while the walk runs; none in a finished project, whose
    // readers expand without it.
    SharedWorkBudget* expansion_budget = nullptr;
    // The walk's reusable expansions while the walk runs; none in a finished project, whose
    // readers may share it across threads.
    ExpansionCache* expansion_cache = nullptr;
    ValueBudget value_budget;

    // What the expander reads: the variables, the current length of the log and the budget.
    ExpansionScope expansion_scope() const { return {variables, definitions.size(), expansion_budget}; }
};

Expansion expand(const EvalScope& scope, std::string_view text);
std::optional<LenientValue> expand_with_undefined_reads(const EvalScope& scope, std::string_view text);

// The bytes of a variable that count against the value budget.
std::size_t kept_bytes(const Variable& variable);
// The same for a list of words, each with the cost of its string, and for a rule line's words.
std::size_t kept_bytes(std::span<const std::string> words);
std::size_t kept_bytes(const RuleWords& words);

// Sets (or erases) the variable `name` within the value budget and notes the change; returns
// the variable as kept.
Variable& set_variable(EvalScope& scope, std::string_view name, Variable variable);
void erase_variable(EvalScope& scope, std::string_view name);
// Accounts for a change made to `variable` in place, which held `bytes_before` kept bytes.
void settle_value_bytes(EvalScope& scope, Variable& variable, std::size_t bytes_before);

// Call before every change to the variable `name` during a walk, so that no expansion that
// looked it up is reused.
void note_variable_change(EvalScope& scope, std::string_view name);

// The log indices of `name`'s definitions, ascending; empty for a name never logged.
std::span<const std::uint32_t> definitions_of(const EvalScope& scope, std::string_view name);
// Those made at or after `position` (the position of a read).
std::span<const std::uint32_t> definitions_since(const EvalScope& scope, std::string_view name,
                                                 std::size_t position);
// Whether the project assigns `name` anywhere (a False line counts; an assignment that left the
// variable reading its own undefined value does not).
bool is_assigned(const EvalScope& scope, std::string_view name);

// Decides an ifdef, ifndef, ifeq or ifneq line from its argument text; Unknown for else and
// endif and whenever the answer depends on something not statically known.
TriState evaluate_conditional(const EvalScope& scope, syntax::ConditionalKind kind, std::string_view text);

// Applies one assignment (or define block) in file `file` whose line has the given activity.
void evaluate_assignment(EvalScope& scope, std::size_t file, const syntax::Assignment& assignment,
                         TriState activity);

// Each word expanded and split into words, all concatenated; none when any word has no value.
std::optional<std::vector<std::string>> expand_rule_words(const EvalScope& scope, std::span<const std::string> words);

// A lenient value extended by an appended text, as "+=" does; none when the appended text has
// no lenient value.
std::optional<LenientValue> append_lenient_value(const EvalScope& scope, const LenientValue& lenient,
                                                 std::string_view appended);

}  // namespace oxle::project
