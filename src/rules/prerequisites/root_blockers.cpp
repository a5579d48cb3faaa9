/*
 * Decides which reasons keep the prerequisite analysis from judging a root, and counts each reason
 * word found. find_root_blockers first marks active plain-file rule lines whose prerequisites did
 * not expand cleanly as excluded. It then runs a relevance pass that finds assignments no
 * graph-shaping line reads, and finally counts project-level, per-target and per-line blockers.
 * The excluded set lets the relevance pass ignore rule references on those lines and keeps the
 * line tests from counting them as unresolved rules. The excused assignments are spared the
 * unknown-activity and unresolved-assignment counts.
 */
#include "rules/prerequisites/root_blockers.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <variant>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "base/paths.h"
#include "base/white_space.h"
#include "project/project.h"
#include "project/word_functions.h"
#include "syntax/reference_scan.h"

namespace oxle::rules::prerequisites {

namespace {

using project::FileLine;
using project::TriState;
using syntax::LineKind;

bool is_ascii_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_valid_suffix(std::string_view text) {
    // A suffix is a dot followed by at least one ASCII word character or hyphen, so ".c" and
    // ".tar-gz" qualify but "." and ".c++" do not.
    if (text.size() < 2 || text.front() != '.') return false;
    return std::ranges::all_of(text.substr(1), [](char c) { return is_ascii_word_char(c) || c == '-'; });
}

const TriState* activity_at(const project::EvalScope& scope, FileLine at) {
    return scope.line_activity.find(at);
}

const std::vector<project::RuleWords>* rule_words_at(const project::EvalScope& scope, FileLine at) {
    auto found = scope.rule_words.find(at);
    return found == scope.rule_words.end() ? nullptr : &found->second;
}

bool holds_dollar(const std::vector<std::string>& words) {
    return std::ranges::any_of(words, [](const std::string& word) { return word.find('$') != std::string::npos; });
}

// --- Excluded rule lines ----------------------------------------------------------------------

// Every target is a plain file word that does not name a special target.
bool names_plain_file_targets(const syntax::RuleDecl& rule) {
    // Static pattern rules and rules without targets never qualify; a leading "./" is dropped
    // before the dot test, so "./.hidden" still looks special.
    if (rule.static_pattern || rule.targets.empty()) return false;
    return std::ranges::all_of(rule.targets, [](const std::string& target) {
        return is_literal_prerequisite(target) && !strip_dot_slash(target).starts_with('.');
    });
}

void find_excluded_rule_lines(const project::Project& project, ExcludedRuleLines& excluded) {
    const project::EvalScope& scope = project.scope;
    for (const project::ProjectFile& file : project.files) {
        for (const syntax::RuleDecl& rule : file.parsed.rules) {
            const FileLine at{file.index, rule.line};
            const TriState* activity = activity_at(scope, at);
            // Only lines known to be active can be excluded; others are left to the line tests.
            if (activity == nullptr || *activity != TriState::True) continue;
            if (!names_plain_file_targets(rule)) continue;
            const auto* words = rule_words_at(scope, at);
            // A line with no recorded expansion, or with any visit still holding '$' among its
            // ordinary or order-only prerequisites, is excluded; its targets are not checked here.
            const bool expanded = words != nullptr && !words->empty() &&
                                  std::ranges::none_of(*words, [](const project::RuleWords& visit) {
                                      return holds_dollar(visit.prerequisites) || holds_dollar(visit.order_only);
                                  });
            if (!expanded) excluded.insert(at);
        }
    }
}

// --- Relevance analysis -----------------------------------------------------------------------

constexpr std::array<std::string_view, 8> kAlwaysRelevant = {
    "VPATH", "GPATH", "SHELL", "MFLAGS", "MAKEFILES", "MAKEFLAGS", "GNUMAKEFLAGS", "MAKEOVERRIDES"};

bool always_relevant(std::string_view name, const project::ProjectVariable& variable) {
    // Names that are empty or hold anything but ASCII letters, digits and '_' stay relevant, as do
    // Make's special variables and any variable with a target-specific definition.
    if (name.empty() || !std::ranges::all_of(name, is_ascii_word_char)) return true;
    if (std::ranges::find(kAlwaysRelevant, name) != kAlwaysRelevant.end()) return true;
    return std::ranges::any_of(variable.definitions,
                               [](const project::ProjectDefinition& definition) { return definition.targets.has_value(); });
}

// The first lines of the assignments to variables that no graph-shaping line reads, directly
// or through the values of other variables; empty when the steps run out or a computed name
// makes the reads unknowable.
class RelevanceAnalysis {
public:
    RelevanceAnalysis(const project::ProjectIndex& index, const ExcludedRuleLines& excluded)
        : index_(index), excluded_(excluded) {}

    std::set<FileLine> excused_lines() {
        // Any pass that runs out of kRelevanceSteps or meets a computed reference gives an empty
        // set, so no assignment is excused.
        if (!add_definitions() || !add_references() || !close_over_edges()) return {};
        std::set<FileLine> excused;
        for (const auto& [name, variable] : index_.variables) {
            // Every definition of an unreached variable is excused, recorded by its first line.
            if (relevant_.contains(name)) continue;
            for (const project::ProjectDefinition& definition : variable.definitions) {
                excused.insert(FileLine{definition.file, definition.line});
            }
        }
        return excused;
    }

private:
    bool spend() {
        if (budget_ == 0) return false;
        --budget_;
        return true;
    }

    bool add_definitions() {
        for (const auto& [name, variable] : index_.variables) {
            if (always_relevant(name, variable)) relevant_.insert(name);
            for (const project::ProjectDefinition& definition : variable.definitions) {
                // Each physical line of a multi-line definition maps to the variable it defines,
                // one step per line, so a reference on any of those lines can be tied back to it.
                for (std::size_t line = definition.line; line <= definition.end_line; ++line) {
                    if (!spend()) return false;
                    line_names_[FileLine{definition.file, line}].push_back(name);
                }
            }
        }
        return true;
    }

    bool add_references() {
        using syntax::ReferenceContext;
        using syntax::ReferenceKind;
        for (const project::ProjectReference& reference : index_.references) {
            if (!spend()) return false;
            const FileLine at{reference.file, reference.line};
            // Recipe references do not shape the graph, and references on excluded rule lines
            // belong to prerequisites that are not judged anyway.
            if (reference.context == ReferenceContext::Recipe) continue;
            if (reference.context == ReferenceContext::Rule && excluded_.contains(at)) continue;
            if (reference.kind == ReferenceKind::Automatic || reference.kind == ReferenceKind::FunctionCall) continue;
            // A computed variable name could read any variable, so relevance cannot be bounded and
            // the whole pass gives up.
            if (reference.kind == ReferenceKind::Computed) return false;
            if (reference.context != ReferenceContext::Assignment) {
                relevant_.insert(reference.name);
                continue;
            }
            auto names = line_names_.find(at);
            // A reference inside the definition of exactly one variable becomes an edge from that
            // variable; when the line maps to none or several, the referenced variable is made
            // relevant outright.
            if (names != line_names_.end() && names->second.size() == 1) {
                name_edges_[names->second.front()].insert(reference.name);
            } else {
                relevant_.insert(reference.name);
            }
        }
        return true;
    }

    bool close_over_edges() {
        // Depth-first closure: starting from every relevant name, each edge target reached for the
        // first time is pushed; each edge examined costs one step.
        std::vector<std::string_view> stack(relevant_.begin(), relevant_.end());
        while (!stack.empty()) {
            const std::string_view name = stack.back();
            stack.pop_back();
            auto edges = name_edges_.find(name);
            if (edges == name_edges_.end()) continue;
            for (std::string_view next : edges->second) {
                if (!spend()) return false;
                if (relevant_.insert(next).second) stack.push_back(next);
            }
        }
        return true;
    }

    const project::ProjectIndex& index_;
    const ExcludedRuleLines& excluded_;
    std::size_t budget_ = kRelevanceSteps;
    // Views into strings held by the index, so the index must outlive this object.
    std::set<std::string_view> relevant_;
    std::map<FileLine, std::vector<std::string_view>> line_names_;
    std::map<std::string_view, std::set<std::string_view>> name_edges_;
};

// --- The tests --------------------------------------------------------------------------------

class BlockerCounter {
public:
    void count(std::string_view word) {
        // try_emplace starts a new word at zero, so each call adds exactly one.
        auto [entry, added] = counts_.try_emplace(std::string(word), 0);
        ++entry->second;
    }
    RootBlockerCounts take() { return std::move(counts_); }

private:
    RootBlockerCounts counts_;
};

bool is_root_makefile_name(std::string_view path) {
    const std::optional<std::string_view> name = file_name(path);
    return name && (*name == "GNUmakefile" || *name == "makefile" || *name == "Makefile");
}

bool include_is_resolved(const project::IncludeRecord& record) {
    using Status = project::IncludeStatus;
    return std::holds_alternative<Status::Loaded>(record.status.state) ||
           std::holds_alternative<Status::Skipped>(record.status.state);
}

void count_project_level(const project::Project& project, const project::ProjectIndex& index,
                         BlockerCounter& counter) {
    if (!is_root_makefile_name(project.files[project.entry].path)) counter.count(blocker::kFragmentRoot);
    if (index.has_structural_issues) counter.count(blocker::kStructuralIssues);
    for (const project::IncludeRecord& record : project.includes) {
        // Each include that was neither loaded nor skipped counts once, so several failed includes
        // raise the count.
        if (!include_is_resolved(record)) counter.count(blocker::kUnresolvedInclude);
    }
    if (auto suffixes = index.targets.find(".SUFFIXES"); suffixes != index.targets.end()) {
        const auto& prerequisites = suffixes->second.prerequisites;
        // Any invalid prerequisite of .SUFFIXES counts a single suffix-rule blocker, however many
        // such prerequisites there are.
        if (std::ranges::any_of(prerequisites, [](const project::ProjectPrerequisite& prerequisite) {
                return !is_valid_suffix(prerequisite.name);
            })) {
            counter.count(blocker::kSuffixRule);
        }
    }
}

// A name such as ".c.o" that Make could read as a suffix rule, and is not a plain one.
bool is_irregular_suffix_rule(std::string_view name, const project::ProjectTarget& target) {
    const std::string_view stripped = strip_dot_slash(name);
    // Example: ".c.o" splits at the second dot into source ".c" and product ".o"; names with '%'
    // or '/', or without a second dot, are never read as suffix rules.
    if (stripped.size() < 2 || stripped.front() != '.' || stripped.find_first_of("%/") != std::string_view::npos) {
        return false;
    }
    const std::size_t second = stripped.find('.', 1);
    if (second == std::string_view::npos) return false;
    const std::string source = std::string(".").append(stripped.substr(1, second - 1));
    const std::string product = std::string(".").append(stripped.substr(second + 1));
    // A split giving an invalid suffix, such as ".c.o.d" whose product is ".o.d", is irregular; so
    // is a valid pair whose target has prerequisites or a double-colon, grouped or static-pattern
    // declaration.
    if (!is_valid_suffix(source) || !is_valid_suffix(product)) return true;
    if (!target.prerequisites.empty()) return true;
    return std::ranges::any_of(target.declarations, [](const project::ProjectDeclaration& declaration) {
        return declaration.double_colon || declaration.grouped || declaration.static_pattern.has_value();
    });
}

bool is_literal_with_stem(std::string_view word) {
    std::string filled;
    filled.reserve(word.size() + 8);
    for (char c : word) {
        if (c == '%') {
            // Each '%' becomes a plain word, so is_literal_prerequisite, which rejects '%', judges
            // only the rest; "%.o" becomes "stem.o".
            filled += "stem";
        } else {
            filled += c;
        }
    }
    return is_literal_prerequisite(filled);
}

bool words_fill_with_stem(const std::vector<std::string>& words) {
    return std::ranges::all_of(words, [](const std::string& word) {
        return std::ranges::count(word, '%') <= 1 && is_literal_with_stem(word);
    });
}

bool logical_line_has_backslash(const syntax::ParsedFile& parsed, std::size_t line) {
    auto found = std::ranges::lower_bound(parsed.lines, line, {}, &syntax::LogicalLine::start_line);
    // Relies on parsed.lines being ordered by start line; a line that does not start a logical
    // line finds no match and counts as free of backslashes.
    return found != parsed.lines.end() && found->start_line() == line && found->text.find('\\') != std::string::npos;
}

bool static_pattern_is_resolved(const project::Project& project, const project::ProjectDeclaration& declaration) {
    if (logical_line_has_backslash(project.files[declaration.file].parsed, declaration.line)) return false;
    const auto* words = rule_words_at(project.scope, FileLine{declaration.file, declaration.line});
    // Only a rule line expanded exactly once, with one '%' in its static pattern, every target a
    // literal word the pattern matches and every prerequisite word holding at most one '%', counts
    // as resolved.
    if (words == nullptr || words->size() != 1) return false;
    const project::RuleWords& visit = words->front();
    if (!visit.static_pattern || std::ranges::count(*visit.static_pattern, '%') != 1) return false;
    const std::string_view pattern = *visit.static_pattern;
    if (!is_literal_with_stem(pattern)) return false;
    if (visit.targets.empty()) return false;
    for (const std::string& target : visit.targets) {
        if (!is_literal_prerequisite(target) || !project::pattern_stem(pattern, target)) return false;
    }
    return words_fill_with_stem(visit.prerequisites) && words_fill_with_stem(visit.order_only);
}

using DeclarationSite = std::tuple<std::size_t, std::size_t, std::size_t>;  // file, line, column

void count_targets(const project::Project& project, const project::ProjectIndex& index, BlockerCounter& counter) {
    std::map<DeclarationSite, bool> resolved_sites;
    for (const auto& [name, target] : index.targets) {
        if (name == ".DEFAULT") counter.count(blocker::kDefaultRecipe);
        if (name == ".SECONDEXPANSION") counter.count(blocker::kSecondaryExpansion);
        if (is_irregular_suffix_rule(name, target)) counter.count(blocker::kSuffixRule);
        for (const project::ProjectDeclaration& declaration : target.declarations) {
            if (!declaration.static_pattern) continue;
            const DeclarationSite site{declaration.file, declaration.line, declaration.column};
            // Several targets of one static pattern statement share its site, so each site is
            // checked once and the memo reused.
            auto [memo, added] = resolved_sites.try_emplace(site, false);
            if (added) memo->second = static_pattern_is_resolved(project, declaration);
            if (!memo->second) {
                counter.count(blocker::kStaticPatternRule);
                // A target adds at most one static-pattern blocker, however many of its
                // declarations are unresolved.
                break;
            }
        }
    }
}

bool is_tab_comment(const syntax::LogicalLine& line) {
    return line.kind.kind == LineKind::Comment && line.text.starts_with('\t');
}

// The part of a line that Make reads as code: a comment cut off, except where the whole line
// is recipe text (a recipe after ';' keeps its '#').
std::string_view code_text(const syntax::LogicalLine& line) {
    const std::string_view text = trim_start(line.text);
    const LineKind kind = line.kind.kind;
    // Tab-led comments, recipe lines and define bodies are taken whole, '#' included.
    if (is_tab_comment(line) || kind == LineKind::Recipe || kind == LineKind::DefineBody) return text;
    const std::optional<std::size_t> hash = syntax::find_top_level_char(text, '#');
    if (kind == LineKind::Rule) {
        const std::optional<std::size_t> semicolon = syntax::find_top_level_char(text, ';');
        // On a rule line a ';' before any '#' starts a recipe, so the rest of the line is kept
        // with its '#'.
        if (semicolon && (!hash || *semicolon < *hash)) return text;
    }
    return hash ? text.substr(0, *hash) : text;
}

bool ends_function_name(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == ')' || c == '}';
}

bool calls_function(std::string_view code, std::string_view function) {
    for (std::string_view opener : {std::string_view("$("), std::string_view("${")}) {
        const std::string needle = std::string(opener).append(function);
        for (std::size_t at = code.find(needle); at != std::string_view::npos; at = code.find(needle, at + 1)) {
            const std::size_t after = at + needle.size();
            // A call counts only when the name is followed by white space, ')' or '}', so "$(files
            // x)" is no file call and "$(file" at the very end of the code is not counted.
            if (after < code.size() && ends_function_name(code[after])) return true;
        }
    }
    return false;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kFunctionBlockers = {{
    {"eval", blocker::kEvalFunction},
    {"shell", blocker::kShellFunction},
    {"file", blocker::kFileFunction},
    {"guile", blocker::kGuileFunction},
}};

bool rule_line_is_resolved(const project::EvalScope& scope, FileLine at) {
    const auto* words = rule_words_at(scope, at);
    // Unlike the exclusion test, a '$' left in the targets also makes the line unresolved.
    return words != nullptr && !words->empty() && std::ranges::none_of(*words, [](const project::RuleWords& visit) {
        return holds_dollar(visit.targets) || holds_dollar(visit.prerequisites) || holds_dollar(visit.order_only);
    });
}

struct LineTests {
    const project::Project& project;
    const ExcludedRuleLines& excluded;
    const std::set<FileLine>& excused;
    BlockerCounter& counter;
    // A single budget is shared by every assignment expanded in this run.
    project::SharedWorkBudget expansion_budget{kAssignmentExpansionWork};

    void run() {
        for (const project::ProjectFile& file : project.files) {
            for (const syntax::LogicalLine& line : file.parsed.lines) {
                examine(FileLine{file.index, line.start_line()}, line);
            }
        }
    }

    void examine(FileLine at, const syntax::LogicalLine& line) {
        const LineKind kind = line.kind.kind;
        // Blank lines and ordinary comments are skipped; a comment line whose text begins with a
        // tab is examined, and its whole text is treated as code.
        if (kind == LineKind::Blank || (kind == LineKind::Comment && !is_tab_comment(line))) return;
        const TriState* activity = activity_at(project.scope, at);
        if (activity != nullptr && *activity == TriState::False) return;
        // A line with no activity record counts as unknown; conditional lines and excused
        // assignments are spared this count, but every line that gets here is still scanned for
        // function calls.
        if (activity == nullptr || *activity == TriState::Unknown) {
            const bool excused_assignment = kind == LineKind::Assignment && excused.contains(at);
            if (kind != LineKind::Conditional && !excused_assignment) counter.count(blocker::kUnknownActivity);
        }
        const std::string_view code = code_text(line);
        if (kind == LineKind::Unrecognized) counter.count(blocker::kOpaqueSyntax);
        for (const auto& [function, word] : kFunctionBlockers) {
            if (calls_function(code, function)) counter.count(word);
        }
        if (kind == LineKind::Assignment) examine_assignment(at, code);
        if (kind == LineKind::Rule && !rule_line_is_resolved(project.scope, at) && !excluded.contains(at)) {
            counter.count(blocker::kUnresolvedRule);
        }
    }

    void examine_assignment(FileLine at, std::string_view code) {
        if (code.find("!=") != std::string_view::npos) counter.count(blocker::kShellAssignment);
        // Assignments without '$' need no expansion, and excused ones are never expanded.
        if (code.find('$') == std::string_view::npos || excused.contains(at)) return;
        project::ExpansionScope scope = project.scope.expansion_scope();
        scope.shared_budget = &expansion_budget;
        // The expansion runs in the project's scope with the shared budget attached; a result with
        // no value counts as unresolved.
        if (!project::expand(scope, code).value) counter.count(blocker::kUnresolvedAssignment);
    }
};

}  // namespace

bool is_literal_prerequisite(std::string_view word) {
    // Empty words, .WAIT and words led by '-' or '~' are not literal; nor is any word holding a
    // Make metacharacter, a colon or white space.
    if (word.empty() || word == ".WAIT" || word.front() == '-' || word.front() == '~') return false;
    for (std::size_t at = 0; at < word.size(); ++at) {
        if (std::string_view("$%*?[]()\\|:").find(word[at]) != std::string_view::npos) return false;
        if (white_space_length_at(word, at) > 0) return false;
    }
    return true;
}

RootBlockerCounts find_root_blockers(const project::Project& project, ExcludedRuleLines& excluded_rule_lines) {
    const project::ProjectIndex& index = project::project_index(project);
    // Exclusion must run first: the relevance pass and the line tests both read the set it fills,
    // and the caller gets that set back as well.
    find_excluded_rule_lines(project, excluded_rule_lines);
    const std::set<FileLine> excused = RelevanceAnalysis(index, excluded_rule_lines).excused_lines();
    BlockerCounter counter;
    count_project_level(project, index, counter);
    count_targets(project, index, counter);
    LineTests{project, excluded_rule_lines, excused, counter}.run();
    return counter.take();
}

}  // namespace oxle::rules::prerequisites
