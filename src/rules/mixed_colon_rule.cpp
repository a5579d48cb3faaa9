/*
 * Reports, for each literal target name, the first declaration whose colon kind differs from the
 * first one counted. The single-file check counts only declarations outside every conditional
 * block. It reports nothing when the file's conditionals have issues. The project check counts
 * declarations on lines it reads as true. It gives up on structural issues. Both place the finding
 * at the mixed declaration, and the project finding also names that declaration's file.
 */
#include "rules/mixed_colon_rule.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "project/project.h"
#include "rules/conditional_lines.h"
#include "rules/lines_inside_blocks.h"
#include "rules/rule_support.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {

namespace {

std::string mixed_colon_message(std::string_view target) {
    return fmt::format("Target '{}' has both single- and double-colon declarations", target);
}

// The first counted declaration of the other kind than the first counted one, if any.
template <class Declaration, class Counts>
const Declaration* first_mixed_declaration(const std::vector<Declaration>& declarations, Counts counts) {
    std::optional<bool> expected_double_colon;
    for (const Declaration& declaration : declarations) {
        if (!counts(declaration)) continue;
        if (!expected_double_colon) {
            expected_double_colon = declaration.double_colon;
        } else if (declaration.double_colon != *expected_double_colon) {
            return &declaration;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<lint::Diagnostic> MixedColonRule::check(const syntax::ParsedFile& parsed, std::string_view) const {
    std::vector<lint::Diagnostic> findings;
    if (parsed.rules.empty()) return findings;
    const syntax::FileIndex& index = syntax::file_index(parsed);
    // With unbalanced or broken conditionals, the block spans could hide the wrong lines, so no
    // findings are made.
    if (!index.conditional_issues.empty()) return findings;
    // Which branch Make takes cannot be told from one file; the project check decides those.
    const LinesInsideBlocks inside_blocks(index.conditional_blocks);
    for (const auto& [name, target] : index.targets) {
        // Names that are not literal target names are not checked.
        if (!is_literal_target_name(name)) continue;
        const auto* mixed = first_mixed_declaration(target.declarations, [&](const syntax::TargetDeclaration& d) {
            return !inside_blocks.contains(d.line);
        });
        if (mixed == nullptr) continue;
        findings.push_back(finding_at(code(), mixed_colon_message(name), mixed->line, mixed->column));
    }
    return findings;
}

std::vector<lint::Diagnostic> MixedColonRule::check_project(const project::Project& project) const {
    std::vector<lint::Diagnostic> findings;
    if (project::project_has_structural_issues(project)) return findings;
    auto is_active = [&](const project::ProjectDeclaration& declaration) {
        // A declaration naming a file index past the project's files never counts, and is never
        // passed to is_true_line.
        return declaration.file < project.files.size() && is_true_line(project, declaration.file, declaration.line);
    };
    for (const auto& [name, target] : project::project_targets(project)) {
        if (!is_literal_target_name(name)) continue;
        const auto* mixed = first_mixed_declaration(target.declarations, is_active);
        if (mixed == nullptr) continue;
        lint::Diagnostic finding = finding_at(code(), mixed_colon_message(name), mixed->line, mixed->column);
        // The finding is placed in the file of the mixed declaration, not the file of the first
        // declaration.
        finding.path = project.files[mixed->file].path;
        findings.push_back(std::move(finding));
    }
    return findings;
}

}  // namespace oxle::rules
