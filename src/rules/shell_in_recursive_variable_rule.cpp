#include "rules/shell_in_recursive_variable_rule.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "base/string_hash.h"
#include "base/white_space.h"
#include "rules/rule_support.h"
#include "rules/word_set_search.h"
#include "syntax/parsed_file.h"
#include "syntax/reference_scan.h"

namespace oxle::rules {

namespace {

using syntax::AssignOp;
using syntax::Assignment;
using syntax::StaticBranch;

constexpr std::size_t kNoAssignment = std::numeric_limits<std::size_t>::max();

// The next word of `text` at or after `at`, split at White_Space; empty at the end.
std::string_view next_word(std::string_view text, std::size_t& at) {
    while (at < text.size()) {
        const std::size_t blank = white_space_length_at(text, at);
        if (blank == 0) break;
        at += blank;
    }
    const std::size_t start = at;
    at = find_white_space(text, at);
    return text.substr(start, at - start);
}

std::optional<UndefineDirective> undefine_directive(const syntax::LogicalLine& line) {
    std::string_view text = line.text;
    if (auto comment = syntax::find_top_level_char(text, '#')) text = text.substr(0, *comment);
    std::size_t at = 0;
    std::string_view word = next_word(text, at);
    const bool override_ = word == "override";
    if (override_) word = next_word(text, at);
    if (word != "undefine") return std::nullopt;
    const std::string_view name = next_word(text, at);
    if (name.empty()) return std::nullopt;  // Make refuses an undefine without a name
    UndefineDirective directive{std::nullopt, line.start_line(), line.branch, override_};
    if (name.find('$') == std::string_view::npos) directive.name = std::string(name);
    return directive;
}

// What an assignment leaves a variable with, as far as the rule follows it.
struct Flavour {
    bool simple = false;
    bool override_ = false;
    bool definite = false;  // set on a line the parser judges Active
};

// The flavour of every variable (global, or of one target) as the assignments met so far left
// it. An undefine of a computed name concerns every global variable: instead of visiting them
// all, it is kept as the time of the latest such undefine of each effect, and a variable written
// before that time learns of it when it is next looked up.
class FlavourTable {
public:
    const Flavour* global(std::string_view name) {
        auto entry = globals_.find(name);
        if (entry == globals_.end()) return nullptr;
        if (!catch_up(entry->second)) {
            globals_.erase(entry);
            return nullptr;
        }
        return &entry->second.flavour;
    }

    const Flavour* targeted(const std::string& key) {
        auto entry = targeted_.find(key);
        return entry == targeted_.end() ? nullptr : &entry->second.flavour;
    }

    void set_global(std::string_view name, Flavour flavour) { globals_[std::string(name)] = {flavour, ++clock_}; }
    void set_targeted(const std::string& key, Flavour flavour) { targeted_[key] = {flavour, ++clock_}; }

    void undefine(const UndefineDirective& directive) {
        const std::uint64_t now = ++clock_;
        const bool removes = directive.branch == StaticBranch::Active;
        if (!directive.name) {
            Times& times = removes ? removals_ : doubts_;
            times.plain = now;
            if (directive.override_) times.overridden = now;
            return;
        }
        auto entry = globals_.find(*directive.name);
        if (entry == globals_.end() || !catch_up(entry->second)) {
            if (entry != globals_.end()) globals_.erase(entry);
            return;
        }
        if (entry->second.flavour.override_ && !directive.override_) return;
        if (removes) {
            globals_.erase(entry);
        } else {
            entry->second.flavour.definite = false;
        }
    }

private:
    struct Stamped {
        Flavour flavour;
        std::uint64_t written = 0;
    };
    // The latest undefine of a computed name that concerns plain and override variables.
    struct Times {
        std::uint64_t plain = 0;
        std::uint64_t overridden = 0;

        bool after(const Stamped& entry) const {
            return (entry.flavour.override_ ? overridden : plain) > entry.written;
        }
    };

    // Applies the undefines of computed names made since the entry was written; false when one
    // removed it.
    bool catch_up(Stamped& entry) const {
        if (removals_.after(entry)) return false;
        if (doubts_.after(entry)) entry.flavour.definite = false;
        return true;
    }

    std::unordered_map<std::string, Stamped, StringHash, std::equal_to<>> globals_;
    std::unordered_map<std::string, Stamped> targeted_;
    Times removals_;  // from Active lines
    Times doubts_;    // from lines of Unknown activity: the variable may or may not be gone
    std::uint64_t clock_ = 0;
};

// The key of a target's own variable: the length keeps target and name apart.
std::string targeted_key(std::string_view target, std::string_view name) {
    return fmt::format("{}:{}{}", target.size(), target, name);
}

// Follows the flavours through one assignment; true when the assignment leaves some variable
// recursive in a way that reads its value again ("=", "?=", or "+=" on a recursive variable).
bool assigns_recursively(FlavourTable& table, const Assignment& assignment) {
    bool recursive = false;
    auto visit = [&](const Flavour* current, const Flavour* fallback, auto&& store) {
        if (!assignment.override && current && current->override_ && current->definite) return;
        bool simple = false;
        switch (assignment.op) {
            case AssignOp::Conditional: {
                const Flavour* seen = current ? current : fallback;
                if (seen && seen->definite) return;
                break;
            }
            case AssignOp::Simple:
            case AssignOp::PosixSimple:
                simple = true;
                break;
            case AssignOp::Append:
                simple = current && current->simple;
                break;
            case AssignOp::Recursive:
            case AssignOp::Immediate:
            case AssignOp::Shell:
                break;
        }
        store(Flavour{simple, assignment.override, assignment.branch == StaticBranch::Active});
        const AssignOp op = assignment.op;
        if (op == AssignOp::Recursive || op == AssignOp::Conditional || (op == AssignOp::Append && !simple)) {
            recursive = true;
        }
    };
    if (!assignment.targets) {
        visit(table.global(assignment.name), nullptr,
              [&](Flavour flavour) { table.set_global(assignment.name, flavour); });
        return recursive;
    }
    for (const std::string& target : *assignment.targets) {
        const std::string key = targeted_key(target, assignment.name);
        const Flavour* current = table.targeted(key);
        visit(current, current ? nullptr : table.global(assignment.name),
              [&](Flavour flavour) { table.set_targeted(key, flavour); });
    }
    return recursive;
}

// The byte ranges Make never expands, sorted and merged so that one forward cursor tests them.
std::vector<std::pair<std::size_t, std::size_t>> merged_unexpanded_ranges(std::string_view value) {
    auto ranges = syntax::unexpanded_ranges(value);
    std::ranges::sort(ranges);
    std::vector<std::pair<std::size_t, std::size_t>> merged;
    for (const auto& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, range.second);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

// Whether Make can expand a $(shell ...) or ${shell ...} call in the value.
bool calls_shell(std::string_view value) {
    const auto skipped = merged_unexpanded_ranges(value);
    std::size_t range = 0;
    for (std::size_t dollar = value.find('$'); dollar != std::string_view::npos; dollar = value.find('$', dollar + 2)) {
        while (range < skipped.size() && skipped[range].second <= dollar) ++range;
        if (range < skipped.size() && skipped[range].first <= dollar) continue;
        if (dollar + 1 >= value.size()) break;
        const char next = value[dollar + 1];
        if ((next == '(' || next == '{') && syntax::function_name_at(value, dollar + 2) == "shell") return true;
    }
    return false;
}

// A numbered argument of $(call ...) or an automatic variable.
constexpr bool is_argument_or_automatic(char c) {
    return (c >= '0' && c <= '9') || std::string_view("%*+<?@^|").find(c) != std::string_view::npos;
}

// Whether the value reads $1, $(2), $@, $(@D) and the like, so that it is written to be read
// where Make sets them. References are visited in text order, inside brackets too; an
// unterminated one ends the visit.
bool reads_arguments_or_automatics(std::string_view value) {
    syntax::ReferenceTermination termination(value);
    for (std::size_t dollar = value.find('$'); dollar != std::string_view::npos; dollar = value.find('$', dollar + 2)) {
        if (dollar + 1 >= value.size()) break;
        const char opener = value[dollar + 1];
        if (opener != '(' && opener != '{') {
            if (is_argument_or_automatic(opener)) return true;
            continue;
        }
        if (!termination.is_terminated(dollar)) return false;
        // A name of one or two characters: the closer comes right after it, with no bracket of
        // the reference's own kind in between to nest.
        const char closer = syntax::closer_for(opener);
        const std::size_t name = dollar + 2;
        if (name >= value.size() || !is_argument_or_automatic(value[name])) continue;
        if (name + 1 < value.size() && value[name + 1] == closer) return true;
        if (name + 2 < value.size() && value[name + 2] == closer && value[name + 1] != opener) return true;
    }
    return false;
}

// An assignment that reports unless a later simple assignment replaces its variable first.
struct Candidate {
    std::size_t assignment = 0;
    std::size_t replacement = kNoAssignment;  // the assignment that may replace it
    bool reports = false;  // no replacement, or something may read the variable before it
};

// For each assignment, the next assignment of the same name in the file.
std::vector<std::size_t> next_of_same_name(const std::vector<Assignment>& assignments) {
    std::vector<std::size_t> next(assignments.size(), kNoAssignment);
    std::unordered_map<std::string_view, std::size_t> later;
    for (std::size_t i = assignments.size(); i-- > 0;) {
        auto [entry, added] = later.try_emplace(assignments[i].name, i);
        if (!added) {
            next[i] = entry->second;
            entry->second = i;
        }
    }
    return next;
}

// Whether `later` would replace `earlier`'s variable with a simple value wherever Make reads it.
bool replaces(const Assignment& earlier, const Assignment& later) {
    if (earlier.targets.has_value() != later.targets.has_value()) return false;
    if (earlier.targets && *earlier.targets != *later.targets) return false;
    if (later.branch != StaticBranch::Active) return false;
    if (earlier.override && !later.override) return false;
    return later.op == AssignOp::Simple || later.op == AssignOp::PosixSimple || later.op == AssignOp::Immediate ||
           later.op == AssignOp::Shell;
}

// Marks the candidates whose variable something may read before its replacement: a logical line
// between the two that is an include or mentions the name anywhere in its text. One scan of the
// lines finds every candidate name at once; each name's candidates have disjoint line ranges in
// file order, so one cursor per name follows them.
void mark_reads_before_replacement(const syntax::ParsedFile& parsed, std::vector<Candidate>& candidates) {
    const auto& assignments = parsed.assignments;
    std::vector<std::size_t> include_lines;
    for (const syntax::LogicalLine& line : parsed.lines) {
        if (line.kind.kind == syntax::LineKind::Include) include_lines.push_back(line.start_line());
    }
    std::unordered_map<std::string_view, std::size_t> numbers;
    std::vector<std::string_view> names;
    std::vector<std::vector<Candidate*>> by_name;
    std::size_t first_line = std::numeric_limits<std::size_t>::max();
    std::size_t last_line = 0;
    for (Candidate& candidate : candidates) {
        if (candidate.reports) continue;
        const Assignment& earlier = assignments[candidate.assignment];
        const Assignment& later = assignments[candidate.replacement];
        const auto include = std::ranges::upper_bound(include_lines, earlier.end_line);
        if (include != include_lines.end() && *include < later.line) {
            candidate.reports = true;
            continue;
        }
        auto [number, added] = numbers.try_emplace(earlier.name, names.size());
        if (added) {
            names.push_back(earlier.name);
            by_name.emplace_back();
        }
        by_name[number->second].push_back(&candidate);
        first_line = std::min<std::size_t>(first_line, earlier.end_line);
        last_line = std::max<std::size_t>(last_line, later.line);
    }
    if (names.empty()) return;
    const WordSetSearch search(names);
    std::vector<std::size_t> cursors(names.size(), 0);
    for (const syntax::LogicalLine& line : parsed.lines) {
        if (line.start_line() <= first_line) continue;
        if (line.start_line() >= last_line) break;
        search.scan(line.text, [&](std::size_t number, std::size_t) {
            const std::vector<Candidate*>& pending = by_name[number];
            std::size_t& at = cursors[number];
            while (at < pending.size() && assignments[pending[at]->replacement].line <= line.start_line()) ++at;
            if (at < pending.size() && assignments[pending[at]->assignment].end_line < line.start_line()) {
                pending[at]->reports = true;
                ++at;
            }
        });
    }
}

}  // namespace

std::vector<UndefineDirective> undefine_directives(const syntax::ParsedFile& parsed) {
    std::vector<UndefineDirective> directives;
    for (const syntax::LogicalLine& line : parsed.lines) {
        if (line.kind.kind != syntax::LineKind::Directive || line.branch == StaticBranch::Inactive) continue;
        if (auto directive = undefine_directive(line)) directives.push_back(std::move(*directive));
    }
    return directives;
}

std::vector<lint::Diagnostic> ShellInRecursiveVariableRule::check(const syntax::ParsedFile& parsed,
                                                                  std::string_view) const {
    const std::vector<Assignment>& assignments = parsed.assignments;
    const std::vector<UndefineDirective> undefines = undefine_directives(parsed);
    const std::vector<std::size_t> next = next_of_same_name(assignments);
    FlavourTable flavours;
    std::size_t applied = 0;
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < assignments.size(); ++i) {
        const Assignment& assignment = assignments[i];
        while (applied < undefines.size() && undefines[applied].line <= assignment.line) {
            flavours.undefine(undefines[applied++]);
        }
        if (assignment.branch == StaticBranch::Inactive || (assignment.targets && assignment.targets->empty())) continue;
        if (!assigns_recursively(flavours, assignment)) continue;
        if (!calls_shell(assignment.value) || reads_arguments_or_automatics(assignment.value)) continue;
        Candidate candidate{i};
        if (next[i] != kNoAssignment && replaces(assignment, assignments[next[i]])) {
            candidate.replacement = next[i];
        } else {
            candidate.reports = true;
        }
        candidates.push_back(candidate);
    }

    mark_reads_before_replacement(parsed, candidates);
    std::vector<lint::Diagnostic> findings;
    for (const Candidate& candidate : candidates) {
        if (!candidate.reports) continue;
        const Assignment& assignment = assignments[candidate.assignment];
        findings.push_back(finding_at(code(),
                                      fmt::format("'{}' runs its $(shell ...) again every time it is read",
                                                  assignment.name),
                                      assignment.line, assignment.column, lint::Severity::Warning));
    }
    return findings;
}

}  // namespace oxle::rules
