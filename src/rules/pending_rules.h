#pragma once
// Stand-ins for the rules whose checks come later: they answer their code, name, description and
// flags, hold the options the factory validated, and find nothing yet.

#include <memory>
#include <string_view>

#include "rules/registered_rule.h"
#include "lint/rule_state.h"

namespace oxle::rules {

class PendingRule final : public RegisteredRule {
public:
    PendingRule(std::string_view code, lint::RuleState state) : RegisteredRule(code), state_(std::move(state)) {}

    const lint::RuleState& state() const { return state_; }

private:
    lint::RuleState state_;
};

// The stand-in of one rule of RULE_CODES with its validated state.
std::shared_ptr<const lint::LintRule> make_pending_rule(std::string_view code, lint::RuleState state);

}  // namespace oxle::rules
