#pragma once
// Builds the rule objects of the enabled rules from their configured options.

#include <memory>
#include <string_view>

#include "base/error.h"
#include "config/global_config.h"
#include "config/value.h"
#include "lint/lint_rule.h"
#include "lint/rule_options.h"
#include "lint/rule_state.h"

namespace oxle::config {
struct Settings;
}

namespace oxle::lint {

// Replaces settings.rules with one object per enabled code, in rule-code order. Options of
// disabled rules are never read. On failure the first error is returned and settings.rules is
// left as it was.
Result<void> resolve_rules(config::Settings& settings);

// The object of one rule from its options (canonical names) and the global section.
Result<std::shared_ptr<const LintRule>> build_rule(std::string_view code, const config::Table& options,
                                                   const config::GlobalConfig& global);

// The validated state build_rule gives the rule of `code` (monostate for rules without options);
// fails with the first invalid option, or "Unknown rule: {}".
Result<RuleState> rule_state(std::string_view code, const config::Table& options, const config::GlobalConfig& global);

// The rule object of a code of RULE_CODES holding `state`, which must be the kind rule_state gives
// for that code (anything else is a programming fault and throws).
std::shared_ptr<const LintRule> make_rule(std::string_view code, const RuleState& state);

}  // namespace oxle::lint
