#pragma once
// The rule objects of the 32 codes: one per code from its option state, and the full set with
// every rule's defaults.

#include <memory>
#include <string_view>
#include <vector>

#include "lint/lint_rule.h"
#include "lint/rule_state.h"

namespace oxle::rules {

// The state of a code's rule with every option at its default (monostate for rules without
// options); a code outside RULE_CODES is a programming fault and throws std::out_of_range.
lint::RuleState default_rule_state(std::string_view code);

// The rule object of a code of RULE_CODES holding `state`, which must be the kind
// default_rule_state gives for that code (anything else is a programming fault and throws).
std::shared_ptr<const lint::LintRule> make_rule(std::string_view code, const lint::RuleState& state);

// All 32 rule objects in RULE_CODES order, each with its default options; reads no configuration.
std::vector<std::shared_ptr<const lint::LintRule>> all_rules();

}  // namespace oxle::rules
