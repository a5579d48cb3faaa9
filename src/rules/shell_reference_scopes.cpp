/*
 * Decides, for a one-letter variable and a 1-based physical line, whether some assignment in the
 * file defines that variable where a reference on the line is read. The constructor fills letter
 * bitmasks and per-line tables in one pass over assignments, rules and logical lines. is_known
 * then walks a fixed order: global definitions first, then the covering rule's recipe, then an
 * immediate target-specific assignment on the line, then other immediate lines, and otherwise any
 * target-specific definition. What a letter's target-specific definitions reach in the target
 * graph is built only on first need and cached, and each rule or assignment keeps its answer per
 * letter.
 */
#include "rules/shell_reference_scopes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/inheritance_graph.h"
#include "rules/rule_support.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {

namespace {

// One bit per possible one-letter name: A-Z, a-z and '_'.
using LetterMask = std::uint64_t;
// 26 upper-case letters, 26 lower-case and '_' make 53 slots, so every slot fits as a bit of the
// 64-bit mask.
constexpr std::size_t kLetterCount = 53;

// Maps 'A'..'Z' to 0..25, 'a'..'z' to 26..51 and '_' to 52; for example "b" gives 27, while "ab"
// or "1" give none.
std::optional<std::size_t> letter_slot(std::string_view name) {
    if (name.size() != 1) return std::nullopt;
    const char c = name.front();
    if (c >= 'A' && c <= 'Z') return static_cast<std::size_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<std::size_t>(26 + (c - 'a'));
    if (c == '_') return 52;
    return std::nullopt;
}

// Safe only for slots below 64, which letter_slot guarantees by returning at most 52.
LetterMask letter_bit(std::size_t slot) { return LetterMask{1} << slot; }

// A target word that is_literal_target_name rejects cannot be tied to one graph node, so callers
// treat it as reaching the letter.
bool names_no_single_target(std::string_view word) { return !is_literal_target_name(word); }

// Assignments whose value Make expands where it reads them.
bool is_immediate(syntax::AssignOp op) {
    return op == syntax::AssignOp::Simple || op == syntax::AssignOp::PosixSimple ||
           op == syntax::AssignOp::Immediate || op == syntax::AssignOp::Shell;
}

// Used only for logical lines on which no assignment starts: these kinds decide whether such a
// line counts as read at once.
bool is_immediate_statement(syntax::LineKind kind) {
    return kind == syntax::LineKind::Rule || kind == syntax::LineKind::Include ||
           kind == syntax::LineKind::Conditional || kind == syntax::LineKind::Directive;
}

// Answers already worked out for one rule or assignment, per letter.
struct Answers {
    // Bits of letters already worked out for this rule or assignment; a bit in `known` is set only
    // together with its bit here.
    LetterMask decided = 0;
    LetterMask known = 0;
};

// Where the target-specific values of one letter stand in the target graph.
struct LetterReach {
    bool computed_target = false;  // some definition's target word holds '$': it could be any target
    bool any_public = false;       // some definition is not private
    std::vector<bool> named;         // per node: named by some definition
    std::vector<bool> named_public;  // per node: named by some definition that is not private
    std::optional<std::vector<bool>> inherits;  // per node: an ancestor is in named_public
};

// Marks the inclusive range first..last, clipped to the table's size, so an end line past the
// table is cut short rather than written.
template <class Value>
void mark_lines(std::vector<Value>& table, std::size_t first, std::size_t last, Value value) {
    for (std::size_t line = first; line <= last && line < table.size(); ++line) table[line] = value;
}

}  // namespace

struct ShellReferenceScopes::State {
    explicit State(const syntax::ParsedFile& file) : parsed(file) {}

    const syntax::ParsedFile& parsed;
    LetterMask global = 0;           // assigned without a target list
    LetterMask exported_scoped = 0;  // assigned for targets with "export"
    LetterMask scoped = 0;           // assigned for targets
    // Pointers into parsed.assignments, one list per letter, so they stay valid only while the
    // borrowed file lives.
    std::array<std::vector<const syntax::Assignment*>, kLetterCount> scoped_definitions;

    // Per physical line (index = line number): the rule whose recipe covers it and the immediate
    // target-specific assignment on it (index + 1, 0 for none), and two line sets.
    std::vector<std::uint32_t> recipe_rule;
    std::vector<std::uint32_t> scoped_assignment;
    std::vector<bool> immediate_lines;
    std::vector<bool> recipe_lines;

    // Indexed by rule index, as recipe_rule stores it minus one.
    std::vector<Answers> rule_answers;
    // Indexed by assignment index, as scoped_assignment stores it minus one.
    std::vector<Answers> assignment_answers;
    std::unique_ptr<InheritanceGraph> graph;
    std::optional<std::vector<bool>> unknown_inheritance;
    std::array<std::unique_ptr<LetterReach>, kLetterCount> reach;

    const InheritanceGraph& target_graph() {
        if (!graph) graph = std::make_unique<InheritanceGraph>(parsed);
        return *graph;
    }

    // Scans each target-specific definition of the letter once. A target word holding '$' sets
    // computed_target and matches no node; others mark every matching node in named, and in
    // named_public as well unless the definition is private. For example, "foo: private X = 1"
    // marks foo only in named.
    LetterReach& letter_reach(std::size_t slot) {
        if (reach[slot]) return *reach[slot];
        const InheritanceGraph& nodes = target_graph();
        auto built = std::make_unique<LetterReach>();
        built->named.assign(nodes.node_count(), false);
        built->named_public.assign(nodes.node_count(), false);
        for (const syntax::Assignment* definition : scoped_definitions[slot]) {
            const bool is_public = !definition->private_;
            built->any_public = built->any_public || is_public;
            for (const std::string& pattern : *definition->targets) {
                if (pattern.find('$') != std::string::npos) {
                    built->computed_target = true;
                    continue;
                }
                for (TargetNode node : nodes.matching_nodes(pattern)) {
                    built->named[node] = true;
                    if (is_public) built->named_public[node] = true;
                }
            }
        }
        reach[slot] = std::move(built);
        return *reach[slot];
    }

    // The ancestor search runs once per letter, and only for letters that reach this question.
    const std::vector<bool>& inherits(LetterReach& letter) {
        if (!letter.inherits) letter.inherits = target_graph().has_ancestor_in(letter.named_public);
        return *letter.inherits;
    }

    const std::vector<bool>& meets_unknown_parent() {
        if (!unknown_inheritance) unknown_inheritance = target_graph().meets_unknown_parent();
        return *unknown_inheritance;
    }

    // Some target of the list is marked in `nodes`.
    bool any_marked(const std::vector<std::string>& targets, const std::vector<bool>& nodes) {
        const InheritanceGraph& graph_nodes = target_graph();
        return std::ranges::any_of(targets, [&](const std::string& t) { return nodes[graph_nodes.node(t)]; });
    }

    // Some definition of the letter names one of the targets (a computed target word names any).
    bool names_any(LetterReach& letter, const std::vector<std::string>& targets) {
        // An empty target list names nothing, even when a computed target word exists.
        return !targets.empty() && (letter.computed_target || any_marked(targets, letter.named));
    }

    // A recipe of `targets` reading a letter that has target-specific definitions but no global
    // or exported one.
    bool known_in_recipe(std::size_t slot, const std::vector<std::string>& targets) {
        // Target words that cannot be tied to one node answer true at once. Otherwise a direct
        // naming counts; without a public definition nothing can be inherited, so the answer is
        // false. Only then are the inheritance tables built.
        if (std::ranges::any_of(targets, names_no_single_target)) return true;
        LetterReach& letter = letter_reach(slot);
        if (names_any(letter, targets)) return true;
        if (!letter.any_public) return false;
        if (any_marked(targets, meets_unknown_parent())) return true;  // what it inherits is unknown
        return any_marked(targets, inherits(letter));
    }

    // An immediate assignment for `targets` reading a letter that has target-specific definitions
    // but no global one.
    bool known_in_scoped_assignment(std::size_t slot, const std::vector<std::string>& targets) {
        // Unlike a recipe, an assignment for the targets counts only when it names them directly;
        // inheritance through the graph is not consulted.
        if (std::ranges::any_of(targets, names_no_single_target)) return true;
        return names_any(letter_reach(slot), targets);
    }

    // Runs `work` at most once per Answers and bit. A second query for the same letter on the same
    // rule only reads the stored bit, which keeps many references to one letter linear.
    template <class Work>
    static bool remembered(Answers& answers, LetterMask bit, Work work) {
        if ((answers.decided & bit) == 0) {
            answers.decided |= bit;
            if (work()) answers.known |= bit;
        }
        return (answers.known & bit) != 0;
    }
};

ShellReferenceScopes::ShellReferenceScopes(const syntax::ParsedFile& parsed)
    : state_(std::make_unique<State>(parsed)) {
    State& state = *state_;
    // The tables are indexed by 1-based line number, so slot 0 stays unused and there is room past
    // the last line.
    const std::size_t line_slots = parsed.physical_lines.size() + 2;
    state.recipe_rule.assign(line_slots, 0);
    state.scoped_assignment.assign(line_slots, 0);
    state.immediate_lines.assign(line_slots, false);
    state.recipe_lines.assign(line_slots, false);
    state.rule_answers.resize(parsed.rules.size());
    state.assignment_answers.resize(parsed.assignments.size());

    // For each start line, the index plus one of the last assignment starting there; a later one
    // on the same line replaces an earlier one.
    std::vector<std::uint32_t> last_assignment_at(line_slots, 0);
    for (std::size_t i = 0; i < parsed.assignments.size(); ++i) {
        const syntax::Assignment& assignment = parsed.assignments[i];
        const auto index = static_cast<std::uint32_t>(i + 1);
        if (assignment.line < line_slots) last_assignment_at[assignment.line] = index;
        const std::optional<std::size_t> slot = letter_slot(assignment.name);
        // A global assignment of any name stops here; only letter names reach the mask.
        if (!assignment.targets) {
            if (slot) state.global |= letter_bit(*slot);
            continue;
        }
        if (slot) {
            state.scoped |= letter_bit(*slot);
            if (assignment.export_) state.exported_scoped |= letter_bit(*slot);
            state.scoped_definitions[*slot].push_back(&assignment);
        }
        // Lines of an immediate target-specific assignment are marked even when its name is not a
        // letter, because is_known asks about the letter read on the line, not the one assigned.
        if (is_immediate(assignment.op)) mark_lines(state.scoped_assignment, assignment.line, assignment.end_line, index);
    }
    for (std::size_t i = 0; i < parsed.rules.size(); ++i) {
        for (const syntax::RecipeLine& recipe : parsed.rules[i].recipe) {
            // A later rule whose recipe covers the same lines overwrites an earlier one.
            mark_lines(state.recipe_rule, recipe.line, recipe.end_line, static_cast<std::uint32_t>(i + 1));
        }
    }
    for (const syntax::LogicalLine& line : parsed.lines) {
        if (line.kind.kind == syntax::LineKind::Recipe) {
            mark_lines(state.recipe_lines, line.start_line(), line.end_line, true);
        }
        const std::uint32_t assignment = line.start_line() < line_slots ? last_assignment_at[line.start_line()] : 0;
        // A line that starts an assignment counts as immediate only for a global assignment with
        // an immediate operator. Target-specific immediate ones are answered through
        // scoped_assignment, and recursive ones fall through to the deferred case.
        const bool chosen = assignment != 0 ? !parsed.assignments[assignment - 1].targets &&
                                                  is_immediate(parsed.assignments[assignment - 1].op)
                                            : is_immediate_statement(line.kind.kind);
        if (chosen) mark_lines(state.immediate_lines, line.start_line(), line.end_line, true);
    }
}

ShellReferenceScopes::~ShellReferenceScopes() = default;

// Lines past the table answer false rather than indexing out of range.
bool ShellReferenceScopes::is_recipe_line(std::size_t line) const {
    return line < state_->recipe_lines.size() && state_->recipe_lines[line];
}

bool ShellReferenceScopes::has_recipe_targets(std::size_t line) const {
    return line < state_->recipe_rule.size() && state_->recipe_rule[line] != 0;
}

bool ShellReferenceScopes::is_known(char letter, std::size_t line, bool in_recipe) {
    State& state = *state_;
    const std::optional<std::size_t> slot = letter_slot(std::string_view(&letter, 1));
    // A character outside A-Z, a-z and '_', or a line beyond the table, is never known.
    if (!slot || line >= state.recipe_rule.size()) return false;
    const LetterMask bit = letter_bit(*slot);
    if ((state.global & bit) != 0) return true;
    // An exported target-specific definition reaches every recipe. Without any target-specific
    // definition of the letter nothing can; otherwise the rule's cached answer decides. For
    // example, with only "foo: X = 1", X in foo's recipe is known through names_any.
    if (in_recipe && state.recipe_rule[line] != 0) {
        if ((state.exported_scoped & bit) != 0) return true;
        if ((state.scoped & bit) == 0) return false;
        const std::size_t rule = state.recipe_rule[line] - 1;
        return State::remembered(state.rule_answers[rule], bit,
                                 [&] { return state.known_in_recipe(*slot, state.parsed.rules[rule].targets); });
    }
    // For an immediate assignment with targets, only definitions naming those targets count.
    if (const std::uint32_t assignment = state.scoped_assignment[line]; assignment != 0) {
        if ((state.scoped & bit) == 0) return false;
        return State::remembered(state.assignment_answers[assignment - 1], bit, [&] {
            return state.known_in_scoped_assignment(*slot, *state.parsed.assignments[assignment - 1].targets);
        });
    }
    // Any other immediate line reads the value at once, and a letter that is not global is then
    // undefined. Deferred lines accept any target-specific definition.
    if (state.immediate_lines[line]) return false;
    return (state.scoped & bit) != 0;
}

}  // namespace oxle::rules
