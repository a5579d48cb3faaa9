#pragma once
// The configuration reader on arbitrary bytes: TOML text to a validated Settings record, with the
// invariants a valid record keeps. Shared by the fuzz target and by the test that replays the
// inputs the fuzzer found.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "config/schema.h"
#include "config/settings.h"
#include "config/toml_reader.h"
#include "config/value.h"
#include "lint/lint_rule.h"
#include "lint/rule_codes.h"

namespace oxle::fuzz {

// Reads the bytes as a configuration file would be read (text that is not UTF-8 never reaches the
// reader), validates the table into Settings, both as a plain file and as a "pyproject.toml"; returns
// what is wrong with the results, or the empty text when nothing is.
inline std::string run_config_pipeline(std::string_view bytes) {
    using namespace oxle::config;
    if (utf8::first_invalid_byte(bytes)) return {};
    auto table = parse_toml(bytes);
    if (!table) return table.error().outermost().empty() ? "a TOML error without a message" : std::string();
    (void)find_top_level_value(bytes, "tool");
    for (const char* path : {"oxle.toml", "pyproject.toml"}) {
        auto settings = parse_settings(Value(*table), std::string(path));
        if (!settings) {
            if (settings.error().to_string().empty()) return "a validation error without a message";
            continue;
        }
        if (settings->rule_settings.size() != lint::kRuleCount) return "rule settings do not hold every code";
        std::size_t enabled = 0;
        for (const auto& [code, rule] : settings->rule_settings) enabled += rule.enabled ? 1 : 0;
        if (settings->rules.size() != enabled) return "active rules differ from the enabled codes";
        for (std::size_t i = 0; i < settings->rules.size(); ++i) {
            const RuleSettings* rule = rule_settings_get(settings->rule_settings, settings->rules[i]->code());
            if (rule == nullptr || !rule->enabled) return "an active rule that is not enabled";
            if (i > 0 && !(settings->rules[i - 1]->code() < settings->rules[i]->code())) {
                return "active rules out of code order";
            }
        }
    }
    return {};
}

}  // namespace oxle::fuzz
