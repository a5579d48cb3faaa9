/*
 * Implements MK204 (a target given more than one replaceable recipe) and MK205 (dependency cycles)
 * twice over: once on one parsed file's target index and once on an evaluated project's target
 * table. Shared templates take the table, a predicate choosing which declarations or prerequisites
 * to rely on, and a callback that places each finding. The file checks give up on a file with no
 * rules or with conditional issues, and ignore lines inside conditional blocks. The project checks
 * give up on projects with structural issues, and keep only lines the evaluation found true.
 */
#include "rules/target_graph_rules.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "project/project.h"
#include "rules/conditional_lines.h"
#include "rules/dependency_cycles.h"
#include "rules/lines_inside_blocks.h"
#include "rules/rule_support.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {

namespace {

std::string duplicate_recipe_message(std::string_view target) {
    return fmt::format("Target '{}' has more than one recipe", target);
}

// A declaration that gives its target a recipe Make would replace: single-colon, with a recipe,
// and on a line the check relies on.
template <class Declaration, class Relied>
bool gives_replaceable_recipe(const Declaration& declaration, Relied relied_on) {
    // Each double-colon rule keeps its own recipe, so only single-colon declarations can replace
    // one another.
    return declaration.has_recipe && !declaration.double_colon && relied_on(declaration);
}

// Every counted declaration after the first one of a concrete target, targets in name order.
template <class Targets, class Relied, class Report>
void report_duplicate_recipes(const Targets& targets, Relied relied_on, Report report) {
    for (const auto& [name, target] : targets) {
        // Names that are not literal target names are never reported.
        if (!is_literal_target_name(name)) continue;
        bool first_seen = false;
        for (const auto& declaration : target.declarations) {
            if (!gives_replaceable_recipe(declaration, relied_on)) continue;
            // The first counted declaration only sets first_seen. With three counted recipes, the
            // second and the third are reported, each at its own declaration.
            if (first_seen) report(name, declaration);
            first_seen = true;
        }
    }
}

// Nodes: the concrete targets of the table. Successors: their concrete prerequisites, in stored
// order, that are nodes themselves and stand on lines the check relies on.
template <class Targets, class Relied>
DependencyGraph build_dependency_graph(const Targets& targets, Relied relied_on) {
    // Kept as parallel vectors: a target's index here is its node number in the graph.
    std::vector<std::string_view> names;
    std::vector<const typename Targets::mapped_type*> nodes;
    for (const auto& [name, target] : targets) {
        if (!is_literal_target_name(name)) continue;
        names.push_back(name);
        nodes.push_back(&target);
    }
    // The graph is built from the names so that graph.node can map a prerequisite's name back to
    // its node number.
    DependencyGraph graph(std::move(names));
    for (std::uint32_t node = 0; node < nodes.size(); ++node) {
        for (const auto& prerequisite : nodes[node]->prerequisites) {
            if (!relied_on(prerequisite) || !is_literal_target_name(prerequisite.name)) continue;
            // A prerequisite that names no concrete target in the table adds no edge, so only
            // cycles among declared targets are found.
            if (const std::optional<std::uint32_t> successor = graph.node(prerequisite.name)) {
                graph.add_successor(node, *successor);
            }
        }
    }
    return graph;
}

// One finding per cycle, at the first declaration of the name that sorts first; a cycle whose
// first name has no declaration gives none.
template <class Targets, class Place>
std::vector<lint::Diagnostic> cycle_findings(std::string_view code, const DependencyGraph& graph,
                                             const Targets& targets, Place place) {
    std::vector<lint::Diagnostic> findings;
    for (const NodeCycle& nodes : dependency_cycles(graph)) {
        project::Component cycle;
        // Node numbers are turned back into names. The front name is the key used to find the
        // declaration where the finding is placed.
        for (const std::uint32_t node : nodes) cycle.emplace_back(graph.name(node));
        auto target = targets.find(cycle.front());
        // A cycle whose first target has no declaration is skipped.
        if (target == targets.end() || target->second.declarations.empty()) continue;
        const auto& declaration = target->second.declarations.front();
        lint::Diagnostic finding = finding_at(code, cycle_message(cycle), declaration.line, declaration.column,
                                              lint::Severity::Warning);
        place(finding, declaration);
        findings.push_back(std::move(finding));
    }
    return findings;
}

// The file's target index when the file check can judge it: it has rules and balanced
// conditionals.
const syntax::FileIndex* judged_file_index(const syntax::ParsedFile& parsed) {
    // With no rules there is nothing to judge, so the file index is not built.
    if (parsed.rules.empty()) return nullptr;
    const syntax::FileIndex& index = syntax::file_index(parsed);
    // Conditional issues make it unclear which lines lie inside a block, so the file is not
    // judged.
    return index.conditional_issues.empty() ? &index : nullptr;
}

}  // namespace

std::string cycle_message(const project::Component& cycle) {
    // {"a"} gives "'a' depends on itself"; {"a", "b"} gives "targets a, b form a cycle".
    if (cycle.size() == 1) return fmt::format("Circular dependency: '{}' depends on itself", cycle.front());
    return fmt::format("Circular dependency: targets {} form a cycle", fmt::join(cycle, ", "));
}

std::vector<lint::Diagnostic> DuplicateRecipeRule::check(const syntax::ParsedFile& parsed, std::string_view) const {
    std::vector<lint::Diagnostic> findings;
    const syntax::FileIndex* index = judged_file_index(parsed);
    if (index == nullptr) return findings;
    // Lines inside any conditional block may not take effect, so declarations on them are not
    // relied on.
    const LinesInsideBlocks inside_blocks(index->conditional_blocks);
    report_duplicate_recipes(
        index->targets, [&](const syntax::TargetDeclaration& d) { return !inside_blocks.contains(d.line); },
        [&](std::string_view name, const syntax::TargetDeclaration& d) {
            findings.push_back(
                finding_at(code(), duplicate_recipe_message(name), d.line, d.column, lint::Severity::Warning));
        });
    return findings;
}

std::vector<lint::Diagnostic> DuplicateRecipeRule::check_project(const project::Project& project) const {
    std::vector<lint::Diagnostic> findings;
    if (project::project_has_structural_issues(project)) return findings;
    report_duplicate_recipes(
        project::project_targets(project),
        [&](const project::ProjectDeclaration& d) {
            // The file index is bounds-checked before is_true_line, and the same index later
            // supplies the finding's path.
            return d.file < project.files.size() && is_true_line(project, d.file, d.line);
        },
        [&](std::string_view name, const project::ProjectDeclaration& d) {
            lint::Diagnostic finding =
                finding_at(code(), duplicate_recipe_message(name), d.line, d.column, lint::Severity::Warning);
            finding.path = project.files[d.file].path;
            findings.push_back(std::move(finding));
        });
    return findings;
}

std::vector<lint::Diagnostic> CircularDependencyRule::check(const syntax::ParsedFile& parsed,
                                                            std::string_view) const {
    const syntax::FileIndex* index = judged_file_index(parsed);
    if (index == nullptr) return {};
    const LinesInsideBlocks inside_blocks(index->conditional_blocks);
    const DependencyGraph graph = build_dependency_graph(
        index->targets, [&](const syntax::PrerequisiteRef& p) { return !inside_blocks.contains(p.line); });
    // File findings need no path, so the placement callback does nothing.
    return cycle_findings(code(), graph, index->targets, [](lint::Diagnostic&, const syntax::TargetDeclaration&) {});
}

std::vector<lint::Diagnostic> CircularDependencyRule::check_project(const project::Project& project) const {
    if (project::project_has_structural_issues(project)) return {};
    const project::ProjectTargets& targets = project::project_targets(project);
    const DependencyGraph graph = build_dependency_graph(
        targets, [&](const project::ProjectPrerequisite& p) { return is_true_line(project, p.file, p.line); });
    return cycle_findings(code(), graph, targets,
                          [&](lint::Diagnostic& finding, const project::ProjectDeclaration& d) {
                              // The path is set only when the declaration's file index is in
                              // range.
                              if (d.file < project.files.size()) finding.path = project.files[d.file].path;
                          });
}

}  // namespace oxle::rules
