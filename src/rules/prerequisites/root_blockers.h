#pragma once
// Whether the project of a root Makefile is a complete static build graph: every rule, include
// and variable that can shape the graph visible and statically known. Each reason it may not be
// is counted under its blocker word; any count excludes the whole root from the prerequisite
// analysis. Rule lines that are plainly active but whose prerequisites do not expand are not
// blockers: the caller only leaves their prerequisites out.
//
// Reads the project model only, never the file system. Assignments that define only variables
// no graph-shaping line reads, directly or through other variables, are excused; that relevance
// analysis stops after kRelevanceSteps steps and then excuses nothing, so a project too large
// to trace blocks more readily, never less. The expansions of assignment lines share one work
// budget of kAssignmentExpansionWork expander units; past it every further line counts as
// unresolved, so a project whose values cost too much to follow blocks instead of taking time
// that grows with the square of its length.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "project/eval_scope.h"

namespace oxle::project {
struct Project;
}

namespace oxle::rules::prerequisites {

inline constexpr std::size_t kRelevanceSteps = 10'000;
// Work of all the assignment-line expansions of one call, in the expander's units. A chain such
// as 'V2 = $(V1) x', 'V3 = $(V2) x', ... costs up to the expander's depth limit for every line.
inline constexpr std::size_t kAssignmentExpansionWork = 250'000;

// Blocker word to how often it was met; a word is present only when counted.
using RootBlockerCounts = std::map<std::string, std::uint64_t, std::less<>>;

// (file index, rule line) of the rule lines whose prerequisites are left out.
using ExcludedRuleLines = std::set<project::FileLine>;

namespace blocker {
inline constexpr std::string_view kFragmentRoot = "fragment_root";
inline constexpr std::string_view kStructuralIssues = "structural_issues";
inline constexpr std::string_view kUnresolvedInclude = "unresolved_include";
inline constexpr std::string_view kSuffixRule = "suffix_rule";
inline constexpr std::string_view kDefaultRecipe = "default_recipe";
inline constexpr std::string_view kSecondaryExpansion = "secondary_expansion";
inline constexpr std::string_view kStaticPatternRule = "static_pattern_rule";
inline constexpr std::string_view kUnknownActivity = "unknown_activity";
inline constexpr std::string_view kOpaqueSyntax = "opaque_syntax";
inline constexpr std::string_view kEvalFunction = "eval_function";
inline constexpr std::string_view kShellFunction = "shell_function";
inline constexpr std::string_view kFileFunction = "file_function";
inline constexpr std::string_view kGuileFunction = "guile_function";
inline constexpr std::string_view kShellAssignment = "shell_assignment";
inline constexpr std::string_view kUnresolvedAssignment = "unresolved_assignment";
inline constexpr std::string_view kUnresolvedRule = "unresolved_rule";
inline constexpr std::string_view kUnresolvedSelectiveVpath = "unresolved_selective_vpath";
inline constexpr std::string_view kUnresolvedVpath = "unresolved_vpath";
inline constexpr std::string_view kUnsupportedVpath = "unsupported_vpath";
}  // namespace blocker

// A plain file word: not empty, not ".WAIT", not starting with '-' or '~', and free of white
// space and of the characters $ % * ? [ ] ( ) \ | :.
bool is_literal_prerequisite(std::string_view word);

// The blocker counts of the project (its index is forced); fills `excluded_rule_lines`, which
// the caller passes in empty.
RootBlockerCounts find_root_blockers(const project::Project& project, ExcludedRuleLines& excluded_rule_lines);

}  // namespace oxle::rules::prerequisites
