/*
 * Checks the built-in defaults: default_rule_settings holds 32 rules, 17 of them enabled and none
 * with a severity set, and it seeds each rule's option table. Lookups in the rule map and in TOML
 * tables are exact, and GlobalConfig::defaults gives the stated values. The map iterates in sorted
 * code order, which the expected enabled list relies on.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

namespace oxle::config {
namespace {

TEST(DefaultRuleSettings, EnablesTheSeventeenDefaultRules) {
    RuleSettingsMap map = default_rule_settings();
    // Holds every known rule, enabled or not; only the enabled flag says whether it runs.
    ASSERT_EQ(map.size(), 32u);
    std::vector<std::string> enabled;
    for (const auto& [code, entry] : map) {
        if (entry.enabled) enabled.push_back(code);
        // No default sets a severity, so an unset severity after parsing means none was
        // configured.
        EXPECT_FALSE(entry.severity.has_value()) << code;
    }
    EXPECT_EQ(enabled, (std::vector<std::string>{"MK001", "MK002", "MK003", "MK004", "MK005", "MK006", "MK007",
                                                 "MK101", "MK201", "MK203", "MK204", "MK205", "MK206", "MK207",
                                                 "MK211", "MK212", "MK214"}));
}

TEST(DefaultRuleSettings, SeedsTheRuleOptions) {
    RuleSettingsMap map = default_rule_settings();
    EXPECT_TRUE(map.at("MK105").options.empty());
    std::vector<std::string> keys;
    // Keys come back sorted and in hyphenated canonical form, so max comes after the two ignore-
    // keys.
    for (const auto& [key, value] : map.at("MK101").options) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"ignore-comments", "ignore-recipes", "max"}));
    EXPECT_EQ(map.at("MK101").options.at("max"), Value(120));
    EXPECT_EQ(map.at("MK102").options.at("style"), Value("upper-case"));
    EXPECT_EQ(map.at("MK103").options.at("style"), Value("lower-case"));
    EXPECT_EQ(map.at("MK104").options.at("max-lines"), Value(10));
    EXPECT_EQ(map.at("MK201").options.at("placement"), Value("auto"));
    EXPECT_EQ(map.at("MK201").options.at("command-targets"), Value(Array{}));
    EXPECT_EQ(map.at("MK208").options.at("external-variables"), Value(Array{}));
    EXPECT_EQ(map.at("MK215").options.at("required"), Value(Array{Value("all"), Value("clean"), Value("test")}));
}

TEST(Lookups, AreExact) {
    RuleSettingsMap map = default_rule_settings();
    EXPECT_NE(rule_settings_get(map, "MK101"), nullptr);
    // Lookups are case-sensitive, so codes have to be upper-cased before they are looked up.
    EXPECT_EQ(rule_settings_get(map, "mk101"), nullptr);
    EXPECT_EQ(rule_settings_get(map, "MK999"), nullptr);
    Table table = {{"rules", Value(Table{})}};
    EXPECT_NE(toml_table_get(table, "rules"), nullptr);
    EXPECT_EQ(toml_table_get(table, "Rules"), nullptr);
}

TEST(GlobalConfigDefaults, AreTheDocumentedOnes) {
    GlobalConfig global = GlobalConfig::defaults();
    // An unset enable differs from an empty list: an empty list enables no rules, while unset
    // keeps the dialect's default set.
    EXPECT_FALSE(global.enable.has_value());
    EXPECT_TRUE(global.disable.empty());
    EXPECT_FALSE(global.unsafe_fixes);
    EXPECT_TRUE(global.respect_gitignore);
    EXPECT_EQ(global.dialect, "gnu");
    EXPECT_TRUE(global.predefined_variables.empty());
}

}  // namespace
}  // namespace oxle::config
