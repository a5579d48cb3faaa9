#include "rules/undefined_variable_rule.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "project/expander.h"
#include "project/project.h"
#include "rules/definition_location.h"
#include "rules/rule_support.h"

namespace oxle::rules {

namespace {

using NameSet = std::unordered_set<std::string_view>;

// The names that some assignment on a line the evaluation found True defines, gathered once so
// that each reference costs one look-up however many definitions its name has.
NameSet names_defined_on_true_lines(const project::ProjectIndex& index) {
    NameSet defined;
    for (const auto& [name, variable] : index.variables) {
        for (const project::ProjectDefinition& definition : variable.definitions) {
            const project::TriState* state = index.line_activity.find({definition.file, definition.line});
            if (state && *state == project::TriState::True) {
                defined.insert(name);
                break;
            }
        }
    }
    return defined;
}

// Recipes and define bodies take their variables from the caller or the command line.
bool is_checked_reference(const project::ProjectReference& reference) {
    return reference.kind == syntax::ReferenceKind::Plain &&
           reference.context != syntax::ReferenceContext::Recipe &&
           reference.context != syntax::ReferenceContext::Define;
}

// The inline recipes (after ";" on a rule line) of each project file. The file index files their
// references under the rule line, but they are recipe text like any other; each file's list is
// made on the first question about it.
class InlineRecipes {
public:
    explicit InlineRecipes(const project::Project& project) : project_(project), by_file_(project.files.size()) {}

    bool contains(const project::ProjectReference& reference) {
        const std::vector<Span>& spans = of_file(reference.file);
        const Place place{reference.line, reference.column};
        auto after = std::ranges::upper_bound(spans, place, {}, &Span::start);
        return after != spans.begin() && reference.line <= std::prev(after)->end_line;
    }

private:
    using Place = std::pair<std::size_t, std::size_t>;  // line, column
    struct Span {
        Place start;  // the command's first character
        std::size_t end_line = 0;
    };

    const std::vector<Span>& of_file(std::size_t file) {
        std::optional<std::vector<Span>>& spans = by_file_[file];
        if (!spans) {
            spans.emplace();
            for (const syntax::RuleDecl& rule : project_.files[file].parsed.rules) {
                if (!rule.recipe.empty() && rule.recipe.front().inline_) {
                    const syntax::RecipeLine& recipe = rule.recipe.front();
                    spans->push_back({{recipe.line, recipe.column}, recipe.end_line});
                }
            }
        }
        return *spans;
    }

    const project::Project& project_;
    std::vector<std::optional<std::vector<Span>>> by_file_;
};

// A read that a definite, defining assignment made later in the evaluation.
struct EarlyRead {
    const project::AssignmentRead* read = nullptr;
    project::FileLine definition;
};

// The first logged assignment of a name at or after a position that both defines the variable
// and stands on a definite line. Each name's answers are prepared in one backward pass over its
// log positions on first use, so a read costs one binary search however many assignments of
// the name leave it empty or are uncertain.
class DefiniteDefinitionSearch {
public:
    explicit DefiniteDefinitionSearch(const project::EvalScope& scope) : scope_(scope) {}

    std::optional<project::FileLine> at_or_after(std::string_view name, std::size_t position) {
        const std::span<const std::uint32_t> positions = project::definitions_of(scope_, name);
        if (positions.empty()) return std::nullopt;
        const std::vector<std::size_t>& next = next_definite(name, positions);
        const std::size_t from = static_cast<std::size_t>(std::ranges::lower_bound(positions, position) - positions.begin());
        const std::size_t found = next[from];
        if (found == positions.size()) return std::nullopt;
        const project::DefinitionRecord& record = scope_.definitions[positions[found]];
        return project::FileLine{record.file, record.line};
    }

private:
    // For each place in `positions` (and one past the end), the first place at or after it whose
    // log entry qualifies; positions.size() for none.
    const std::vector<std::size_t>& next_definite(std::string_view name, std::span<const std::uint32_t> positions) {
        auto [entry, inserted] = next_by_name_.try_emplace(name);
        if (!inserted) return entry->second;
        std::vector<std::size_t>& next = entry->second;
        next.resize(positions.size() + 1);
        next[positions.size()] = positions.size();
        for (std::size_t i = positions.size(); i-- > 0;) {
            const project::DefinitionRecord& record = scope_.definitions[positions[i]];
            next[i] = record.defines && record.definite ? i : next[i + 1];
        }
        return next;
    }

    const project::EvalScope& scope_;
    std::unordered_map<std::string_view, std::vector<std::size_t>> next_by_name_;
};

// The last physical line of the assignment starting at each (file, line): the largest end line
// when several definitions start there.
std::map<project::FileLine, std::size_t> assignment_end_lines(const project::ProjectIndex& index) {
    std::map<project::FileLine, std::size_t> ends;
    for (const auto& [name, variable] : index.variables) {
        for (const project::ProjectDefinition& definition : variable.definitions) {
            std::size_t& end = ends[{definition.file, definition.line}];
            end = std::max(end, definition.end_line);
        }
    }
    return ends;
}

// The references of some names, each name's sorted by (file, line, column), so that the first
// reference to a name within a range of lines of one file is one binary search away.
class ReferencePlaces {
public:
    using Place = std::tuple<std::size_t, std::size_t, std::size_t>;  // file, line, column

    ReferencePlaces(const project::ProjectIndex& index, const NameSet& names) {
        for (const project::ProjectReference& reference : index.references) {
            if (names.contains(reference.name)) {
                places_[reference.name].emplace_back(reference.file, reference.line, reference.column);
            }
        }
        for (auto& [name, places] : places_) std::ranges::sort(places);
    }

    // The first reference to `name` in `file` on the lines first..last, in (line, column) order.
    std::optional<Place> first(std::string_view name, std::size_t file, std::size_t first, std::size_t last) const {
        const auto entry = places_.find(name);
        if (entry == places_.end()) return std::nullopt;
        const std::vector<Place>& places = entry->second;
        const auto found = std::ranges::lower_bound(places, Place{file, first, 0});
        if (found == places.end() || std::get<0>(*found) != file || std::get<1>(*found) > last) return std::nullopt;
        return *found;
    }

private:
    std::unordered_map<std::string_view, std::vector<Place>> places_;
};

// One run of MK208 over a project.
class UndefinedVariableCheck {
public:
    UndefinedVariableCheck(const project::Project& project, const lint::UndefinedVariableState& state,
                           std::string_view code)
        : project_(project), index_(project::project_index(project)), state_(state), code_(code) {}

    std::vector<lint::Diagnostic> run() && {
        report_undefined_references();
        report_early_reads();
        return std::move(findings_);
    }

private:
    void report_undefined_references() {
        const NameSet defined = names_defined_on_true_lines(index_);
        InlineRecipes inline_recipes(project_);
        for (const project::ProjectReference& reference : index_.references) {
            if (!is_checked_reference(reference)) continue;
            const project::TriState* state = index_.line_activity.find({reference.file, reference.line});
            if (!state || *state != project::TriState::True) continue;
            if (defined.contains(reference.name) || is_declared(reference.name)) continue;
            if (project::is_special_variable(reference.name)) continue;
            if (reference.context == syntax::ReferenceContext::Rule && inline_recipes.contains(reference)) continue;
            report(reference.file, reference.line, reference.column,
                   fmt::format("Variable '{}' is referenced but not defined", reference.name));
        }
    }

    bool is_declared(const std::string& name) const {
        return state_.predefined_variables.contains(name) || state_.external_variables.contains(name);
    }

    void report_early_reads() {
        const std::vector<EarlyRead> reads = early_reads();
        if (reads.empty()) return;
        NameSet names;
        for (const EarlyRead& early : reads) names.insert(early.read->name);
        const ReferencePlaces places(index_, names);
        const std::map<project::FileLine, std::size_t> ends = assignment_end_lines(index_);
        for (const EarlyRead& early : reads) {
            const project::AssignmentRead& read = *early.read;
            const auto end = ends.find({read.file, read.line});
            const std::size_t last = end == ends.end() ? read.line : end->second;
            auto place = places.first(read.name, read.file, read.line, last);
            const std::size_t line = place ? std::get<1>(*place) : read.line;
            const std::size_t column = place ? std::get<2>(*place) : 1;
            report(read.file, line, column,
                   fmt::format("Variable '{}' is read before {} defines it", read.name,
                               format_definition_location(project_, read.file, early.definition)));
        }
    }

    std::vector<EarlyRead> early_reads() const {
        std::vector<EarlyRead> reads;
        const project::EvalScope& scope = project_.scope;
        if (scope.definitions.empty()) return reads;
        DefiniteDefinitionSearch search(scope);
        for (const project::AssignmentRead& read : scope.assignment_reads) {
            if (auto definition = search.at_or_after(read.name, read.position)) reads.push_back({&read, *definition});
        }
        return reads;
    }

    void report(std::size_t file, std::size_t line, std::size_t column, std::string message) {
        lint::Diagnostic finding = finding_at(code_, std::move(message), line, column, lint::Severity::Warning);
        finding.path = project_.files[file].path;
        findings_.push_back(std::move(finding));
    }

    const project::Project& project_;
    const project::ProjectIndex& index_;
    const lint::UndefinedVariableState& state_;
    std::string_view code_;
    std::vector<lint::Diagnostic> findings_;
};

}  // namespace

std::vector<lint::Diagnostic> UndefinedVariableRule::check_project(const project::Project& project) const {
    return UndefinedVariableCheck(project, state_, code()).run();
}

}  // namespace oxle::rules
