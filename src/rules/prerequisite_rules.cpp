/*
 * Holds two project-wide prerequisite rules. MissingPrerequisiteRule hands the whole project to
 * the static prerequisite analysis. PhonyPrerequisiteRule reports, as MK217, each normal
 * prerequisite on an active line that names a phony target and belongs to a file target with an
 * active recipe, since that prerequisite makes the recipe run on every build. It reports nothing
 * when the project graph is not certain or ".SECONDEXPANSION" is a target.
 */
#include "rules/prerequisite_rules.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "project/project.h"
#include "rules/prerequisites/static_prerequisites.h"
#include "rules/project_certainty.h"
#include "rules/rule_support.h"

namespace oxle::rules {

namespace {

using project::FileLine;
using project::TriState;

// A line missing from the index, or of unknown activity, counts as not active, so only lines known
// to be read give findings.
bool is_true_line(const project::ProjectIndex& index, std::size_t file, std::size_t line) {
    const TriState* activity = index.line_activity.find(FileLine{file, line});
    return activity != nullptr && *activity == TriState::True;
}

// A file target whose recipe Make runs when a prerequisite is newer: not phony, special, a
// pattern or double-colon, with a recipe on an active line.
bool is_file_target_with_recipe(const project::ProjectIndex& index, const project::ProjectTarget& target) {
    if (target.phony || target.special || target.name.find('%') != std::string::npos) return false;
    // One double-colon declaration is enough to exclude the target.
    if (std::ranges::any_of(target.declarations, &project::ProjectDeclaration::double_colon)) return false;
    return std::ranges::any_of(target.declarations, [&](const project::ProjectDeclaration& declaration) {
        return declaration.has_recipe && is_true_line(index, declaration.file, declaration.line);
    });
}

bool names_phony_target(const project::ProjectIndex& index, std::string_view name) {
    auto target = index.targets.find(name);
    return target != index.targets.end() && target->second.phony;
}

}  // namespace

std::vector<lint::Diagnostic> MissingPrerequisiteRule::check_project(const project::Project& project) const {
    return prerequisites::analyze_static_prerequisites(project);
}

std::vector<lint::Diagnostic> PhonyPrerequisiteRule::check_project(const project::Project& project) const {
    if (!project_graph_is_certain(project)) return {};
    const project::ProjectIndex& index = project::project_index(project);
    // Secondary expansion can change prerequisite lists when Make runs, so the names read from the
    // text may not be the ones Make uses.
    if (index.targets.contains(".SECONDEXPANSION")) return {};
    using Key = std::tuple<std::string_view, std::string_view, std::size_t, std::size_t, std::size_t>;
    // Keys are (target, prerequisite, file, line, column): the same prerequisite at the same place
    // for the same target is reported once, while the same name elsewhere is still reported.
    std::set<Key> reported;
    std::vector<lint::Diagnostic> findings;
    for (const auto& [name, target] : index.targets) {
        if (target.prerequisites.empty() || !is_file_target_with_recipe(index, target)) continue;
        for (const project::ProjectPrerequisite& prerequisite : target.prerequisites) {
            // Order-only prerequisites never make the target out of date, which is why the message
            // suggests them.
            if (prerequisite.order_only || !is_true_line(index, prerequisite.file, prerequisite.line)) continue;
            if (!names_phony_target(index, prerequisite.name)) continue;
            const Key key{name, prerequisite.name, prerequisite.file, prerequisite.line, prerequisite.column};
            if (!reported.insert(key).second) continue;
            lint::Diagnostic finding = finding_at(
                "MK217",
                fmt::format("Phony prerequisite '{}' forces non-phony target '{}' to rebuild; use an order-only "
                            "prerequisite if this is only setup",
                            prerequisite.name, name),
                prerequisite.line, prerequisite.column, lint::Severity::Warning);
            // The path is that of the file holding the prerequisite, which can differ from the
            // file declaring the target.
            finding.path = project.files[prerequisite.file].path;
            findings.push_back(std::move(finding));
        }
    }
    return findings;
}

}  // namespace oxle::rules
