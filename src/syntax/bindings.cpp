#include "syntax/bindings.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "base/white_space.h"
#include "syntax/classify.h"
#include "syntax/file_index.h"
#include "syntax/records.h"
#include "syntax/reference_scan.h"

namespace oxle::syntax {

namespace {

constexpr std::size_t kEveryLine = std::numeric_limits<std::size_t>::max();

bool names_no_single_target(std::string_view word) { return word.find_first_of("$%") != std::string_view::npos; }

bool any_names_no_single_target(std::span<const std::string> words) {
    return std::any_of(words.begin(), words.end(),
                       [](const std::string& word) { return names_no_single_target(word); });
}

// Turns 1-based (line, column) positions into byte offsets of the file text. Asked in ascending
// order, as the references of the file index come, it walks each line once instead of counting
// characters from the line start for every position; an earlier position restarts at its line.
class OffsetCursor {
public:
    explicit OffsetCursor(const ParsedFile& file) : file_(file) {}

    // None when the line or column does not exist or the position is the end of the text.
    std::optional<std::size_t> offset_of(std::size_t line, std::size_t column) {
        const std::string_view text = file_.text;
        if (line == 0 || column == 0 || line > file_.physical_lines.size()) return std::nullopt;
        if (line != line_ || column < column_) {
            line_ = line;
            column_ = 1;
            offset_ = file_.physical_lines[line - 1].start_offset;
        }
        while (column_ < column && offset_ < text.size()) {
            offset_ = std::min(text.size(), offset_ + utf8::sequence_length(static_cast<unsigned char>(text[offset_])));
            ++column_;
        }
        if (column_ < column || offset_ >= text.size()) return std::nullopt;
        return offset_;
    }

private:
    const ParsedFile& file_;
    std::size_t line_ = 0;
    std::size_t column_ = 0;
    std::size_t offset_ = 0;
};

// The index of the logical line that holds physical line `line`, if any.
std::optional<std::size_t> holding_line(const std::vector<LogicalLine>& lines, std::size_t line) {
    auto after = std::upper_bound(lines.begin(), lines.end(), line, [](std::size_t wanted, const LogicalLine& logical) {
        return wanted < logical.start_line();
    });
    if (after == lines.begin()) return std::nullopt;
    const LogicalLine& candidate = *(after - 1);
    if (candidate.end_line < line) return std::nullopt;
    return static_cast<std::size_t>(after - 1 - lines.begin());
}

// holding_line for queries in mostly ascending line order, as the references of the file index
// come: moves forward from the previous answer instead of searching the whole list again.
class HoldingLineCursor {
public:
    explicit HoldingLineCursor(const std::vector<LogicalLine>& lines) : lines_(lines) {}

    std::optional<std::size_t> find(std::size_t line) {
        if (line < last_query_) {
            after_ = static_cast<std::size_t>(
                std::upper_bound(lines_.begin(), lines_.end(), line,
                                 [](std::size_t wanted, const LogicalLine& logical) {
                                     return wanted < logical.start_line();
                                 }) -
                lines_.begin());
        } else {
            while (after_ < lines_.size() && lines_[after_].start_line() <= line) ++after_;
        }
        last_query_ = line;
        if (after_ == 0 || lines_[after_ - 1].end_line < line) return std::nullopt;
        return after_ - 1;
    }

private:
    const std::vector<LogicalLine>& lines_;
    std::size_t after_ = 0;  // the lines before it start at or before the last query
    std::size_t last_query_ = 0;
};

bool holding_line_is_live(const ParsedFile& file, std::size_t line) {
    std::optional<std::size_t> holder = holding_line(file.lines, line);
    return holder && file.lines[*holder].branch != StaticBranch::Inactive;
}

// Records (rules, assignments) that come in ascending order of their first line: finds the first
// one in list order that starts before a line and ends at or after it. The running maximum of
// the end lines makes "the first that ends late enough" a halving search.
class CoveringRecords {
public:
    // Records must be added in list order.
    void add(std::size_t index, std::size_t line, std::size_t end_line) {
        indices_.push_back(index);
        lines_.push_back(line);
        max_end_lines_.push_back(max_end_lines_.empty() ? end_line : std::max(max_end_lines_.back(), end_line));
    }

    // The first record with a start line below `line` (or at it, with `start_may_equal`) and an
    // end line at or after it.
    std::optional<std::size_t> covering(std::size_t line, bool start_may_equal) const {
        auto started_end = start_may_equal ? std::upper_bound(lines_.begin(), lines_.end(), line)
                                           : std::lower_bound(lines_.begin(), lines_.end(), line);
        auto reaching = std::lower_bound(max_end_lines_.begin(), max_end_lines_.end(), line);
        const auto started = static_cast<std::size_t>(started_end - lines_.begin());
        const auto first = static_cast<std::size_t>(reaching - max_end_lines_.begin());
        if (first >= started) return std::nullopt;
        return indices_[first];
    }

private:
    std::vector<std::size_t> indices_;
    std::vector<std::size_t> lines_;
    std::vector<std::size_t> max_end_lines_;
};

// The first record (in list order) on each line among those `keep` accepts.
template <class Record, class Keep>
std::unordered_map<std::size_t, std::size_t> first_on_each_line(const std::vector<Record>& records, Keep keep) {
    std::unordered_map<std::size_t, std::size_t> first;
    first.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (keep(records[i])) first.try_emplace(records[i].line, i);
    }
    return first;
}

std::optional<std::size_t> find_on_line(const std::unordered_map<std::size_t, std::size_t>& first, std::size_t line) {
    auto found = first.find(line);
    if (found == first.end()) return std::nullopt;
    return found->second;
}

UseSite site_for_value(bool recursive, std::size_t assignment, std::size_t line) {
    if (recursive) return DeferredInto{assignment};
    return ExpansionSite::at_line(line);
}

// Answers is_value_expanded for many assignments and sites of one file. The definitions that
// reach a site are computed once per variable and site from that variable's own assignments,
// and the targets a target-specific value reaches through prerequisites once per assignment.
class ExpansionJudge {
public:
    explicit ExpansionJudge(const ParsedFile& file) : file_(file) {
        for (std::size_t i = 0; i < file.assignments.size(); ++i) {
            const Assignment& assignment = file.assignments[i];
            NameAssignments& of_name = by_name_[assignment.name];
            (assignment.targets ? of_name.targeted : of_name.plain).push_back(i);
        }
    }

    bool is_value_expanded(std::size_t index, ExpansionSite site) {
        const Assignment& assignment = file_.assignments[index];
        const NameAssignments& of_name = by_name_.at(assignment.name);
        if (!assignment.targets) return definitions_at(of_name, assignment.name, site).contains(index);
        if (site.kind == ExpansionSite::Kind::AtLine) return false;
        const std::size_t rule = site.value;
        const Definitions& in_force = definitions_at(of_name, assignment.name, site);
        if (target_matches(file_, rule, *assignment.targets)) return in_force.contains(index);
        if (assignment.branch == StaticBranch::Inactive) return false;
        const bool literal =
            !any_names_no_single_target(*assignment.targets) && !any_names_no_single_target(file_.rules[rule].targets);
        if (literal && !reaches_rule(index, rule)) return false;
        return !shadowed_by_target_value(in_force);
    }

    // Whether the value is in force at some of `sites`. A plain value joins the definitions of
    // its name at the first line after its own and, once replaced, never returns, so among the
    // read sites only the first one after its line can hold it; and when no target-specific value
    // of the name exists, every recipe sees the same definitions.
    bool is_expanded_at_any(std::size_t index, const std::set<ExpansionSite>& sites) {
        const Assignment& assignment = file_.assignments[index];
        auto recipes = sites.lower_bound(ExpansionSite::in_recipe(0));
        if (!assignment.targets) {
            auto first_read = sites.upper_bound(ExpansionSite::at_line(assignment.line));
            if (first_read != recipes && is_value_expanded(index, *first_read)) return true;
            if (recipes != sites.end() && by_name_.at(assignment.name).targeted.empty()) {
                return is_value_expanded(index, *recipes);
            }
        }
        return std::any_of(recipes, sites.end(), [&](ExpansionSite site) { return is_value_expanded(index, site); });
    }

    // Whether the value is in force in the recipe of some rule of `rules`. Without target-specific
    // values of the name every recipe sees the same definitions, so one rule answers for all.
    bool is_expanded_in_some_recipe(std::size_t index, std::span<const std::size_t> rules) {
        if (rules.empty()) return false;
        if (answers_for_every_recipe(index)) return is_value_expanded(index, ExpansionSite::in_recipe(rules.front()));
        return std::any_of(rules.begin(), rules.end(),
                           [&](std::size_t rule) { return is_value_expanded(index, ExpansionSite::in_recipe(rule)); });
    }

    // The answer for a plain value of a name without target-specific values is the same in every
    // recipe.
    bool answers_for_every_recipe(std::size_t index) const {
        const Assignment& assignment = file_.assignments[index];
        return !assignment.targets && by_name_.at(assignment.name).targeted.empty();
    }

    Binding recipe_binding(std::string_view name, std::size_t rule) const {
        static const NameAssignments none;
        auto found = by_name_.find(name);
        return recipe_binding(found == by_name_.end() ? none : found->second, name, rule);
    }

private:
    // The binding of a name before some line folds a prefix of its plain assignments (they come
    // in line order); the last one computed is kept, so questions about ascending lines, as a
    // variable's sites come, fold each assignment once.
    struct FoldedPrefix {
        std::size_t folded = 0;  // how many of `plain` are folded into `binding`
        Binding binding;
        bool started = false;
    };

    struct NameAssignments {
        std::vector<std::size_t> plain;     // not target-specific, in list order
        std::vector<std::size_t> targeted;  // target-specific, in list order
        mutable FoldedPrefix last;
    };

    // A Binding's definitions as asked about: membership and which came first.
    struct Definitions {
        std::vector<std::size_t> sorted;
        std::optional<std::size_t> first;

        explicit Definitions(const Binding& binding) : sorted(binding.definitions) {
            if (!sorted.empty()) first = sorted.front();
            std::sort(sorted.begin(), sorted.end());
        }
        bool contains(std::size_t index) const { return std::binary_search(sorted.begin(), sorted.end(), index); }
    };

    struct SiteKey {
        const NameAssignments* of_name;
        ExpansionSite site;
        bool operator==(const SiteKey&) const = default;
    };
    struct SiteKeyHash {
        std::size_t operator()(const SiteKey& key) const {
            std::size_t hash = std::hash<const void*>{}(key.of_name);
            hash ^= std::hash<std::size_t>{}(key.site.value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
            return hash ^ static_cast<std::size_t>(key.site.kind);
        }
    };

    // reaching_definitions over the variable's own assignments rather than the whole list.
    Binding binding_before(const NameAssignments& of_name, std::string_view name, std::size_t line) const {
        const std::vector<std::size_t>& plain = of_name.plain;
        auto end = std::partition_point(plain.begin(), plain.end(),
                                        [&](std::size_t index) { return file_.assignments[index].line < line; });
        const auto wanted = static_cast<std::size_t>(end - plain.begin());
        FoldedPrefix& last = of_name.last;
        if (!last.started || last.folded > wanted) {
            last = FoldedPrefix{};
            last.binding.defined = is_builtin_variable(name);
            last.started = true;
        }
        for (; last.folded < wanted; ++last.folded) {
            add_reaching_definition(last.binding, file_.assignments, plain[last.folded]);
        }
        return last.binding;
    }

    Binding recipe_binding(const NameAssignments& of_name, std::string_view name, std::size_t rule) const {
        Binding binding = binding_before(of_name, name, kEveryLine);
        binding.has_override = false;
        for (std::size_t index : of_name.targeted) {
            if (target_matches(file_, rule, *file_.assignments[index].targets)) {
                add_reaching_definition(binding, file_.assignments, index);
            }
        }
        return binding;
    }

    const Definitions& definitions_at(const NameAssignments& of_name, std::string_view name, ExpansionSite site) {
        const SiteKey key{&of_name, site};
        if (auto cached = definitions_.find(key); cached != definitions_.end()) return *cached->second;
        const Definitions* answer = nullptr;
        if (site.kind == ExpansionSite::Kind::AtLine) {
            answer = &stored_.emplace_back(binding_before(of_name, name, site.value));
        } else if (no_target_value_matches(of_name, site.value)) {
            answer = &recipe_base(of_name, name);
        } else {
            answer = &stored_.emplace_back(recipe_binding(of_name, name, site.value));
        }
        definitions_.emplace(key, answer);
        return *answer;
    }

    bool no_target_value_matches(const NameAssignments& of_name, std::size_t rule) const {
        return std::none_of(of_name.targeted.begin(), of_name.targeted.end(), [&](std::size_t index) {
            return target_matches(file_, rule, *file_.assignments[index].targets);
        });
    }

    // What every recipe sees of a variable that no target-specific value of a rule changes.
    const Definitions& recipe_base(const NameAssignments& of_name, std::string_view name) {
        auto [base, added] = recipe_bases_.try_emplace(&of_name, nullptr);
        if (added) base->second = &stored_.emplace_back(binding_before(of_name, name, kEveryLine));
        return *base->second;
    }

    // The first definition in force is another target-specific value that replaces this one.
    bool shadowed_by_target_value(const Definitions& in_force) const {
        if (!in_force.first) return false;
        const Assignment& first = file_.assignments[*in_force.first];
        return first.targets && first.branch == StaticBranch::Active && first.op != AssignOp::Append;
    }

    // Whether a target of the rule is among the targets of the assignment or, transitively, their
    // prerequisites (a target-specific value is in force for those too).
    bool reaches_rule(std::size_t index, std::size_t rule) {
        const std::unordered_set<std::string_view>& reached = reached_targets(index);
        const std::vector<std::string>& targets = file_.rules[rule].targets;
        return std::any_of(targets.begin(), targets.end(),
                           [&](const std::string& target) { return reached.contains(target); });
    }

    const std::unordered_set<std::string_view>& reached_targets(std::size_t index) {
        auto [cached, added] = reached_.try_emplace(index);
        if (!added) return cached->second;
        std::unordered_set<std::string_view>& reached = cached->second;
        std::vector<std::string_view> pending(file_.assignments[index].targets->begin(),
                                              file_.assignments[index].targets->end());
        // Each name is expanded once, so a cycle among prerequisites ends the walk.
        while (!pending.empty()) {
            std::string_view name = pending.back();
            pending.pop_back();
            if (!reached.insert(name).second) continue;
            const TargetEntry* entry = target_entry(name);
            if (!entry) continue;
            for (const PrerequisiteRef& prerequisite : entry->prerequisites) pending.push_back(prerequisite.name);
        }
        return reached;
    }

    const TargetEntry* target_entry(std::string_view name) {
        if (!targets_built_) {
            for (const auto& [target, entry] : file_index(file_).targets) targets_.emplace(target, &entry);
            targets_built_ = true;
        }
        auto found = targets_.find(name);
        return found == targets_.end() ? nullptr : found->second;
    }

    const ParsedFile& file_;
    std::unordered_map<std::string_view, NameAssignments> by_name_;
    std::deque<Definitions> stored_;  // stable addresses for the caches below
    std::unordered_map<SiteKey, const Definitions*, SiteKeyHash> definitions_;
    std::unordered_map<const NameAssignments*, const Definitions*> recipe_bases_;
    std::unordered_map<std::size_t, std::unordered_set<std::string_view>> reached_;
    std::unordered_map<std::string_view, const TargetEntry*> targets_;
    bool targets_built_ = false;
};

// A reference to variable `name` inside the value of the recursively expanded assignment
// `assignment`: it is expanded wherever that value is.
struct DeferredUse {
    std::string_view name;
    std::size_t assignment = 0;
    auto operator<=>(const DeferredUse&) const = default;
};

bool insert_site(std::map<std::string, std::set<ExpansionSite>, std::less<>>& uses, std::string_view name,
                 ExpansionSite site) {
    auto entry = uses.find(name);
    if (entry == uses.end()) entry = uses.emplace(std::string(name), std::set<ExpansionSite>{}).first;
    return entry->second.insert(site).second;
}

// Byte ranges [start, end) of one line's text, sorted and merged, so that a position is looked up
// with one halving search.
class DeadRanges {
public:
    explicit DeadRanges(std::vector<std::pair<std::size_t, std::size_t>> ranges) {
        std::sort(ranges.begin(), ranges.end());
        for (const auto& [start, end] : ranges) {
            if (start >= end) continue;
            if (!merged_.empty() && start <= merged_.back().second) {
                merged_.back().second = std::max(merged_.back().second, end);
            } else {
                merged_.emplace_back(start, end);
            }
        }
    }

    bool contains(std::size_t offset) const {
        auto after = std::upper_bound(merged_.begin(), merged_.end(), offset,
                                      [](std::size_t wanted, const auto& range) { return wanted < range.first; });
        return after != merged_.begin() && offset < (after - 1)->second;
    }

private:
    std::vector<std::pair<std::size_t, std::size_t>> merged_;
};

// Where the parts of a rule line lie, as offsets into the line's raw text.
struct RuleLineShape {
    bool has_separator = false;
    std::optional<std::size_t> inline_recipe;  // the ";" that starts an inline recipe
    std::optional<std::size_t> target_value;   // start of a target-specific value (after its operator)
};

RuleLineShape rule_line_shape(std::string_view raw, std::size_t leading) {
    const RuleSeparator separator = find_rule_separator(raw.substr(leading));
    if (!separator.found()) return {};
    RuleLineShape shape;
    shape.has_separator = true;
    const std::size_t after_start = leading + separator.offset + separator.length;
    const std::string_view after = raw.substr(after_start);
    const InlineRecipe inline_recipe = find_inline_recipe(after);
    if (inline_recipe.found) shape.inline_recipe = after_start + inline_recipe.offset;
    std::string_view head = inline_recipe.found ? after.substr(0, inline_recipe.offset) : after;
    if (auto comment = find_top_level_char(head, '#')) head = head.substr(0, *comment);
    if (auto op = split_assignment(head)) {
        const RuleSeparator inner = find_rule_separator(head);
        if (!inner.found() || inner.offset >= op->offset) shape.target_value = after_start + op->offset + op->op.size();
    }
    return shape;
}

// What the references of one logical line need to know about it, worked out once per line on
// first need, since references of a line come one after another.
class HoldingLine {
public:
    HoldingLine(const ParsedFile& file, std::size_t index)
        : index_(index),
          line_(file.lines[index]),
          raw_(std::string_view(file.text).substr(line_.start.offset, line_.end.offset - line_.start.offset)),
          leading_(raw_.size() - trim_start(raw_).size()) {}

    std::size_t index() const { return index_; }
    const LogicalLine& line() const { return line_; }

    // Whether the offset lies in an argument Make never expands.
    bool is_dead(std::size_t offset) {
        if (!dead_) dead_.emplace(unexpanded_ranges(raw_));
        return dead_->contains(offset);
    }

    // Offset at which the assignment operator starts, if the line has one.
    std::optional<std::size_t> assignment_operator() {
        if (!operator_) {
            auto found = find_assignment_operator(raw_.substr(leading_));
            operator_.emplace(found ? std::optional<std::size_t>(leading_ + found->offset) : std::nullopt);
        }
        return *operator_;
    }

    const RuleLineShape& rule_shape() {
        if (!rule_shape_) rule_shape_ = rule_line_shape(raw_, leading_);
        return *rule_shape_;
    }

private:
    std::size_t index_;
    const LogicalLine& line_;
    std::string_view raw_;  // the file text of the line: continuations and terminator included
    std::size_t leading_;   // bytes of leading white space
    std::optional<DeadRanges> dead_;
    std::optional<std::optional<std::size_t>> operator_;
    std::optional<RuleLineShape> rule_shape_;
};

// Everything build_bindings reads besides the file index, prepared in one pass over the records.
class BindingsBuilder {
public:
    explicit BindingsBuilder(const ParsedFile& file)
        : file_(file),
          judge_(file),
          offsets_(file),
          first_rule_on_line_(first_on_each_line(file.rules, [](const RuleDecl&) { return true; })),
          first_plain_on_line_(first_on_each_line(file.assignments, [](const Assignment& a) { return !a.targets; })),
          first_targeted_on_line_(
              first_on_each_line(file.assignments, [](const Assignment& a) { return a.targets.has_value(); })) {
        RunningFlavors flavors;
        recursive_.reserve(file.assignments.size());
        for (std::size_t i = 0; i < file.assignments.size(); ++i) {
            const Assignment& assignment = file.assignments[i];
            recursive_.push_back(flavors.is_recursive(assignment));
            flavors.record(assignment);
            if (!assignment.targets) plain_blocks_.add(i, assignment.line, assignment.end_line);
        }
        for (std::size_t i = 0; i < file.rules.size(); ++i)
            rule_spans_.add(i, file.rules[i].line, file.rules[i].end_line);
    }

    Bindings build() {
        Bindings bindings{file_, {}, {}, {}};
        collect_reference_sites(bindings);
        add_export_sites(bindings);
        propagate(bindings);
        return bindings;
    }

private:
    void collect_reference_sites(Bindings& bindings) {
        std::optional<HoldingLine> holder;
        HoldingLineCursor holding(file_.lines);
        for (const VariableReference& reference : file_index(file_).references) {
            if (reference.kind != ReferenceKind::Plain) continue;
            std::optional<std::size_t> index = holding.find(reference.line);
            if (!index || file_.lines[*index].branch == StaticBranch::Inactive) continue;
            if (!holder || holder->index() != *index) holder.emplace(file_, *index);
            std::optional<UseSite> site = reference_site(reference, *holder);
            if (!site) continue;
            if (const auto* now = std::get_if<ExpansionSite>(&*site)) {
                insert_site(bindings.uses, reference.name, *now);
            } else {
                deferred_.push_back({reference.name, std::get<DeferredInto>(*site).assignment});
            }
        }
    }

    // Where one reference is expanded; none when it is passed over.
    std::optional<UseSite> reference_site(const VariableReference& reference, HoldingLine& holder) {
        const std::size_t start = holder.line().start.offset;
        std::optional<std::size_t> offset;
        if (auto absolute = offsets_.offset_of(reference.line, reference.column); absolute && *absolute >= start) {
            offset = *absolute - start;
        }
        if (offset && holder.is_dead(*offset)) return std::nullopt;
        switch (reference.context) {
            case ReferenceContext::Assignment:
                if (!offset) return std::nullopt;
                return assignment_line_site(holder, *offset);
            case ReferenceContext::Rule:
                if (!offset) return std::nullopt;
                return rule_line_site(holder, *offset);
            case ReferenceContext::Recipe: {
                std::optional<std::size_t> rule = rule_spans_.covering(reference.line, true);
                if (!rule) return std::nullopt;
                return ExpansionSite::in_recipe(*rule);
            }
            case ReferenceContext::Define: {
                std::optional<std::size_t> block = plain_blocks_.covering(reference.line, false);
                if (!block) return ExpansionSite::at_line(reference.line);
                return site_for_value(recursive_[*block], *block, reference.line);
            }
            default:  // include, conditional, directive and unrecognised lines
                return ExpansionSite::at_line(reference.line);
        }
    }

    UseSite assignment_line_site(HoldingLine& holder, std::size_t offset) {
        const std::size_t line = holder.line().start_line();
        std::optional<std::size_t> op = holder.assignment_operator();
        if (op && offset >= *op) {
            if (auto assignment = find_on_line(first_plain_on_line_, line)) {
                return site_for_value(recursive_[*assignment], *assignment, line);
            }
        }
        return ExpansionSite::at_line(line);
    }

    std::optional<UseSite> rule_line_site(HoldingLine& holder, std::size_t offset) {
        const std::size_t line = holder.line().start_line();
        const RuleLineShape& shape = holder.rule_shape();
        if (!shape.has_separator) return std::nullopt;
        if (shape.inline_recipe && *shape.inline_recipe < offset) {
            std::optional<std::size_t> rule = find_on_line(first_rule_on_line_, line);
            if (!rule) return std::nullopt;
            return ExpansionSite::in_recipe(*rule);
        }
        if (shape.target_value && offset >= *shape.target_value) {
            std::optional<std::size_t> assignment = find_on_line(first_targeted_on_line_, line);
            if (!assignment) return std::nullopt;
            return site_for_value(recursive_[*assignment], *assignment, line);
        }
        return ExpansionSite::at_line(line);
    }

    // An exported variable is expanded for the environment of every recipe.
    void add_export_sites(Bindings& bindings) const {
        std::vector<std::string_view> exported = exported_names();
        if (exported.empty()) return;
        bindings.recipe_rules = rules_with_recipes();
        if (bindings.recipe_rules.empty()) return;
        for (std::string_view name : exported) bindings.in_every_recipe.emplace(name);
    }

    struct ExportEvent {
        std::size_t line = 0;
        bool all = false;  // a bare "export" or "unexport"
        bool export_ = false;
        std::string_view name;
    };

    std::vector<ExportEvent> export_events() const {
        std::vector<ExportEvent> events;
        for (const LogicalLine& line : file_.lines) {
            if (line.kind.kind != LineKind::Directive || line.branch == StaticBranch::Inactive) continue;
            if (!is_export_directive(line.text)) continue;
            const std::string_view trimmed = trim_start(line.text);
            const bool export_ = trimmed.substr(0, find_white_space(trimmed)) == "export";
            DirectiveWordIterator words(line.text);
            std::optional<std::string_view> word = next_directive_word(words);
            if (!word) events.push_back({line.start_line(), true, export_, {}});
            for (; word; word = next_directive_word(words)) {
                if (word->find('$') == std::string_view::npos)
                    events.push_back({line.start_line(), false, export_, *word});
            }
        }
        for (const Assignment& assignment : file_.assignments) {
            if (assignment.targets || assignment.branch == StaticBranch::Inactive) continue;
            if (assignment.unexport) {
                events.push_back({assignment.line, false, false, assignment.name});
            } else if (assignment.export_) {
                events.push_back({assignment.line, false, true, assignment.name});
            }
        }
        std::stable_sort(events.begin(), events.end(),
                         [](const ExportEvent& a, const ExportEvent& b) { return a.line < b.line; });
        return events;
    }

    static bool is_environment_name(std::string_view name) {
        return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        });
    }

    std::vector<std::string_view> exported_names() const {
        bool export_all = false;
        std::unordered_map<std::string_view, bool> state;
        for (const ExportEvent& event : export_events()) {
            if (event.all) {
                export_all = event.export_;
            } else {
                state.insert_or_assign(event.name, event.export_);
            }
        }
        export_all = export_all || std::any_of(file_.rules.begin(), file_.rules.end(), [](const RuleDecl& rule) {
                         return std::find(rule.targets.begin(), rule.targets.end(), ".EXPORT_ALL_VARIABLES") !=
                                rule.targets.end();
                     });
        std::vector<std::string_view> exported;
        for (const auto& [name, exported_now] : state) {
            if (exported_now) exported.push_back(name);
        }
        if (export_all) {
            for (const Assignment& assignment : file_.assignments) {
                if (assignment.targets || assignment.branch == StaticBranch::Inactive) continue;
                if (!is_environment_name(assignment.name) || state.contains(assignment.name)) continue;
                exported.push_back(assignment.name);
            }
        }
        return exported;
    }

    std::vector<std::size_t> rules_with_recipes() const {
        std::vector<std::size_t> rules;
        for (std::size_t i = 0; i < file_.rules.size(); ++i) {
            const std::vector<RecipeLine>& recipe = file_.rules[i].recipe;
            if (std::any_of(recipe.begin(), recipe.end(), [&](const RecipeLine& line) {
                    return !trim(line.command).empty() && holding_line_is_live(file_, line.line);
                })) {
                rules.push_back(i);
            }
        }
        return rules;
    }

    // Hands the sites of every recursively expanded value on to the variables it names, until
    // nothing new arrives. Only sites new to a variable are handed on, so each (deferred use,
    // site) pair is judged once; "every recipe" travels as one pending entry, not one per rule.
    void propagate(Bindings& bindings) {
        std::sort(deferred_.begin(), deferred_.end());
        deferred_.erase(std::unique(deferred_.begin(), deferred_.end()), deferred_.end());
        std::unordered_map<std::string_view, std::vector<DeferredUse>> fed_by;  // by the value's variable
        for (const DeferredUse& use : deferred_) fed_by[file_.assignments[use.assignment].name].push_back(use);

        std::vector<bool> is_recipe_rule(file_.rules.size(), false);
        for (std::size_t rule : bindings.recipe_rules) is_recipe_rule[rule] = true;
        auto implied = [&](std::string_view name, ExpansionSite site) {
            return site.kind == ExpansionSite::Kind::InRecipe && is_recipe_rule[site.value] &&
                   bindings.in_every_recipe.contains(name);
        };

        struct Pending {
            std::string_view variable;
            std::optional<ExpansionSite> site;  // none: every recipe rule
        };
        std::vector<Pending> pending;
        for (const auto& [name, sites] : bindings.uses) {
            if (!fed_by.contains(name)) continue;
            for (ExpansionSite site : sites) pending.push_back({name, site});
        }
        for (const std::string& name : bindings.in_every_recipe) {
            if (fed_by.contains(name)) pending.push_back({name, std::nullopt});
        }
        auto hand_on = [&](std::string_view name, ExpansionSite site) {
            if (implied(name, site)) return;
            if (insert_site(bindings.uses, name, site) && fed_by.contains(name)) pending.push_back({name, site});
        };
        while (!pending.empty()) {
            const Pending next = pending.back();
            pending.pop_back();
            for (const DeferredUse& use : fed_by.find(next.variable)->second) {
                if (next.site) {
                    if (judge_.is_value_expanded(use.assignment, *next.site)) hand_on(use.name, *next.site);
                } else if (judge_.answers_for_every_recipe(use.assignment)) {
                    if (!judge_.is_value_expanded(use.assignment, ExpansionSite::in_recipe(bindings.recipe_rules[0]))) {
                        continue;
                    }
                    if (bindings.in_every_recipe.emplace(use.name).second && fed_by.contains(use.name)) {
                        pending.push_back({use.name, std::nullopt});
                    }
                } else {
                    for (std::size_t rule : bindings.recipe_rules) {
                        const ExpansionSite site = ExpansionSite::in_recipe(rule);
                        if (judge_.is_value_expanded(use.assignment, site)) hand_on(use.name, site);
                    }
                }
            }
        }
    }

    const ParsedFile& file_;
    ExpansionJudge judge_;
    OffsetCursor offsets_;
    std::vector<bool> recursive_;  // flavour of each assignment
    std::unordered_map<std::size_t, std::size_t> first_rule_on_line_;
    std::unordered_map<std::size_t, std::size_t> first_plain_on_line_;
    std::unordered_map<std::size_t, std::size_t> first_targeted_on_line_;
    CoveringRecords plain_blocks_;  // assignments without targets
    CoveringRecords rule_spans_;
    std::vector<DeferredUse> deferred_;
};

}  // namespace

bool target_matches(const ParsedFile& file, std::size_t rule, std::span<const std::string> words) {
    const std::vector<std::string>& targets = file.rules[rule].targets;
    if (targets.empty() || words.empty()) return false;
    return std::all_of(targets.begin(), targets.end(), [&](const std::string& target) {
        return !names_no_single_target(target) && std::find(words.begin(), words.end(), target) != words.end();
    });
}

Binding target_binding(const ParsedFile& file, std::size_t rule, std::string_view name) {
    return ExpansionJudge(file).recipe_binding(name, rule);
}

Bindings build_bindings(const ParsedFile& file) { return BindingsBuilder(file).build(); }

bool is_value_expanded(const ParsedFile& file, std::size_t assignment, ExpansionSite site) {
    return ExpansionJudge(file).is_value_expanded(assignment, site);
}

struct ValueExpansionJudge::Judge : ExpansionJudge {
    using ExpansionJudge::ExpansionJudge;
};

ValueExpansionJudge::ValueExpansionJudge(const ParsedFile& file) : judge_(std::make_unique<Judge>(file)) {}
ValueExpansionJudge::~ValueExpansionJudge() = default;

bool ValueExpansionJudge::is_value_expanded(std::size_t assignment, ExpansionSite site) {
    return judge_->is_value_expanded(assignment, site);
}

bool ValueExpansionJudge::is_expanded_at_any(std::size_t assignment, const std::set<ExpansionSite>& sites) {
    return judge_->is_expanded_at_any(assignment, sites);
}

bool ValueExpansionJudge::is_expanded_anywhere(std::size_t assignment, const Bindings& bindings) {
    const std::string& name = bindings.file.assignments[assignment].name;
    if (auto uses = bindings.uses.find(name); uses != bindings.uses.end()) {
        if (judge_->is_expanded_at_any(assignment, uses->second)) return true;
    }
    return bindings.in_every_recipe.contains(name) &&
           judge_->is_expanded_in_some_recipe(assignment, bindings.recipe_rules);
}

std::set<ExpansionSite> Bindings::sites_of(std::string_view name) const {
    std::set<ExpansionSite> sites;
    if (auto uses_of = uses.find(name); uses_of != uses.end()) sites = uses_of->second;
    if (in_every_recipe.contains(name)) {
        for (std::size_t rule : recipe_rules) sites.insert(ExpansionSite::in_recipe(rule));
    }
    return sites;
}

std::optional<std::size_t> reference_offset(const ParsedFile& file, std::size_t start_offset, std::size_t line,
                                            std::size_t column) {
    std::optional<std::size_t> offset = OffsetCursor(file).offset_of(line, column);
    if (!offset || *offset < start_offset) return std::nullopt;
    return *offset - start_offset;
}

UseSite target_assignment_site(const ParsedFile& file, std::size_t assignment, std::size_t line) {
    return site_for_value(is_recursive_flavor(file.assignments, file.assignments[assignment]), assignment, line);
}

}  // namespace oxle::syntax
