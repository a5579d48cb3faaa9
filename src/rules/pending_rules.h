#pragma once
// Stand-ins for the rules whose checks come later: they answer their code, name, description and
// flags, hold the options the factory validated, and find nothing yet.

#include <memory>
#include <string_view>

#include "lint/lint_rule.h"
#include "lint/rule_registry.h"
#include "lint/rule_state.h"

namespace oxle::rules {

class PendingRule final : public lint::LintRule {
public:
    PendingRule(const lint::RuleInfo& info, lint::RuleState state) : info_(info), state_(std::move(state)) {}

    std::string_view code() const override { return info_.code; }
    std::string_view name() const override { return info_.name; }
    std::string_view description() const override { return info_.description; }
    lint::Category category() const override { return info_.category; }
    bool fixable() const override { return info_.fixable; }
    bool fix_is_unsafe() const override { return info_.fix_is_unsafe; }
    bool project_scope() const override { return info_.project_scope; }
    bool formats() const override { return info_.formats; }

    const lint::RuleState& state() const { return state_; }

private:
    const lint::RuleInfo& info_;  // an entry of the registry's static table
    lint::RuleState state_;
};

// The stand-in of one rule of RULE_CODES with its validated state.
std::shared_ptr<const lint::LintRule> make_pending_rule(std::string_view code, lint::RuleState state);

}  // namespace oxle::rules
