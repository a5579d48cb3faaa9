#pragma once
// The include directives of a project as its walk recorded them: MK206 a required include that
// Make cannot read, MK207 includes that form a cycle, MK210 an include operand that static
// evaluation does not resolve. Project checks only; each finding carries its file's path.

#include "rules/registered_rule.h"

namespace oxle::rules {

class RequiredIncludeRule final : public RegisteredRule {
public:
    RequiredIncludeRule() : RegisteredRule("MK206") {}

    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;
};

class CircularIncludeRule final : public RegisteredRule {
public:
    CircularIncludeRule() : RegisteredRule("MK207") {}

    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;
};

class UnsafeIncludeExpressionRule final : public RegisteredRule {
public:
    UnsafeIncludeExpressionRule() : RegisteredRule("MK210") {}

    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;
};

}  // namespace oxle::rules
