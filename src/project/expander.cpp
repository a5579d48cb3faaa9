/*
 * Works out statically what Make text expands to, given a fixed table of variables.
 * expand_at_depth walks the text, copies literal runs and sends each '$' reference to a variable
 * read, a substitution reference or a built-in function, joining the parts through an Accumulator.
 * One ExpansionContext serves each top-level call and shares state across the recursion: the work
 * budget that spend draws on, the stack of recursive variables being expanded, a memo of
 * position-independent results, and optional logs of undefined reads and looked-up names. The
 * top-level entry points cap the context's budget by the walk's shared budget and charge back what
 * was used. VariableTable keeps an entry per name even after erase, marking it undefined.
 */
#include "project/expander.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "base/utf8.h"
#include "base/white_space.h"
#include "project/functions.h"
#include "syntax/reaching_definitions.h"
#include "syntax/reference_scan.h"

namespace oxle::project {
namespace {

// Special variables Make sets that are not in the built-in table.
constexpr std::array<std::string_view, 4> kExtraSpecialVariables = {
    "MAKECMDGOALS", "MAKE_RESTARTS", "MAKE_TERMERR", "MAKE_TERMOUT"};

// Traces up to this length are searched linearly when merging.
constexpr std::size_t kLinearTraceLength = 16;

// Longest function name plus its terminator: a longer first word cannot name a function.
constexpr std::size_t kFunctionNameScan = 11;

// Builds a valueless expansion with a single activity; the name stays empty by default, as
// DepthLimit and MalformedExpansion need.
Expansion unknown(ActivityKind kind, std::string_view name = {}) {
    return unknown_expansion({kind, std::string(name)});
}

// Copying a value or trace costs work in proportion to its size, so that many reads of a huge
// value exhaust the budget instead of the machine.
std::size_t copy_cost(const Expansion& expansion) {
    // Values under 4096 bytes and traces under 64 steps cost nothing; a 1 MiB value with a
    // 128-step trace costs 1048576/4096 + 128/64 = 258 units.
    const std::size_t bytes = expansion.value ? expansion.value->size() : 0;
    return bytes / 4096 + expansion.trace.size() / 64;
}

// Results that depend on the expansion stack or on the depth must not be reused elsewhere.
bool depends_on_position(const Expansion& expansion) {
    // RecursiveReference depends on which variables are on the expanding stack, DepthLimit on
    // depth and remaining budget, so such a result could differ when read from another place.
    for (const Activity& activity : expansion.activities) {
        if (activity.kind == ActivityKind::RecursiveReference || activity.kind == ActivityKind::DepthLimit) {
            return true;
        }
    }
    return false;
}

// A memo hit replays the reads the first expansion logged, so the context's read log matches what
// a fresh expansion would have produced.
void replay_reads(ExpansionContext& context, const std::vector<UndefinedRead>& reads) {
    for (const UndefinedRead& read : reads) context.note_read(read);
}

// The walk's accumulator: the expansion so far and the text built for its value.
class Accumulator {
public:
    explicit Accumulator(ExpansionContext& context) : context_(context) {}

    void append_text(std::string_view text) {
        // Once any part is unknown the text is no longer collected; only trace and activities
        // still accumulate.
        if (!parts_.value()) return;
        // Written as a subtraction so the check cannot overflow; the buffer never exceeds
        // kMaxExpansionLength. With 10 bytes of room, an 11-byte append turns the result into
        // DepthLimit and frees the buffer.
        if (text.size() > kMaxExpansionLength - buffer_.size()) {
            parts_.absorb_unknown(unknown(ActivityKind::DepthLimit));
            buffer_.clear();
            return;
        }
        buffer_.append(text);
    }

    // A part without a value is absorbed and the walk goes on, collecting later activities too.
    void add(const Expansion& part) {
        if (!part.value) {
            parts_.absorb_unknown(part);
        } else {
            // Valueless parts get their trace merged inside absorb_unknown instead.
            parts_.merge_trace(part.trace);
            append_text(*part.value);
        }
        // The copy is charged even for parts that were absorbed; a failed spend leaves work_left
        // at zero, so every later step of the walk also ends at once with DepthLimit.
        if (!context_.spend(copy_cost(part))) parts_.absorb_unknown(unknown(ActivityKind::DepthLimit));
    }

    // Used for a malformed reference, which has no size to charge.
    void absorb(const Expansion& part) { parts_.absorb_unknown(part); }

    Expansion finish() && {
        // During the walk the value slot of parts_ is only a flag, starting as empty text and
        // reset on any unknown part; the real text lives in buffer_ and moves in here.
        if (parts_.value()) parts_.value() = std::move(buffer_);
        return std::move(parts_).finish();
    }

private:
    ExpansionContext& context_;
    ExpansionAccumulator parts_;
    std::string buffer_;
};

// Offset of the first ':' at top level, then of the first '=' after it; none without both.
struct SubstitutionSplit {
    std::size_t colon = 0;
    std::size_t equals = 0;
};

// A stack of expected closers hides ':' and '=' inside nested "$(...)" or "${...}", and "$$" is
// skipped as an escaped dollar. For "X:$(a:b)=c" the colon is at 1, the inner ':' is skipped, and
// the split is {1, 8}.
std::optional<SubstitutionSplit> find_substitution(std::string_view content) {
    std::vector<char> closers;
    std::optional<std::size_t> colon;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '$' && i + 1 < content.size()) {
            const char next = content[i + 1];
            if (next == '$') {
                ++i;
                continue;
            }
            if (next == '(' || next == '{') {
                closers.push_back(syntax::closer_for(next));
                ++i;
                continue;
            }
        }
        if (!closers.empty()) {
            // Only the innermost expected closer pops the stack, so a ')' inside a "${" reference
            // is plain text.
            if (c == closers.back()) closers.pop_back();
        } else if (c == ':' && !colon) {
            colon = i;
        } else if (c == '=' && colon) {
            return SubstitutionSplit{*colon, i};
        }
    }
    return std::nullopt;
}

// '$(NAME:search=replacement)': each word of NAME's value matched by the pattern is rewritten.
Expansion expand_substitution(const ExpansionScope& scope, std::string_view content, SubstitutionSplit split,
                              std::size_t depth, ExpansionContext& context) {
    // A name containing '$' would need a computed name, which is never evaluated.
    const std::string_view name = trim(content.substr(0, split.colon));
    if (name.find('$') != std::string_view::npos) return unknown(ActivityKind::DynamicVariableName, name);
    const std::string_view search_text = content.substr(split.colon + 1, split.equals - split.colon - 1);
    const std::string_view replacement_text = content.substr(split.equals + 1);

    // All three parts are expanded before any is checked, so the trace and activities of every
    // part are reported even when one is unknown.
    const Expansion variable = expand_variable_reference(scope, name, depth + 1, context);
    const Expansion search = expand_at_depth(scope, search_text, depth + 1, context);
    const Expansion replacement = expand_at_depth(scope, replacement_text, depth + 1, context);
    Expansion result = known_expansion("");
    // Uses the linear free merge_trace; any valueless part drops the result's value while the
    // others' activities are still collected.
    for (const Expansion* part : {&variable, &search, &replacement}) {
        merge_trace(result, part->trace);
        result.activities.insert(part->activities.begin(), part->activities.end());
        if (!part->value) result.value.reset();
    }
    if (!result.value) return result;
    const bool search_has_percent = search.value->find('%') != std::string::npos;
    const bool replacement_has_percent = replacement.value->find('%') != std::string::npos;
    // Without '%' in the search text both sides get a leading '%', so "$(SRC:.c=.o)" uses pattern
    // "%.c" and replacement "%.o"; a '%' in either one leaves the replacement as written.
    const std::string pattern = search_has_percent ? *search.value : "%" + *search.value;
    const std::string replacement_pattern =
        search_has_percent || replacement_has_percent ? *replacement.value : "%" + *replacement.value;
    result.value = substitute_words(pattern, replacement_pattern, *variable.value);
    // A missing result from substitute_words becomes DepthLimit, keeping the rule that a valueless
    // expansion carries an activity.
    if (!result.value) absorb_unknown(result, unknown(ActivityKind::DepthLimit));
    return result;
}

Expansion expand_variable_content(const ExpansionScope& scope, std::string_view content, std::size_t depth,
                                  ExpansionContext& context) {
    // A top-level ':' followed later by '=' makes a substitution reference; anything else is taken
    // as a variable name.
    if (const auto split = find_substitution(content)) {
        return expand_substitution(scope, content, *split, depth, context);
    }
    // Computed names such as '$($(X))' are never evaluated.
    if (content.find('$') != std::string_view::npos) return unknown(ActivityKind::DynamicVariableName, content);
    // The name is trimmed and read one level deeper than the enclosing text.
    return expand_variable_reference(scope, trim(content), depth + 1, context);
}

// The function named by the first word of `t`, with the offset just past the name, when that
// word ends at white space or ',' and names one of Make's functions.
std::optional<std::pair<FunctionClass, std::size_t>> function_call(std::string_view t) {
    // The first white space or ',' within kFunctionNameScan characters decides: the prefix before
    // it names a function or the content is no call. "subst a,b,c" stops at 5 and classifies
    // "subst"; "X", with no delimiter, reads as a variable.
    for (std::size_t i = 0; i < t.size() && i < kFunctionNameScan; ++i) {
        if (t[i] != ',' && white_space_length_at(t, i) == 0) continue;
        if (const auto kind = classify_function(t.substr(0, i))) return std::pair(*kind, i);
        return std::nullopt;
    }
    return std::nullopt;
}

// The text between "$(" and ")" (or "${" and "}"): a function call or a variable reference.
Expansion expand_reference_content(const ExpansionScope& scope, std::string_view content, std::size_t depth,
                                   ExpansionContext& context) {
    // Leading white space is skipped only to find a function name; variable content is passed on
    // untrimmed and trimmed where it is read.
    const std::string_view t = trim_start(content);
    const auto call = function_call(t);
    if (!call) return expand_variable_content(scope, content, depth, context);
    const std::string_view name = t.substr(0, call->second);
    switch (call->first) {
        case FunctionClass::Evaluated:
            // The arguments start after the name and the white space that follows it.
            return evaluate_builtin_function(scope, name, trim_start(t.substr(call->second)), depth + 1, context);
        case FunctionClass::NeverExecuted:
            return unknown(ActivityKind::NeverExecutedFunction, name);
        case FunctionClass::Unsupported:
            return unknown(ActivityKind::UnsupportedFunction, name);
    }
    // Reached only for an enum value outside the listed cases.
    return unknown(ActivityKind::UnsupportedFunction, name);
}

Expansion expand_recursive_value(const ExpansionScope& scope, const std::string& name, const std::string& text,
                                 std::size_t depth, ExpansionContext& context) {
    // The memo is keyed by name alone within one context; a hit returns the stored expansion,
    // which lacks the variable's own step because expand_variable_reference adds it after this
    // returns.
    if (const auto hit = context.memo.find(name); hit != context.memo.end()) {
        replay_reads(context, hit->second.reads);
        return hit->second.expansion;
    }
    // Remembers the log length so that only the reads made by this expansion are stored with its
    // memo entry.
    const std::size_t reads_before = context.undefined_reads ? context.undefined_reads->size() : 0;
    // While the name is on the stack, a read of it reports RecursiveReference instead of recursing
    // until the depth runs out.
    context.expanding.push_back(name);
    Expansion result = expand_at_depth(scope, text, depth, context);
    context.expanding.pop_back();
    if (!depends_on_position(result)) {
        std::vector<UndefinedRead> reads;
        if (context.undefined_reads) {
            reads.assign(context.undefined_reads->begin() + static_cast<std::ptrdiff_t>(reads_before),
                         context.undefined_reads->end());
        }
        context.memo.insert_or_assign(name, MemoEntry{result, std::move(reads)});
    }
    return result;
}

Expansion read_variable(const ExpansionScope& scope, const std::string& name, const Variable& variable,
                        std::size_t depth, ExpansionContext& context) {
    // The caller has already added a level, so the stored text is expanded at the depth passed in.
    if (const auto* recursive = std::get_if<VariableValue::Recursive>(&variable.value.state)) {
        return expand_recursive_value(scope, name, recursive->text, depth, context);
    }
    if (const auto* simple = std::get_if<VariableValue::Simple>(&variable.value.state)) {
        return known_expansion(simple->text);
    }
    // An Unknown value falls back to its lenient value only in the undefined-read mode, replaying
    // the reads that value was built from.
    if (context.undefined_reads && variable.lenient_value) {
        replay_reads(context, variable.lenient_value->reads);
        return known_expansion(variable.lenient_value->text);
    }
    // The get cannot fail: the Recursive and Simple states have returned above.
    return unknown_expansion(std::get<VariableValue::Unknown>(variable.value.state).activity);
}

// What one top-level expansion may spend: its own budget capped by what the walk has left.
std::size_t top_level_grant(const ExpansionScope& scope) {
    // With 300 units left in the walk the grant is 300; without a shared budget it is the full
    // 1,000,000.
    return scope.shared_budget ? std::min(kExpansionWorkBudget, scope.shared_budget->left) : kExpansionWorkBudget;
}

// One top-level expansion; the walk is charged with what it used.
Expansion expand_top_level(const ExpansionScope& scope, std::string_view text, ExpansionContext& context) {
    // Taking the minimum never refills a context that has already spent part of its budget.
    context.work_left = std::min(context.work_left, top_level_grant(scope));
    const std::size_t granted = context.work_left;
    Expansion result = expand_at_depth(scope, text, 0, context);
    // Charges only the units used; since work_left never exceeds granted and granted never exceeds
    // what was left, the shared budget cannot wrap below zero.
    if (scope.shared_budget) scope.shared_budget->left -= granted - context.work_left;
    return result;
}

// A variable's own step goes before the steps of the definitions its value read.
void put_step_first(Expansion& expansion, DefinitionStep step) {
    // Removing an earlier copy keeps the trace free of duplicates while moving the step to the
    // front.
    std::erase(expansion.trace, step);
    expansion.trace.insert(expansion.trace.begin(), std::move(step));
}

}  // namespace

const std::string* VariableValue::text() const {
    if (const auto* recursive = std::get_if<Recursive>(&state)) return &recursive->text;
    if (const auto* simple = std::get_if<Simple>(&state)) return &simple->text;
    return nullptr;
}

std::string_view origin_name(Origin origin) { return origin == Origin::CommandLine ? "command line" : "file"; }

// Spending exactly what is left also fails: with 5 left, spend(5) returns false and leaves 0, so
// exhausted() is true after any failed spend.
bool ExpansionContext::spend(std::size_t units) {
    if (units >= work_left) {
        work_left = 0;
        return false;
    }
    work_left -= units;
    return true;
}

void ExpansionContext::note_read(const UndefinedRead& read) {
    if (!undefined_reads) return;
    // read_index maps each name to its slot in the log, giving the result of note_undefined_read
    // without a search; a repeated name keeps its earliest position.
    const auto [entry, inserted] = read_index.try_emplace(read.name, undefined_reads->size());
    if (inserted) {
        undefined_reads->push_back(read);
    } else {
        std::size_t& position = (*undefined_reads)[entry->second].position;
        position = std::min(position, read.position);
    }
}

Expansion expand(const ExpansionScope& scope, std::string_view text) {
    ExpansionContext context;
    return expand_top_level(scope, text, context);
}

RecordedExpansion expand_recording_lookups(const ExpansionScope& scope, std::string_view text) {
    ExpansionContext context;
    context.record_lookups = true;
    // Computed as expand_top_level computes it, since a fresh context starts with the full budget.
    const std::size_t granted = std::min(context.work_left, top_level_grant(scope));
    RecordedExpansion recorded{expand_top_level(scope, text, context), {}, 0, true};
    recorded.work = granted - context.work_left;
    // Any failed spend empties the budget, so an expansion that ran out is marked incomplete.
    recorded.complete = !context.exhausted();
    // Sorted and deduplicated, then copied into strings so the record outlives the scope and text
    // the views point into.
    std::ranges::sort(context.lookups);
    const auto duplicates = std::ranges::unique(context.lookups);
    context.lookups.erase(duplicates.begin(), duplicates.end());
    recorded.lookups.assign(context.lookups.begin(), context.lookups.end());
    return recorded;
}

bool charge_reused_work(const ExpansionScope& scope, std::size_t work) {
    // Every spend of the recorded run succeeded with `work` in all, so any grant above it
    // lets a fresh run take the same steps.
    if (top_level_grant(scope) <= work) return false;
    // Without a shared budget there is nothing to charge, and the reuse is still allowed.
    if (scope.shared_budget) scope.shared_budget->left -= work;
    return true;
}

std::optional<LenientValue> expand_with_undefined_reads(const ExpansionScope& scope, std::string_view text) {
    ExpansionContext context;
    // Turns on the undefined-read mode: undefined non-special variables read as empty text and are
    // logged.
    context.undefined_reads.emplace();
    Expansion result = expand_top_level(scope, text, context);
    // A value that is still unknown yields none, and the reads gathered are dropped.
    if (!result.value) return std::nullopt;
    return LenientValue{std::move(*result.value), std::move(*context.undefined_reads)};
}

Expansion expand_at_depth(const ExpansionScope& scope, std::string_view text, std::size_t depth,
                          ExpansionContext& context) {
    // Every call costs one unit; text at depth 64 or beyond, or with no budget, is DepthLimit.
    if (depth >= kMaxExpansionDepth || !context.spend(1)) return unknown(ActivityKind::DepthLimit);
    // A text without '$' is its own value, unless it is longer than the value limit.
    if (text.find('$') == std::string_view::npos) {
        if (text.size() > kMaxExpansionLength) return unknown(ActivityKind::DepthLimit);
        return known_expansion(std::string(text));
    }
    Accumulator accumulator(context);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t dollar = text.find('$', i);
        if (dollar == std::string_view::npos) {
            accumulator.append_text(text.substr(i));
            break;
        }
        accumulator.append_text(text.substr(i, dollar - i));
        // A '$' at the very end is kept as a literal.
        if (dollar + 1 == text.size()) {
            accumulator.append_text("$");
            break;
        }
        const char next = text[dollar + 1];
        if (next == '$') {
            accumulator.append_text("$");
            i = dollar + 2;
        } else if (next != '(' && next != '{') {
            // A one-character name: "$@", "$ ", "$é".
            const std::size_t length = std::min(utf8::sequence_length(static_cast<unsigned char>(next)),
                                                text.size() - dollar - 1);
            // The one-character name takes a whole UTF-8 sequence, clipped at the text's end, so
            // "$é" reads the two-byte name "é".
            accumulator.add(expand_variable_reference(scope, text.substr(dollar + 1, length), depth + 1, context));
            i = dollar + 1 + length;
        } else {
            // Without a matching closer the rest of the text cannot be split, so the walk stops
            // with MalformedExpansion and no value.
            const auto closer = syntax::find_reference_end(text, dollar + 2, next);
            if (!closer) {
                accumulator.absorb(unknown(ActivityKind::MalformedExpansion));
                break;
            }
            const std::string_view content = text.substr(dollar + 2, *closer - dollar - 2);
            // The depth is passed unchanged; the variable and function paths add one level each.
            accumulator.add(expand_reference_content(scope, content, depth, context));
            i = *closer + 1;
        }
    }
    return std::move(accumulator).finish();
}

Expansion expand_variable_reference(const ExpansionScope& scope, std::string_view name, std::size_t depth,
                                    ExpansionContext& context) {
    // Each reference costs one unit of its own besides what expand_at_depth charges.
    if (!context.spend(1)) return unknown(ActivityKind::DepthLimit);
    // Checked before recording, so a self-reference is never added to lookups.
    if (std::ranges::find(context.expanding, name) != context.expanding.end()) {
        return unknown(ActivityKind::RecursiveReference, name);
    }
    if (context.record_lookups) context.lookups.push_back(name);
    const auto* named = scope.variables.find_named(name);
    if (!named) {
        // Special variables stay UndefinedVariable even in the undefined-read mode; other names
        // read as empty and log the current definition count as their position.
        if (context.undefined_reads && !is_special_variable(name)) {
            context.note_read({std::string(name), scope.definition_count});
            return known_expansion("");
        }
        return unknown(ActivityKind::UndefinedVariable, name);
    }
    const auto& [stored_name, entry] = *named;
    Expansion result = read_variable(scope, stored_name, entry.variable, depth, context);
    // The own step is added after the memo is consulted, so memo entries stay without it and each
    // read puts it first.
    put_step_first(result, {entry.variable.site, stored_name});
    return result;
}

std::size_t DefinitionStepHash::operator()(const DefinitionStep& step) const {
    // Predefined sites hash by name alone; File sites fold the file and line in with the
    // multiplier 31.
    std::size_t hash = std::hash<std::string>{}(step.name);
    if (const auto* place = std::get_if<DefinitionSite::File>(&step.site.place)) {
        hash = (hash * 31 + place->file) * 31 + place->line;
    }
    return hash;
}

void ExpansionAccumulator::merge_trace(const std::vector<DefinitionStep>& steps) {
    // A trace holds no duplicates, so the first one merged is taken whole: a chain of variables
    // that each read the next passes one long trace up every level.
    if (result_.trace.empty()) {
        result_.trace = steps;
        return;
    }
    // Up to kLinearTraceLength combined steps, merges search the trace linearly; the index is
    // built only once that length would be passed.
    if (index_.empty()) {
        if (result_.trace.size() + steps.size() <= kLinearTraceLength) {
            project::merge_trace(result_, steps);
            return;
        }
        // Seeded with every step already held, so later merges test membership by hash.
        index_.insert(result_.trace.begin(), result_.trace.end());
    }
    for (const DefinitionStep& step : steps) {
        if (index_.insert(step).second) result_.trace.push_back(step);
    }
}

void ExpansionAccumulator::absorb_unknown(const Expansion& part) {
    merge_trace(part.trace);
    add_activities(part.activities);
    result_.value.reset();
}

void merge_trace(Expansion& accumulator, const std::vector<DefinitionStep>& steps) {
    for (const DefinitionStep& step : steps) {
        if (std::ranges::find(accumulator.trace, step) == accumulator.trace.end()) accumulator.trace.push_back(step);
    }
}

void absorb_unknown(Expansion& accumulator, const Expansion& expansion) {
    merge_trace(accumulator, expansion.trace);
    accumulator.activities.insert(expansion.activities.begin(), expansion.activities.end());
    accumulator.value.reset();
}

Expansion known_expansion(std::string value) { return Expansion{{}, std::move(value), {}}; }

Expansion unknown_expansion(Activity activity) { return Expansion{{}, std::nullopt, {std::move(activity)}}; }

void note_undefined_read(std::vector<UndefinedRead>& reads, const UndefinedRead& read) {
    // Searches the list linearly; ExpansionContext::note_read keeps the same rule through its
    // index.
    const auto same = std::ranges::find(reads, read.name, &UndefinedRead::name);
    if (same == reads.end()) {
        reads.push_back(read);
    } else {
        same->position = std::min(same->position, read.position);
    }
}

bool is_special_variable(std::string_view name) {
    return syntax::is_builtin_variable(name) ||
           std::ranges::find(kExtraSpecialVariables, name) != kExtraSpecialVariables.end();
}

LogIndices& LogIndices::operator=(const LogIndices& other) {
    first_ = other.first_;
    count_ = other.count_;
    // Copies the list itself rather than sharing it; the copy constructor goes through this
    // operator.
    all_ = other.all_ ? std::make_unique<std::vector<std::uint32_t>>(*other.all_) : nullptr;
    return *this;
}

void LogIndices::push_back(std::uint32_t index) {
    // The first index is held inline. Pushing 3 then 7 gives first_ 3 with count_ 1, then a list
    // {3, 7}; count_ stays 1 once the list exists, as view reads only the list.
    if (!all_ && count_ == 0) {
        first_ = index;
        count_ = 1;
        return;
    }
    if (!all_) all_ = std::make_unique<std::vector<std::uint32_t>>(1, first_);
    all_->push_back(index);
}

const VariableTable::Entries::value_type* VariableTable::find_named(std::string_view name) const {
    const auto found = entries_.find(name);
    // Entries left by erase or made by entry stay in the map undefined; this hides them.
    return found != entries_.end() && found->second.defined ? &*found : nullptr;
}

const Variable* VariableTable::find(std::string_view name) const {
    const auto* named = find_named(name);
    return named ? &named->second.variable : nullptr;
}

Variable* VariableTable::find(std::string_view name) {
    // The const_cast is valid because this overload runs only on a non-const table.
    return const_cast<Variable*>(std::as_const(*this).find(name));
}

const Variable& VariableTable::at(std::string_view name) const {
    const Variable* variable = find(name);
    if (!variable) throw std::out_of_range("no variable named " + std::string(name));
    return *variable;
}

Variable& VariableTable::at(std::string_view name) { return const_cast<Variable&>(std::as_const(*this).at(name)); }

Variable& VariableTable::insert_or_assign(std::string_view name, Variable variable) {
    // entry creates a missing name undefined; an existing entry keeps its definitions log and
    // assigned flag.
    Entry& slot = entry(name)->second;
    slot.variable = std::move(variable);
    slot.defined = true;
    return slot.variable;
}

void VariableTable::erase(std::string_view name) {
    const auto found = entries_.find(name);
    if (found == entries_.end()) return;
    // Only the value is reset; the definitions log and assigned flag remain.
    found->second.variable = Variable{};
    found->second.defined = false;
}

VariableTable::Entries::iterator VariableTable::entry(std::string_view name) {
    auto found = entries_.find(name);
    // Searching first avoids building a string key when the name already exists.
    if (found == entries_.end()) found = entries_.try_emplace(std::string(name)).first;
    return found;
}

const VariableTable::Entry* VariableTable::find_entry(std::string_view name) const {
    const auto found = entries_.find(name);
    // Unlike find, this returns undefined entries too.
    return found == entries_.end() ? nullptr : &found->second;
}

}  // namespace oxle::project
