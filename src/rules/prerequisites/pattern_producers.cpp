#include "rules/prerequisites/pattern_producers.h"

#include <algorithm>
#include <array>

#include "base/paths.h"
#include "base/utf8.h"
#include "project/project.h"
#include "project/word_functions.h"
#include "rules/prerequisites/root_blockers.h"

namespace oxle::rules::prerequisites {

namespace {

template <class Record>
DeclarationSite site_of(const Record& record) {
    return {record.file, record.line, record.column};
}

bool is_valid_text(std::string_view text) { return !utf8::first_invalid_byte(text).has_value(); }

const InputSearchState::PatternTargets& pattern_targets(const project::ProjectIndex& index, InputSearchState& state) {
    if (!state.pattern_targets) {
        InputSearchState::PatternTargets patterns;
        for (const auto& [name, target] : index.targets) {
            if (name.find('%') == std::string::npos) continue;
            patterns.targets.push_back(&target);
            if (target.declarations.empty()) continue;
            ++patterns.declared;
            const DeclarationSite first = site_of(target.declarations.front());
            if (std::ranges::all_of(target.declarations, [&](const auto& other) { return site_of(other) == first; })) {
                ++patterns.declared_only_at[{first.file, first.line, first.column}];
            }
        }
        state.pattern_targets = std::move(patterns);
    }
    return *state.pattern_targets;
}

// How many pattern targets the search tries: the declared ones, less those only the excluded
// statement declares.
std::size_t tried_patterns(const InputSearchState::PatternTargets& patterns, const std::optional<DeclarationSite>& excluded) {
    if (!excluded) return patterns.declared;
    auto only = patterns.declared_only_at.find({excluded->file, excluded->line, excluded->column});
    return patterns.declared - (only == patterns.declared_only_at.end() ? 0 : only->second);
}

bool passed_over(const project::ProjectTarget& target, const std::optional<DeclarationSite>& excluded) {
    if (target.declarations.empty()) return true;
    return excluded && std::ranges::all_of(target.declarations, [&](const project::ProjectDeclaration& declaration) {
               return site_of(declaration) == *excluded;
           });
}

// The directory part of a path ("" for a bare name).
std::string_view directory_part(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view after_last_slash(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// What a pattern that does not match a subject may still make from it: the same file name or
// stem with a suffix the pattern's text before '%' leads to, and the source-control names
// Make's built-in rules check out. Computed once per subject, compared per pattern.
struct UnmatchedSubject {
    std::string subject;
    bool leaf_is_name = false;
    std::array<std::string, 2> dotted;        // Q/N. and Q/S.
    std::array<std::string, 4> control_forms;  // Q/s.N, Q/N,v, Q/RCS/N, Q/SCCS/s.N

    explicit UnmatchedSubject(std::string_view text) : subject(text) {
        const std::string_view directory = directory_part(subject);
        const std::optional<std::string_view> leaf = file_name(subject);
        leaf_is_name = leaf.has_value();
        if (!leaf) return;
        const std::string name(*leaf);
        dotted = {join_path(directory, name) + ".", join_path(directory, file_stem(name)) + "."};
        control_forms = {join_path(directory, "s." + name), join_path(directory, name + ",v"),
                         join_path(join_path(directory, "RCS"), name),
                         join_path(join_path(directory, "SCCS"), "s." + name)};
    }

    bool may_be_made_by(std::string_view pattern, std::string_view prefix) const {
        if (!leaf_is_name) return true;
        for (const std::string& candidate : dotted) {
            if (candidate.starts_with(prefix) || prefix.starts_with(candidate)) return true;
        }
        return std::ranges::any_of(control_forms,
                                   [&](const std::string& form) { return project::pattern_stem(pattern, form).has_value(); });
    }
};

// The name as seen from one search directory: its path below the project root, and the
// subjects a pattern with and without a '/' is matched against.
struct DirectoryView {
    bool outside = false;  // not below the project root, or not valid text
    std::string below_root;
    std::optional<UnmatchedSubject> whole;  // for patterns with '/'
    std::optional<UnmatchedSubject> leaf;   // for the others

    const UnmatchedSubject& subject_for(bool pattern_has_slash) const { return pattern_has_slash ? *whole : *leaf; }
};

DirectoryView view_from(std::string_view root, const std::string& directory, std::string_view name) {
    DirectoryView view;
    const std::string candidate = normalize_path_lexically(join_path(directory, name));
    const std::optional<std::string> rest = strip_path_prefix(candidate, root);
    if (!rest || is_absolute_path(*rest) || *rest == ".." || rest->starts_with("../") || !is_valid_text(*rest)) {
        view.outside = true;
        return view;
    }
    view.below_root = std::string(strip_dot_slash(*rest));
    view.whole.emplace(view.below_root);
    view.leaf.emplace(after_last_slash(view.below_root));
    return view;
}

// A pattern such as "%.o": one '%', then a single suffix of its own.
bool is_single_suffix_pattern(std::string_view pattern) {
    if (std::ranges::count(pattern, '%') != 1) return false;
    const std::string_view suffix = pattern.substr(pattern.find('%') + 1);
    return !suffix.empty() && suffix.front() == '.' && suffix.find_first_of("./", 1) == std::string_view::npos;
}

struct ProducerSearch {
    const project::Project& project;
    const std::vector<std::string>& directories;
    std::size_t& budget;
    InputSearchState& state;

    bool take_step() {
        if (budget == 0) return false;
        --budget;
        return true;
    }

    bool visible(const std::string& name) {
        if (!is_literal_prerequisite(name) || state.declared_names.contains(name)) return true;
        return std::ranges::any_of(directories,
                                   [&](const std::string& directory) { return state.probes.may_exist(join_path(directory, name)); });
    }

    bool prerequisite_is_satisfied(const std::string& name, const project::ProjectDeclaration& declaration) {
        if (visible(name)) return true;
        if (declaration.double_colon) return false;
        if (has_builtin_implicit_input(state, name, directories, std::nullopt)) return true;
        return find_pattern_producer(project, name, directories, false, budget, site_of(declaration), state);
    }

    // Whether the declaration makes the stem's product: all its prerequisites are there or can
    // be made. None when it cannot tell (the answer is then yes).
    std::optional<bool> declaration_makes(const project::ProjectTarget& target,
                                          const project::ProjectDeclaration& declaration, std::string_view stem,
                                          std::string_view directory) {
        if (!take_step()) return std::nullopt;
        if (!declaration.has_recipe || declaration.grouped) return std::nullopt;
        auto words = project.scope.rule_words.find(project::FileLine{declaration.file, declaration.line});
        if (words != project.scope.rule_words.end() &&
            std::ranges::any_of(words->second, [](const project::RuleWords& visit) { return visit.targets.size() != 1; })) {
            return std::nullopt;
        }
        if (target.prerequisites.empty()) return std::nullopt;
        for (const project::ProjectPrerequisite& prerequisite : target.prerequisites) {
            if (site_of(prerequisite) != site_of(declaration)) continue;
            if (!take_step()) continue;
            if (prerequisite.name.find('\\') != std::string::npos) continue;
            std::string wanted = project::pattern_substitute(prerequisite.name, stem);
            if (prerequisite.name.find('%') != std::string::npos) wanted = join_path(directory, wanted);
            if (!is_valid_text(wanted)) continue;
            const std::string name(strip_dot_slash(wanted));
            if (!prerequisite_is_satisfied(name, declaration)) return false;
        }
        return true;
    }

    // Whether a declaration of the pattern target makes the name from this directory's view;
    // none when it cannot tell.
    std::optional<bool> target_makes(const project::ProjectTarget& target, std::string_view pattern,
                                     std::string_view stem, const DirectoryView& view) {
        if (stem.empty() || !is_single_suffix_pattern(pattern)) return std::nullopt;
        const std::string_view directory =
            pattern.find('/') != std::string_view::npos ? std::string_view() : directory_part(view.below_root);
        for (const project::ProjectDeclaration& declaration : target.declarations) {
            const std::optional<bool> made = declaration_makes(target, declaration, stem, directory);
            if (!made || *made) return std::nullopt;
        }
        return false;
    }
};

}  // namespace

bool find_pattern_producer(const project::Project& project, std::string_view name,
                           const std::vector<std::string>& directories, bool check_prerequisites,
                           std::size_t& budget, std::optional<DeclarationSite> excluded, InputSearchState& state) {
    const project::ProjectIndex& index = project::project_index(project);
    if (index.targets.empty()) return false;
    const InputSearchState::PatternTargets& patterns = pattern_targets(index, state);
    // Every (pattern, directory) pair costs a step; when they alone outrun the budget the search
    // ends in "yes" whatever it meets on the way, so it is not walked.
    if (!directories.empty() && tried_patterns(patterns, excluded) > budget / directories.size()) return true;

    const std::string root = normalize_path_lexically(project.root);
    std::vector<DirectoryView> views;
    views.reserve(directories.size());
    for (const std::string& directory : directories) views.push_back(view_from(root, directory, name));

    ProducerSearch search{project, directories, budget, state};
    for (const project::ProjectTarget* target : patterns.targets) {
        if (passed_over(*target, excluded)) continue;
        if (target->name.find_first_of("$\\") != std::string::npos) return true;
        const std::string_view pattern = strip_dot_slash(target->name);
        const bool has_slash = pattern.find('/') != std::string_view::npos;
        const std::string_view prefix = pattern.substr(0, pattern.find('%'));
        for (const DirectoryView& view : views) {
            if (!search.take_step()) return true;
            if (view.outside) return true;
            const UnmatchedSubject& subject = view.subject_for(has_slash);
            const std::optional<std::string_view> stem = project::pattern_stem(pattern, subject.subject);
            if (!stem) {
                if (subject.may_be_made_by(pattern, prefix)) return true;
                continue;
            }
            if (!check_prerequisites) return true;
            const std::optional<bool> made = search.target_makes(*target, pattern, *stem, view);
            if (!made || *made) return true;
        }
    }
    return false;
}

}  // namespace oxle::rules::prerequisites
