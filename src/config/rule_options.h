#pragma once
// Readers of the rule options found in the configuration: each looks its option up under the
// canonical name, validates it and returns the value or the message naming rule and option.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/global_config.h"
#include "config/value.h"
#include "lint/rule_state.h"

namespace oxle::config {

// The name users know an option by: MK101's "max" is "line-length"; every other name as stored.
std::string_view option_display_name(std::string_view code, std::string_view name);

// A positive integer; absent gives `fallback`. MK101's "max" is named "line-length" in messages.
Result<std::uint64_t> integer_option(const Table& options, std::string_view code, std::string_view name,
                                     std::uint64_t fallback);

// A boolean; absent gives true.
Result<bool> bool_option(const Table& options, std::string_view code, std::string_view name);

// Option "style": upper-case/upper or lower-case/lower, in any ASCII case, '_' read as '-'.
Result<lint::NamingStyle> naming_style_option(const Table& options, std::string_view code, lint::NamingStyle fallback);

// Option "placement": auto, top or adjacent, normalised like the naming style; absent gives Auto.
Result<lint::PhonyPlacement> placement_option(const Table& options, std::string_view code);

// MK201 "command-targets" as configured (empty when absent); the names are added to the defaults.
Result<std::vector<std::string>> command_targets_option(const Table& options);

// MK208 "external-variables" as configured (empty when absent).
Result<std::vector<std::string>> external_variables_option(const Table& options);

// MK215 "required"; absent gives `fallback`. Either must hold literal target names.
Result<std::set<std::string>> required_targets_option(const Table& options, const std::set<std::string>& fallback);

// The names of the global `predefined-variables` map.
std::set<std::string> predefined_variable_names(const GlobalConfig& global);

}  // namespace oxle::config
