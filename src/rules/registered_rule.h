#pragma once
// A rule whose code, name, description, category and flags are its entry in the rule registry,
// so that each is written in one place; rules add only their checks and state.

#include <string_view>

#include "lint/lint_rule.h"
#include "lint/rule_registry.h"

namespace oxle::rules {

class RegisteredRule : public lint::LintRule {
public:
    explicit RegisteredRule(std::string_view code) : info_(lint::rule_info(code)) {}

    std::string_view code() const override { return info_.code; }
    std::string_view name() const override { return info_.name; }
    std::string_view description() const override { return info_.description; }
    lint::Category category() const override { return info_.category; }
    bool fixable() const override { return info_.fixable; }
    bool fix_is_unsafe() const override { return info_.fix_is_unsafe; }
    bool project_scope() const override { return info_.project_scope; }
    bool formats() const override { return info_.formats; }

private:
    const lint::RuleInfo& info_;  // an entry of the registry's static table
};

}  // namespace oxle::rules
