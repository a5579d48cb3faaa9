#pragma once
// Validation of one configuration table into a Settings record, and the pieces of it that the
// command line and the rule factory reuse.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/settings.h"
#include "config/value.h"

namespace oxle::config {

// Validates a configuration table (without `extends`) and builds its Settings, rules included.
// `path` becomes Settings::path; a "pyproject.toml" path prefixes key names with "tool.oxle.".
Result<Settings> parse_settings(Value table, std::optional<std::string> path);

// Codes are typed in any ASCII letter case: fails with "Unknown rule: {}" (as written) on the first
// unknown one; otherwise upper-cases every code, the form every later comparison expects.
Result<void> canonicalize_rule_codes(std::vector<std::string>& codes);
Result<void> set_rules_enabled(RuleSettingsMap& rule_settings, const std::vector<std::string>& codes, bool enabled);
Result<void> apply_rule_selection(RuleSettingsMap& rule_settings, const GlobalConfig& global);

Result<void> parse_rules_table(const Value& rules, RuleSettingsMap& rule_settings);
Result<void> parse_ignore_table(const Value& ignore, GlobalConfig& global, RuleSettingsMap& rule_settings);
Result<PerFileIgnores> parse_per_file_ignores(const Value& per_file_ignores);
Result<void> parse_rule_section(std::string_view code, const Value& section, RuleSettingsMap& rule_settings);

Result<lint::Severity> parse_severity(std::string_view word);
Result<std::string> normalize_rule_option(std::string_view code, std::string_view key);

// The strings of an array value; `label` names the option in the messages.
Result<std::vector<std::string>> string_array_option(const Value& value, std::string_view label);
Result<void> check_literal_target_names(const std::vector<std::string>& names, std::string_view label);

}  // namespace oxle::config
