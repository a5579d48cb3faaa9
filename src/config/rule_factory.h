#pragma once
// Builds the rule objects of the enabled rules from their configured options: each rule's options
// are read into its plain state record, and the rule is built from that.

#include <memory>
#include <string_view>

#include "base/error.h"
#include "config/global_config.h"
#include "config/value.h"
#include "lint/lint_rule.h"
#include "lint/rule_state.h"

namespace oxle::config {

struct Settings;

// Replaces settings.rules with one object per enabled code, in rule-code order. Options of
// disabled rules are never read. On failure the first error is returned and settings.rules is
// left as it was.
Result<void> resolve_rules(Settings& settings);

// The object of one rule from its options (canonical names) and the global section.
Result<std::shared_ptr<const lint::LintRule>> build_rule(std::string_view code, const Table& options,
                                                         const GlobalConfig& global);

// The validated state build_rule gives the rule of `code` (monostate for rules without options);
// fails with the first invalid option, or "Unknown rule: {}".
Result<lint::RuleState> rule_state(std::string_view code, const Table& options, const GlobalConfig& global);

}  // namespace oxle::config
