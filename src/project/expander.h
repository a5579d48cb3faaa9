#pragma once
// The static expander: what a Make text expands to, given the variables known at one
// point of the evaluation walk. It runs nothing and reads no file; whatever it cannot know
// becomes an Activity instead of a value. It never fails.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/heap_optional.h"
#include "base/string_hash.h"

namespace oxle::project {

// Why an expansion has no static value. The order of the kinds is their rank in a sorted set.
enum class ActivityKind : std::uint8_t {
    UndefinedVariable = 0,      // variable name
    DynamicVariableName = 1,    // the name text as written
    RecursiveReference = 2,     // variable name
    NeverExecutedFunction = 3,  // function name
    UnsupportedFunction = 4,    // function name or operator
    MalformedExpansion = 5,     // no name
    DepthLimit = 6,             // no name; also the verdict on an expansion past its work bounds
    ConditionalAssignment = 7,  // variable name
    ShellAssignment = 8,        // variable name
};

struct Activity {
    ActivityKind kind = ActivityKind::MalformedExpansion;
    std::string name;  // empty for MalformedExpansion and DepthLimit

    // By rank, then by name byte by byte.
    auto operator<=>(const Activity&) const = default;
    bool operator==(const Activity&) const = default;
};

using ActivitySet = std::set<Activity>;

// Where the current value of a variable comes from.
struct DefinitionSite {
    struct Predefined {
        bool operator==(const Predefined&) const = default;
    };
    // 32-bit fields, as in the parser's records: a site is kept with every variable.
    struct File {
        std::uint32_t file = 0;  // index in the project's file list
        std::uint32_t line = 1;
        bool operator==(const File&) const = default;
    };

    std::variant<Predefined, File> place;

    static DefinitionSite predefined() { return {Predefined{}}; }
    static DefinitionSite in_file(std::size_t file, std::size_t line) {
        return {File{static_cast<std::uint32_t>(file), static_cast<std::uint32_t>(line)}};
    }
    bool operator==(const DefinitionSite&) const = default;
};

struct VariableValue {
    struct Unknown {
        Activity activity;
        bool operator==(const Unknown&) const = default;
    };
    // Stored unexpanded, expanded at every read.
    struct Recursive {
        std::string text;
        bool operator==(const Recursive&) const = default;
    };
    // The final value.
    struct Simple {
        std::string text;
        bool operator==(const Simple&) const = default;
    };

    std::variant<Unknown, Recursive, Simple> state;

    static VariableValue unknown(Activity activity) { return {Unknown{std::move(activity)}}; }
    static VariableValue recursive(std::string text) { return {Recursive{std::move(text)}}; }
    static VariableValue simple(std::string text) { return {Simple{std::move(text)}}; }

    bool is_unknown() const { return std::holds_alternative<Unknown>(state); }
    // The stored text of a Recursive or Simple value; none for Unknown.
    const std::string* text() const;
    bool operator==(const VariableValue&) const = default;
};

enum class Origin : std::uint8_t { File = 0, CommandLine = 1 };

// "file" or "command line", as the origin function reports them.
std::string_view origin_name(Origin origin);

// A read of an undefined variable in the undefined-read mode.
struct UndefinedRead {
    std::string name;
    std::size_t position = 0;  // entries in the definition log at the time of the read

    bool operator==(const UndefinedRead&) const = default;
};

// A value as far as it can be known when undefined variables read as empty text, with the
// reads that made it so.
struct LenientValue {
    std::string text;
    std::vector<UndefinedRead> reads;

    bool operator==(const LenientValue&) const = default;
};

struct Variable {
    DefinitionSite site;
    VariableValue value;
    HeapOptional<LenientValue> lenient_value;  // only beside an Unknown value, which few variables are
    Origin origin = Origin::File;

    bool operator==(const Variable&) const = default;
};

// Ascending indices into a walk's definition log. Kept per name, and most names are assigned
// once: one index is held in place, and a list is made only for a second.
class LogIndices {
public:
    LogIndices() = default;
    LogIndices(const LogIndices& other) { *this = other; }
    LogIndices(LogIndices&&) noexcept = default;
    LogIndices& operator=(const LogIndices& other);
    LogIndices& operator=(LogIndices&&) noexcept = default;

    void push_back(std::uint32_t index);
    std::span<const std::uint32_t> view() const {
        return all_ ? std::span<const std::uint32_t>(*all_) : std::span<const std::uint32_t>(&first_, count_);
    }
    bool operator==(const LogIndices& other) const { return std::ranges::equal(view(), other.view()); }

private:
    std::uint32_t first_ = 0;
    std::uint32_t count_ = 0;                           // 0 or 1 while `all_` is null
    std::unique_ptr<std::vector<std::uint32_t>> all_;  // every index, from the second on
};

// The variables of a walk by name, together with what the walk logged of each name. One entry
// per name: kept per assignment line, two tables keyed by name would hold every name twice.
class VariableTable {
public:
    struct Entry {
        Variable variable;                       // the value, when `defined`
        LogIndices definitions;
        bool defined = false;
        // The project assigns the name: on a False line, or on a True or Unknown line that did
        // not leave the variable reading its own undefined value.
        bool assigned = false;
    };
    using Entries = std::unordered_map<std::string, Entry, StringHash, std::equal_to<>>;

    // The defined variable `name`, or null.
    const Variable* find(std::string_view name) const;
    Variable* find(std::string_view name);
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // The same with the name as stored; null when undefined.
    const Entries::value_type* find_named(std::string_view name) const;
    // The defined variable `name`; throws std::out_of_range when there is none.
    const Variable& at(std::string_view name) const;
    Variable& at(std::string_view name);

    Variable& insert_or_assign(std::string_view name, Variable variable);
    // Leaves `name` undefined; what was logged of it stays.
    void erase(std::string_view name);

    // The entry of `name`, made (undefined) when missing; its key is the name as stored.
    Entries::iterator entry(std::string_view name);
    // The entry of `name`, defined or not, or null.
    const Entry* find_entry(std::string_view name) const;
    const Entries& entries() const { return entries_; }

    bool operator==(const VariableTable&) const = default;

private:
    Entries entries_;
};

// One definition that an expansion read.
struct DefinitionStep {
    DefinitionSite site;
    std::string name;

    bool operator==(const DefinitionStep&) const = default;
};

// The result of a static expansion. `value` is absent exactly when `activities` is non-empty.
struct Expansion {
    std::vector<DefinitionStep> trace;  // no duplicates, in depth-first order of first encounter
    std::optional<std::string> value;
    ActivitySet activities;

    bool operator==(const Expansion&) const = default;
};

// Work left to a whole evaluation walk, shared by its top-level expansions, in the units of
// kExpansionWorkBudget. An expansion may use no more than is left, and once nothing is left
// every expansion ends at once with DepthLimit, so the rest of the walk stays cheap.
struct SharedWorkBudget {
    std::size_t left = 0;
};

// What the expander reads of the evaluation state: the variables and the length of the
// definition log, and the walk's shared budget while a walk runs. The evaluation scope hands
// out this view.
struct ExpansionScope {
    const VariableTable& variables;
    std::size_t definition_count = 0;
    SharedWorkBudget* shared_budget = nullptr;
};

// Nesting depth at which expansion stops with DepthLimit (text at depth 63 is still expanded).
inline constexpr std::size_t kMaxExpansionDepth = 64;
// Work one top-level expansion may do before it stops with DepthLimit. Without it, texts that
// read the same unmemoisable variable through many levels cost exponential time.
inline constexpr std::size_t kExpansionWorkBudget = 1'000'000;
// Longest value an expansion may build; a longer one ends with DepthLimit.
inline constexpr std::size_t kMaxExpansionLength = std::size_t{16} << 20;

struct MemoEntry {
    Expansion expansion;  // before the variable's own step is added
    std::vector<UndefinedRead> reads;
};

// The state of one top-level expansion, created by `expand` and `expand_with_undefined_reads`.
struct ExpansionContext {
    std::vector<std::string> expanding;  // recursive variables whose values are being expanded
    std::unordered_map<std::string, MemoEntry> memo;
    std::optional<std::vector<UndefinedRead>> undefined_reads;  // only in the undefined-read mode
    std::unordered_map<std::string, std::size_t> read_index;     // name to its entry in undefined_reads
    std::size_t work_left = kExpansionWorkBudget;
    // Whether to note in `lookups` every name whose definition is looked up, found or not.
    bool record_lookups = false;
    std::vector<std::string_view> lookups;  // views valid while the scope and the text are unchanged

    // note_undefined_read on `undefined_reads` (when present), without searching the list.
    void note_read(const UndefinedRead& read);

    // Takes `units` of work from the budget; false once the budget is spent.
    bool spend(std::size_t units);
    bool exhausted() const { return work_left == 0; }
};

Expansion expand(const ExpansionScope& scope, std::string_view text);

// A top-level expansion with what is needed to reuse it: it depends on nothing but the
// definitions of `lookups`, and a fresh expansion with more than `work` units to spend runs
// the same way. Not `complete` when it ran out of work, as more budget might take it further.
struct RecordedExpansion {
    Expansion expansion;
    std::vector<std::string> lookups;  // sorted, no duplicates
    std::size_t work = 0;
    bool complete = true;
};

RecordedExpansion expand_recording_lookups(const ExpansionScope& scope, std::string_view text);

// Takes `work` units from the walk's budget for a reused expansion, when a fresh top-level
// expansion would have had more than that to spend; false, taking nothing, otherwise.
bool charge_reused_work(const ExpansionScope& scope, std::size_t work);

// Undefined variables (except special ones) read as empty text. The value and the reads made,
// in first-read order; none when the value is still not static.
std::optional<LenientValue> expand_with_undefined_reads(const ExpansionScope& scope, std::string_view text);

// The expander proper; also used for the arguments of built-in functions.
Expansion expand_at_depth(const ExpansionScope& scope, std::string_view text, std::size_t depth,
                          ExpansionContext& context);

// One read of the variable `name`.
Expansion expand_variable_reference(const ExpansionScope& scope, std::string_view name, std::size_t depth,
                                    ExpansionContext& context);

// Appends each step not already present.
void merge_trace(Expansion& accumulator, const std::vector<DefinitionStep>& steps);
// Merges the trace and activities of a valueless expansion and drops the accumulator's value.
void absorb_unknown(Expansion& accumulator, const Expansion& expansion);
// No trace, no value, the one activity.
Expansion unknown_expansion(Activity activity);
// No trace, the value, no activities.
Expansion known_expansion(std::string value);

struct DefinitionStepHash {
    std::size_t operator()(const DefinitionStep& step) const;
};

// An Expansion built from many parts with the merge rules above. Once its trace is more than a
// few steps long a hash index keeps each merge proportional to the steps merged, so a text that
// reads thousands of definitions stays linear.
class ExpansionAccumulator {
public:
    ExpansionAccumulator() : result_{{}, std::string(), {}} {}

    void merge_trace(const std::vector<DefinitionStep>& steps);
    void absorb_unknown(const Expansion& part);
    void add_activities(const ActivitySet& activities) {
        result_.activities.insert(activities.begin(), activities.end());
    }

    std::optional<std::string>& value() { return result_.value; }
    const Expansion& current() const { return result_; }
    Expansion finish() && { return std::move(result_); }

private:
    Expansion result_;
    std::unordered_set<DefinitionStep, DefinitionStepHash> index_;  // empty while the trace is short
};

// Adds a read; a name already present keeps one entry with the smaller position.
void note_undefined_read(std::vector<UndefinedRead>& reads, const UndefinedRead& read);

// Make's built-in and special variables (exact, case-sensitive).
bool is_special_variable(std::string_view name);

}  // namespace oxle::project
