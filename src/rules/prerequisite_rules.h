#pragma once
// The project rules over the prerequisite edges of a root: MK216 prerequisites that nothing
// visible can provide (the static prerequisite analysis), MK217 ordinary phony prerequisites
// that force a file target to rebuild. Project checks only; each finding carries its file's path.

#include "rules/registered_rule.h"

namespace oxle::rules {

class MissingPrerequisiteRule final : public RegisteredRule {
public:
    MissingPrerequisiteRule() : RegisteredRule("MK216") {}

    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;
};

class PhonyPrerequisiteRule final : public RegisteredRule {
public:
    PhonyPrerequisiteRule() : RegisteredRule("MK217") {}

    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;
};

}  // namespace oxle::rules
