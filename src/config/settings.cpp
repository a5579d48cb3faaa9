/*
 * Builds the built-in rule settings: every code in lint::RULE_CODES gets an entry whose options
 * come from a per-code default table and whose enabled flag is set when the code is in the
 * default-enabled list. The lookup helpers search by string_view through the maps' transparent
 * comparator, so no temporary string is built.
 */
#include "config/settings.h"

#include <algorithm>
#include <array>

namespace oxle::config {
namespace {

constexpr std::array<std::string_view, 17> kDefaultEnabled = {
    "MK001", "MK002", "MK003", "MK004", "MK005", "MK006", "MK007", "MK101", "MK201",
    "MK203", "MK204", "MK205", "MK206", "MK207", "MK211", "MK212", "MK214",
};

Array strings(std::initializer_list<const char*> texts) {
    Array out;
    for (const char* text : texts) out.emplace_back(text);
    return out;
}

// Matching is exact, so codes must already be upper-case; a code without defaults gets an empty
// options table.
Table default_options(std::string_view code) {
    if (code == "MK101") {
        return {{"max", Value(120)}, {"ignore-comments", Value(true)}, {"ignore-recipes", Value(true)}};
    }
    if (code == "MK102") return {{"style", Value("upper-case")}};
    if (code == "MK103") return {{"style", Value("lower-case")}};
    if (code == "MK104") return {{"max-lines", Value(10)}};
    if (code == "MK201") return {{"placement", Value("auto")}, {"command-targets", Value(Array{})}};
    if (code == "MK208") return {{"external-variables", Value(Array{})}};
    if (code == "MK215") return {{"required", Value(strings({"all", "clean", "test"}))}};
    return {};
}

}  // namespace

// Severity stays absent, so each rule keeps its own; if RULE_CODES listed a code twice, emplace
// would keep the first entry.
RuleSettingsMap default_rule_settings() {
    RuleSettingsMap map;
    for (std::string_view code : lint::RULE_CODES) {
        RuleSettings entry;
        entry.options = default_options(code);
        // A linear search over the 17 default codes, done once per rule code.
        entry.enabled = std::find(kDefaultEnabled.begin(), kDefaultEnabled.end(), code) != kDefaultEnabled.end();
        map.emplace(std::string(code), std::move(entry));
    }
    return map;
}

// The pointer stays valid while the entry is in the map, since std::map insertions do not move
// existing nodes.
const RuleSettings* rule_settings_get(const RuleSettingsMap& rule_settings, std::string_view code) {
    auto found = rule_settings.find(code);
    return found == rule_settings.end() ? nullptr : &found->second;
}

RuleSettings* rule_settings_get(RuleSettingsMap& rule_settings, std::string_view code) {
    auto found = rule_settings.find(code);
    return found == rule_settings.end() ? nullptr : &found->second;
}

const Value* toml_table_get(const Table& table, std::string_view key) {
    auto found = table.find(key);
    return found == table.end() ? nullptr : &found->second;
}

}  // namespace oxle::config
