#pragma once
// MK208: variables a project reads without defining them. Two kinds of finding: a static
// reference, outside recipes and define blocks, to a name that no active assignment of the
// project defines and that is neither a GNU Make built-in nor a configured name; and a read,
// while an assignment is evaluated, of a variable that only a later assignment defines. Project
// check only; each finding carries its file's path. Linear in the project's references, reads
// and definitions (plus the logarithm of look-ups).

#include "lint/rule_state.h"
#include "rules/registered_rule.h"

namespace oxle::rules {

class UndefinedVariableRule final : public RegisteredRule {
public:
    explicit UndefinedVariableRule(const lint::UndefinedVariableState& state)
        : RegisteredRule("MK208"), state_(state) {}

    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;

private:
    lint::UndefinedVariableState state_;
};

}  // namespace oxle::rules
