#pragma once
// The static prerequisite analysis of one root's project: decide whether its build graph can be
// judged at all (root blockers, and the vpath directives and VPATH it cannot follow), then give
// every edge from a target to one of its prerequisites exactly one outcome word, the first test
// that holds winning. A prerequisite that is a plain file word, no declared target, in no
// directory Make would search, no possible product of a built-in rule and of no pattern rule is
// "missing", and becomes one MK216 finding.
//
// Without a coverage record the analysis stops before any file-system access when the root is
// blocked. Nothing here fails; what cannot be known ends in blockers, exclusions or a cautious
// outcome, never in "missing".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lint/diagnostic.h"
#include "rules/prerequisites/coverage_record.h"
#include "rules/prerequisites/file_system_view.h"
#include "rules/prerequisites/root_blockers.h"

namespace oxle::project {
struct Project;
}

namespace oxle::rules::prerequisites {

namespace outcome {
inline constexpr std::string_view kSpecialTarget = "special_target";
inline constexpr std::string_view kPatternDeclaration = "pattern_declaration";
inline constexpr std::string_view kRootExcluded = "root_excluded";
inline constexpr std::string_view kUnresolvedPrerequisites = "unresolved_prerequisites";
inline constexpr std::string_view kInactiveOrUnknownEdge = "inactive_or_unknown_edge";
inline constexpr std::string_view kUnsupportedName = "unsupported_name";
inline constexpr std::string_view kDeclaredTarget = "declared_target";
inline constexpr std::string_view kFileOrIoUncertainty = "file_or_io_uncertainty";
inline constexpr std::string_view kPossibleBuiltinInput = "possible_builtin_input";
inline constexpr std::string_view kPossiblePatternProducer = "possible_pattern_producer";
inline constexpr std::string_view kDuplicateFinding = "duplicate_finding";
inline constexpr std::string_view kMissing = "missing";
}  // namespace outcome

// The MK216 findings of the project, in target name order, then prerequisite order. With a
// record (passed in empty), every classified edge, the local exclusions and the counts go into it.
std::vector<lint::Diagnostic> analyze_static_prerequisites(const project::Project& project,
                                                           PrerequisiteCoverage* coverage = nullptr,
                                                           const FileSystemView& file_system = real_file_system());

// The coverage record of the project; the findings are dropped.
PrerequisiteCoverage run_coverage_analysis(const project::Project& project);

// The text split at white space and ':' into directories, each joined to the project root.
std::vector<std::string> split_vpath(std::string_view text, const project::Project& project);

// Every target name of the project index in name order, then the targets of the excluded rule
// lines in file order, each without its leading "./".
std::vector<std::string> declared_target_names(const project::Project& project,
                                               const ExcludedRuleLines& excluded_rule_lines);

}  // namespace oxle::rules::prerequisites
