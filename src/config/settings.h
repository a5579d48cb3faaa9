#pragma once
// The effective configuration of one directory and the built-in rule defaults.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/global_config.h"
#include "config/value.h"
#include "lint/rule_codes.h"

namespace oxle::lint {
class LintRule;
}

namespace oxle::config {

struct RuleSettings {
    Table options;  // canonical option name -> value as written
    std::optional<lint::Severity> severity;  // absent: the rule's own severity
    bool enabled = false;

    bool operator==(const RuleSettings&) const = default;
};

// Upper-case rule code -> settings; always exactly the 32 codes of the rule-code table.
using RuleSettingsMap = std::map<std::string, RuleSettings, std::less<>>;

// Glob pattern as written -> upper-case rule codes, in the order written.
using PerFileIgnores = std::map<std::string, std::vector<std::string>, std::less<>>;

struct Settings {
    // The enabled rules in rule-code order; rule objects are immutable and shared by copies.
    std::vector<std::shared_ptr<const lint::LintRule>> rules;
    GlobalConfig global;
    std::vector<std::string> loaded_files;    // the file, then each file it extends
    std::vector<std::string> shadowed_files;  // further candidates of the same directory
    std::optional<std::string> path;          // absent for the built-in defaults
    RuleSettingsMap rule_settings;
    PerFileIgnores per_file_ignores;
};

RuleSettingsMap default_rule_settings();

// The entry of an exact upper-case code, or null.
const RuleSettings* rule_settings_get(const RuleSettingsMap& rule_settings, std::string_view code);
RuleSettings* rule_settings_get(RuleSettingsMap& rule_settings, std::string_view code);

// The value stored under exactly `key` (letter case significant), or null.
const Value* toml_table_get(const Table& table, std::string_view key);

}  // namespace oxle::config
