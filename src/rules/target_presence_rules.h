#pragma once
// Rules over the target graph a project's evaluation saw: MK209 concrete targets that no
// configured entry target reaches, MK214 an active ".IGNORE:" without prerequisites, MK215
// required targets missing or not .PHONY. Project checks only; each finding carries its file's
// path.

#include "lint/rule_state.h"
#include "rules/registered_rule.h"

namespace oxle::rules {

class UnreachableTargetRule final : public RegisteredRule {
public:
    explicit UnreachableTargetRule(const lint::UnreachableTargetState& state)
        : RegisteredRule("MK209"), state_(state) {}

    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;

private:
    lint::UnreachableTargetState state_;
};

class GlobalIgnoreRule final : public RegisteredRule {
public:
    GlobalIgnoreRule() : RegisteredRule("MK214") {}

    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;
};

class RequiredTargetRule final : public RegisteredRule {
public:
    explicit RequiredTargetRule(const lint::RequiredTargetState& state) : RegisteredRule("MK215"), state_(state) {}

    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;

private:
    lint::RequiredTargetState state_;
};

}  // namespace oxle::rules
