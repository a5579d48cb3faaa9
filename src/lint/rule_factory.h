#pragma once
// Builds the rule objects of the enabled rules from their configured options.

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/global_config.h"
#include "config/value.h"
#include "lint/lint_rule.h"

namespace oxle::config {
struct Settings;
}

namespace oxle::lint {

// Replaces settings.rules with one object per enabled code, in rule-code order. On failure the
// first error is returned and settings.rules is left as it was.
Result<void> resolve_rules(config::Settings& settings);

// The object of one rule from its options (canonical names) and the global section.
Result<std::shared_ptr<const LintRule>> build_rule(std::string_view code, const config::Table& options,
                                                   const config::GlobalConfig& global);

// The targets MK201 watches before any configured ones are added.
std::set<std::string> default_command_targets();

}  // namespace oxle::lint
