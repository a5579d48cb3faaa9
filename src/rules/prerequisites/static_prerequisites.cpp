/*
 * Reports the prerequisites of a Makefile project's targets that may not exist on disk and that no
 * visible rule can build, as MK216 warnings. analyze_static_prerequisites first takes the
 * root-wide blockers and excluded rule lines from find_root_blockers, then adds its own blockers
 * for vpath directives and VPATH. It gathers the declared target names into an InputSearchState
 * and passes each target–prerequisite edge through EdgeClassifier, whose ordered checks pick one
 * outcome word. Only kMissing becomes a finding. When a coverage record is given, it also keeps
 * every edge's word, the root blockers and the excluded lines.
 */
#include "rules/prerequisites/static_prerequisites.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "base/paths.h"
#include "base/utf8.h"
#include "base/white_space.h"
#include "project/project.h"
#include "project/word_functions.h"
#include "rules/prerequisites/input_search.h"
#include "rules/prerequisites/pattern_producers.h"

namespace oxle::rules::prerequisites {

namespace {

using project::FileLine;
using project::TriState;

// One selective search path of a vpath directive.
struct VpathEntry {
    std::string pattern;
    std::vector<std::string> directories;
};

bool holds_any(std::string_view text, std::string_view characters) {
    return text.find_first_of(characters) != std::string_view::npos;
}

// split_vpath cuts at every ':', so a ':' followed by '/' would be cut apart. Text with ":/", ';'
// or '\' is refused rather than split.
bool is_unsupported_directory_text(std::string_view text) {
    return holds_any(text, ";\\") || text.find(":/") != std::string_view::npos;
}

// insert_or_assign sets the count to 1 whatever it was, so a word recorded here reads 1 however
// often it was met.
void count_once(RootBlockerCounts& blockers, std::string_view word) { blockers.insert_or_assign(std::string(word), 1); }

// The selective search paths in force after the last directive, the way Make keeps them.
std::vector<VpathEntry> selective_search_paths(const project::Project& project, RootBlockerCounts& blockers) {
    std::vector<VpathEntry> entries;
    bool unresolved = false;
    for (const std::optional<std::string>& directive : project.scope.vpath_texts) {
        if (!directive) {
            unresolved = true;
            continue;
        }
        const std::string_view text = trim(*directive);
        // A bare directive drops every entry. Any earlier unresolved directive can then no longer
        // matter, so the flag is reset too.
        if (text.empty()) {
            entries.clear();
            unresolved = false;
            continue;
        }
        const std::size_t split = find_white_space(text);
        const std::string_view pattern = text.substr(0, split);
        const std::string_view directories = trim(text.substr(split));
        if (holds_any(pattern, "$\\") || std::ranges::count(pattern, '%') > 1 ||
            is_unsupported_directory_text(directories)) {
            unresolved = true;
            continue;
        }
        if (directories.empty()) {
            std::erase_if(entries, [&](const VpathEntry& entry) { return entry.pattern == pattern; });
            continue;
        }
        entries.push_back(VpathEntry{std::string(pattern), split_vpath(directories, project)});
    }
    if (unresolved) count_once(blockers, blocker::kUnresolvedSelectiveVpath);
    return entries;
}

// The root directory always comes first. VPATH's directories follow only when it expands to text
// that split_vpath accepts. When it fails to expand, that counts as a blocker only if VPATH is an
// indexed variable. On either blocker the path holds just the root.
std::vector<std::string> general_search_path(const project::Project& project, const project::ProjectIndex& index,
                                             RootBlockerCounts& blockers) {
    std::vector<std::string> search_path{join_path(project.root, ".")};
    const project::Expansion vpath = project::expand(project.scope, "$(VPATH)");
    if (!vpath.value) {
        if (index.variables.contains("VPATH")) count_once(blockers, blocker::kUnresolvedVpath);
    } else if (is_unsupported_directory_text(*vpath.value)) {
        count_once(blockers, blocker::kUnsupportedVpath);
    } else {
        std::ranges::move(split_vpath(*vpath.value, project), std::back_inserter(search_path));
    }
    return search_path;
}

// Duplicate declared names collapse in the set. Each name that has both a leaf and a parent
// directory is also filed under that directory through insert_folded_name.
InputSearchState input_search_state(const project::Project& project, const ExcludedRuleLines& excluded,
                                    const FileSystemView& file_system) {
    std::vector<std::string> names = declared_target_names(project, excluded);
    std::set<std::string, std::less<>> declared(std::make_move_iterator(names.begin()),
                                                std::make_move_iterator(names.end()));
    std::map<std::string, FoldedNames, PathLess> folded;
    for (const std::string& name : declared) {
        const std::optional<std::string_view> leaf = file_name(name);
        const std::optional<std::string> directory = parent_path(name);
        if (leaf && directory) insert_folded_name(folded[*directory], *leaf);
    }
    return InputSearchState(std::move(declared), std::move(folded), file_system);
}

using FindingKey = std::tuple<std::size_t, std::size_t, std::size_t, std::string>;  // file, line, column, name

// Classifies the edges of one analysis.
class EdgeClassifier {
public:
    EdgeClassifier(const project::Project& project, const project::ProjectIndex& index,
                   const RootBlockerCounts& blockers, const ExcludedRuleLines& excluded, InputSearchState& state,
                   std::vector<std::string> search_path, std::vector<VpathEntry> vpaths)
        : project_(project),
          index_(index),
          blockers_(blockers),
          excluded_(excluded),
          state_(state),
          search_path_(std::move(search_path)),
          vpaths_(std::move(vpaths)) {
        // all_directories_ is the general search path followed by every selective vpath's
        // directories. The built-in and pattern-producer searches use this list.
        all_directories_ = search_path_;
        for (const VpathEntry& entry : vpaths_) {
            all_directories_.insert(all_directories_.end(), entry.directories.begin(), entry.directories.end());
        }
        // Computed once, so the costly pattern-producer search is skipped for every edge when no
        // target name holds '%'.
        has_pattern_target_ = std::ranges::any_of(
            index_.targets, [](const auto& entry) { return entry.first.find('%') != std::string::npos; });
    }

    std::string_view classify(const project::ProjectTarget& target, const project::ProjectPrerequisite& prerequisite,
                              const std::string& name, const std::optional<std::string>& static_pattern_target) {
        if (target.special) return outcome::kSpecialTarget;
        if (target.name.find('%') != std::string::npos) return outcome::kPatternDeclaration;
        // Any root blocker at all, including one added by the vpath steps, sends every remaining
        // edge here. As a result a blocked root never yields a finding.
        if (!blockers_.empty()) return outcome::kRootExcluded;
        const FileLine at{prerequisite.file, prerequisite.line};
        if (excluded_.contains(at)) return outcome::kUnresolvedPrerequisites;
        // A line absent from the activity map counts the same as one known to be inactive or
        // unknown.
        const TriState* activity = index_.line_activity.find(at);
        if (activity == nullptr || *activity != TriState::True) {
            return outcome::kInactiveOrUnknownEdge;
        }
        if (!is_literal_prerequisite(name)) return outcome::kUnsupportedName;
        if (state_.declared_names.contains(name)) return outcome::kDeclaredTarget;
        if (may_be_on_disk(name)) return outcome::kFileOrIoUncertainty;
        if (has_builtin_implicit_input(state_, name, all_directories_, static_pattern_target)) {
            return outcome::kPossibleBuiltinInput;
        }
        if (has_pattern_target_) {
            // Each edge starts with a fresh budget, so one costly search cannot starve later
            // edges.
            std::size_t budget = kProducerSearchSteps;
            if (find_pattern_producer(project_, name, all_directories_, true, budget, std::nullopt, state_)) {
                return outcome::kPossiblePatternProducer;
            }
        }
        FindingKey key{prerequisite.file, prerequisite.line, prerequisite.column, name};
        // insert reports false for a key already present. The second edge with the same key is
        // therefore tagged a duplicate instead of missing.
        if (!reported_.insert(std::move(key)).second) return outcome::kDuplicateFinding;
        return outcome::kMissing;
    }

private:
    // Probes the name under every general search directory. It then probes only under those vpath
    // entries whose pattern equals the name or matches it through pattern_stem. Example: entry
    // "%.h" matches "a.h" but not "a.c".
    bool may_be_on_disk(const std::string& name) {
        auto probe = [&](const std::string& directory) { return state_.probes.may_exist(join_path(directory, name)); };
        if (std::ranges::any_of(search_path_, probe)) return true;
        for (const VpathEntry& entry : vpaths_) {
            if (entry.pattern != name && !project::pattern_stem(entry.pattern, name)) continue;
            if (std::ranges::any_of(entry.directories, probe)) return true;
        }
        return false;
    }

    const project::Project& project_;
    const project::ProjectIndex& index_;
    const RootBlockerCounts& blockers_;
    const ExcludedRuleLines& excluded_;
    InputSearchState& state_;
    std::vector<std::string> search_path_;
    std::vector<VpathEntry> vpaths_;
    std::vector<std::string> all_directories_;
    bool has_pattern_target_ = false;
    std::set<FindingKey> reported_;
};

struct EdgeName {
    std::string name;
    // Holds the target name without its leading "./".
    std::optional<std::string> static_pattern_target;  // set when a static pattern gave the stem
};

// The prerequisite's name as the edge classifies it: a static pattern's stem put in, then
// without its leading "./".
EdgeName edge_name(const project::ProjectTarget& target, const project::ProjectPrerequisite& prerequisite) {
    auto declaration = std::ranges::find_if(target.declarations, [&](const project::ProjectDeclaration& candidate) {
        return candidate.file == prerequisite.file && candidate.line == prerequisite.line &&
               candidate.column == prerequisite.column;
    });
    if (declaration != target.declarations.end() && declaration->static_pattern) {
        if (auto stem = project::pattern_stem(*declaration->static_pattern, target.name)) {
            const std::string substituted = project::pattern_substitute(prerequisite.name, *stem);
            return {std::string(strip_dot_slash(substituted)), std::string(strip_dot_slash(target.name))};
        }
    }
    return {std::string(strip_dot_slash(prerequisite.name)), std::nullopt};
}

// The warning points at the prerequisite's line and column in the file its index names.
lint::Diagnostic missing_finding(const project::Project& project, const project::ProjectTarget& target,
                                 const project::ProjectPrerequisite& prerequisite, std::string_view name) {
    lint::Diagnostic finding;
    finding.code = "MK216";
    finding.message = fmt::format("Prerequisite '{}' of target '{}' was not found and has no usable visible build rule",
                                  name, target.name);
    finding.line = prerequisite.line;
    finding.column = prerequisite.column;
    finding.path = project.files[prerequisite.file].path;
    finding.severity = lint::Severity::Warning;
    return finding;
}

void record_edge(PrerequisiteCoverage& coverage, const project::Project& project, const project::ProjectTarget& target,
                 const project::ProjectPrerequisite& prerequisite, std::string name, std::string_view word) {
    // try_emplace starts an outcome at 0 only the first time it appears, so the count then holds
    // the number of edges that got that word.
    auto [count, added] = coverage.outcomes.try_emplace(std::string(word), 0);
    ++count->second;
    coverage.edges.push_back(CoverageEdge{target.name, std::move(name), project.files[prerequisite.file].path,
                                          std::string(word), prerequisite.line, prerequisite.order_only});
}

// Replaces the root blockers rather than merging them. It clears and rebuilds local_exclusions, so
// every excluded rule line appears once, tagged as unresolved prerequisites.
void record_root(PrerequisiteCoverage& coverage, const project::Project& project, RootBlockerCounts blockers,
                 const ExcludedRuleLines& excluded) {
    coverage.root_blockers = std::move(blockers);
    coverage.local_exclusions.clear();
    for (const FileLine& at : excluded) {
        coverage.local_exclusions.push_back(
            LocalExclusion{project.files[at.file].path, std::string(outcome::kUnresolvedPrerequisites), at.line});
    }
}

}  // namespace

// Splits at runs of white space and at each ':', dropping empty pieces, and joins each piece to
// the project root. Example: "src:lib  inc" gives root/src, root/lib and root/inc, while "a::b"
// gives just a and b.
std::vector<std::string> split_vpath(std::string_view text, const project::Project& project) {
    std::vector<std::string> directories;
    std::size_t start = 0;
    auto take = [&](std::size_t end) {
        if (end > start) directories.push_back(join_path(project.root, text.substr(start, end - start)));
    };
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t space = white_space_length_at(text, at);
        if (space > 0 || text[at] == ':') {
            take(at);
            // A white-space run is skipped whole and a ':' one character at a time.
            at += std::max<std::size_t>(space, 1);
            start = at;
        } else {
            ++at;
        }
    }
    take(text.size());
    return directories;
}

// Targets on excluded rule lines are added to the indexed targets. A prerequisite naming one of
// them is then treated as declared rather than missing. The list may hold duplicates.
std::vector<std::string> declared_target_names(const project::Project& project,
                                               const ExcludedRuleLines& excluded_rule_lines) {
    std::vector<std::string> names;
    for (const auto& [name, target] : project::project_index(project).targets) {
        names.emplace_back(strip_dot_slash(name));
    }
    for (const project::ProjectFile& file : project.files) {
        for (const syntax::RuleDecl& rule : file.parsed.rules) {
            if (!excluded_rule_lines.contains(FileLine{file.index, rule.line})) continue;
            for (const std::string& target : rule.targets) names.emplace_back(strip_dot_slash(target));
        }
    }
    return names;
}

std::vector<lint::Diagnostic> analyze_static_prerequisites(const project::Project& project,
                                                           PrerequisiteCoverage* coverage,
                                                           const FileSystemView& file_system) {
    const project::ProjectIndex& index = project::project_index(project);
    ExcludedRuleLines excluded;
    // find_root_blockers must run first: the two vpath steps add their words to the same map, and
    // all three feed the early return below.
    RootBlockerCounts blockers = find_root_blockers(project, excluded);
    std::vector<VpathEntry> vpaths = selective_search_paths(project, blockers);
    std::vector<std::string> search_path = general_search_path(project, index, blockers);
    // With no coverage to fill, a blocked root could give no findings anyway, so the edge walk is
    // skipped.
    if (coverage == nullptr && !blockers.empty()) return {};

    InputSearchState state = input_search_state(project, excluded, file_system);
    EdgeClassifier classifier(project, index, blockers, excluded, state, std::move(search_path), std::move(vpaths));
    std::vector<lint::Diagnostic> findings;
    for (const auto& [target_name, target] : index.targets) {
        for (const project::ProjectPrerequisite& prerequisite : target.prerequisites) {
            EdgeName edge = edge_name(target, prerequisite);
            const std::string_view word = classifier.classify(target, prerequisite, edge.name, edge.static_pattern_target);
            if (word == outcome::kMissing) findings.push_back(missing_finding(project, target, prerequisite, edge.name));
            if (coverage != nullptr) record_edge(*coverage, project, target, prerequisite, std::move(edge.name), word);
        }
    }
    if (coverage != nullptr) record_root(*coverage, project, std::move(blockers), excluded);
    return findings;
}

// Keeps only the coverage and drops the returned findings.
PrerequisiteCoverage run_coverage_analysis(const project::Project& project) {
    PrerequisiteCoverage coverage;
    analyze_static_prerequisites(project, &coverage);
    return coverage;
}

}  // namespace oxle::rules::prerequisites
