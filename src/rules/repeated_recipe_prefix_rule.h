#pragma once
// MK218: a recipe line whose leading command flags repeat one of '@', '-' and '+', which does
// nothing more than writing it once; the safe fix keeps each flag once, in order of first
// appearance. Silent wherever a recipe line's text might not be what Make runs: .ONESHELL,
// eval, undetermined recipe prefixes and, in the project check, projects whose target graph the
// static evaluation did not see whole.

#include <string>
#include <string_view>

#include "rules/registered_rule.h"

namespace oxle::rules {

// The first `count` characters of a physical line (fewer when it is shorter).
std::string scan_command_prefix_run(std::string_view line, std::size_t count);

class RepeatedRecipePrefixRule final : public RegisteredRule {
public:
    RepeatedRecipePrefixRule() : RegisteredRule("MK218") {}

    // Recipe lines of statically active lines only, in a file without includes, eval, .ONESHELL,
    // computed targets or parse issues.
    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
    // Recipe lines on lines the evaluation found active, in every project file without parse
    // issues, each finding with its file's path.
    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;
};

}  // namespace oxle::rules
