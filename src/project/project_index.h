#pragma once
// Project-wide lists over every file of a project: references, include words, assignments,
// the targets the walk saw on active lines, conditional spans and line activity, each list of
// positioned records in Make's reading order. Built once per project on first use. The parts
// most readers need (targets, variables, line activity, structural issues) are also built on
// their own, so that a reader of one part does not pay for the references of every file.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/heap_optional.h"
#include "base/once_cell.h"
#include "project/eval_scope.h"
#include "syntax/file_index.h"
#include "syntax/records.h"

namespace oxle::project {

struct Project;

struct ProjectReference {
    std::string name;
    std::size_t file = 0;
    std::size_t line = 1;
    std::size_t column = 1;
    syntax::ReferenceKind kind = syntax::ReferenceKind::Plain;
    syntax::ReferenceContext context = syntax::ReferenceContext::Other;

    bool operator==(const ProjectReference&) const = default;
};

struct ProjectIncludeReference {
    std::string path;
    std::size_t file = 0;
    std::size_t line = 1;
    std::size_t column = 1;
    bool optional = false;
    bool pattern = false;

    bool operator==(const ProjectIncludeReference&) const = default;
};

struct ProjectDefinition {
    HeapOptional<std::vector<std::string>> targets;
    std::size_t file = 0;
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t end_line = 1;
    syntax::AssignOp op = syntax::AssignOp::Recursive;

    bool operator==(const ProjectDefinition&) const = default;
};

struct ProjectVariable {
    std::string name;
    std::vector<ProjectDefinition> definitions;

    bool operator==(const ProjectVariable&) const = default;
};

struct ProjectDeclaration {
    std::optional<std::string> static_pattern;
    std::size_t file = 0;
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t end_line = 1;
    bool double_colon = false;
    bool grouped = false;
    bool has_recipe = false;

    bool operator==(const ProjectDeclaration&) const = default;
};

struct ProjectPrerequisite {
    std::string name;
    std::size_t file = 0;
    std::size_t line = 1;
    std::size_t column = 1;
    bool order_only = false;

    bool operator==(const ProjectPrerequisite&) const = default;
};

struct ProjectTarget {
    std::string name;
    std::vector<ProjectDeclaration> declarations;
    std::vector<ProjectPrerequisite> prerequisites;
    bool phony = false;
    bool special = false;  // the name begins with "."

    bool operator==(const ProjectTarget&) const = default;
};

using ProjectVariables = std::map<std::string, ProjectVariable, std::less<>>;
using ProjectTargets = std::map<std::string, ProjectTarget, std::less<>>;
using LineActivity = LineActivities;

struct ProjectIndex {
    std::vector<ProjectReference> references;
    std::vector<ProjectIncludeReference> include_refs;
    ProjectVariables variables;
    ProjectTargets targets;
    // Per file: (start line, end line) of each closed conditional block.
    std::map<std::size_t, std::vector<std::pair<std::size_t, std::size_t>>> conditional_spans;
    LineActivity line_activity;
    bool has_structural_issues = false;

    bool operator==(const ProjectIndex&) const = default;
};

// Position of every logical line's start line in the order Make reads them: a file's lines are
// numbered at its first loaded include, depth first, once however often it is included.
std::map<FileLine, std::size_t> reading_order(const Project& project);

ProjectIndex build_project_index(const Project& project);
// The index around parts built beforehand.
ProjectIndex build_project_index(const Project& project, ProjectVariables variables, ProjectTargets targets,
                                 LineActivity line_activity, bool structural_issues);

// The parts of the index a reader may ask for alone; each equals the field of the same name.
ProjectVariables build_project_variables(const Project& project);
ProjectTargets build_project_targets(const Project& project);
LineActivity build_line_activity(const Project& project);
bool find_structural_issues(const Project& project);

// The project's cache of those parts, each built on first use (once, even under concurrent
// callers) and read-only afterwards.
struct ProjectIndexParts {
    OnceCell<ProjectVariables> variables;
    OnceCell<ProjectTargets> targets;
    OnceCell<LineActivity> line_activity;
    OnceCell<bool> structural_issues;
};

}  // namespace oxle::project
