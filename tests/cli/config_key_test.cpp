/*
 * Checks how config_key_value turns a dotted key into the text of one setting, against the
 * built-in settings and against settings parsed from TOML. Each case pairs a key with the expected
 * text or with none, in which case the lookup must fail with an unknown-key error that names the
 * key. The cases pin down the key grammar: the section part ignores case, the option part accepts
 * hyphens or underscores but keeps its case, and a key names exactly one section and one option.
 */
#include "cli/config_key.h"

#include <gtest/gtest.h>

#include "config/loader.h"
#include "config/schema.h"
#include "config/toml_reader.h"

namespace oxle::cli {
namespace {

// Parses the TOML text, then builds settings as if read from .oxle.toml; either step's failure is
// reported with its error text.
config::Settings settings_from(const std::string& text) {
    auto table = config::parse_toml(text);
    EXPECT_TRUE(table) << table.error().to_string();
    auto settings = config::parse_settings(config::Value(std::move(*table)), std::string(".oxle.toml"));
    EXPECT_TRUE(settings) << settings.error().to_string();
    return std::move(*settings);
}

struct Case {
    std::string key;
    std::optional<std::string> value;  // none: not a known key
};

void expect_lookups(const config::Settings& settings, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto found = config_key_value(settings, c.key);
        if (c.value) {
            // ASSERT returns from this helper, so a wrong outcome for one key skips every case
            // after it.
            ASSERT_TRUE(found) << found.error().to_string();
            EXPECT_EQ(*found, *c.value);
        } else {
            ASSERT_FALSE(found) << *found;
            EXPECT_EQ(found.error().to_string(), "Unknown configuration key: " + c.key);
        }
    }
}

TEST(ConfigKeyValue, EveryKeyFormOfTheDefaults) {
    // global.enable is unknown here because the defaults leave enable unset; MK101.max is unknown
    // because that option is shown as line-length, and MK101.severity because no severity is set.
    // MKOO1 spells the code with the letter O, not zero.
    expect_lookups(config::builtin_settings(),
                   {
                       {"global.respect_gitignore", "true"},
                       {"global.respect-gitignore", "true"},
                       {"GLOBAL.dialect", "gnu"},
                       {"Global.unsafe_fixes", "false"},
                       {"global.exclude", "[]"},
                       {"global.include_paths", "[]"},
                       {"global.entry-targets", "[]"},
                       {"global.extend_disable", "[]"},
                       {"global.predefined-variables", "{}"},
                       {"global.enable", std::nullopt},
                       {"global.Dialect", std::nullopt},
                       {"global.", std::nullopt},
                       {"globals.dialect", std::nullopt},
                       {"dialect", std::nullopt},
                       {"", std::nullopt},
                       {"mk102.style", "upper-case"},
                       {"MK103.style", "lower-case"},
                       {"Mk101.line-length", "120"},
                       {"MK101.line_length", "120"},
                       {"MK101.max", std::nullopt},
                       {"MK101.ignore-comments", std::nullopt},
                       {"MK101.Line-length", std::nullopt},
                       {"MK104.max-lines", "10"},
                       {"MK102.max-lines", std::nullopt},
                       {"MK201.placement", "auto"},
                       {"MK201.command_targets", "[]"},
                       {"MK208.external-variables", "[]"},
                       {"MK215.required", "[\"all\", \"clean\", \"test\"]"},
                       {"MK001.enabled", "true"},
                       {"mk301.enabled", "false"},
                       {"MK101.severity", std::nullopt},
                       {"MK101.enabled.x", std::nullopt},
                       {"MK999.enabled", std::nullopt},
                       {"MKOO1.enabled", std::nullopt},
                       {".enabled", std::nullopt},
                   });
}

TEST(ConfigKeyValue, ConfiguredValues) {
    const config::Settings settings = settings_from(
        "[global]\nexclude = [\"a\\\"b\", \"c\\\\d\"]\npredefined-variables = { CC = \"gcc\" }\n"
        "dialect = \"posix2024\"\n[MK101]\nseverity = \"warn\"\nmax = 80\n[MK102]\nstyle = \"lower\"\n"
        "[MK215]\nrequired = [\"all\"]\n");
    // Strings inside lists and tables come back quoted and escaped, the table as {"CC" = "gcc"};
    // severity "warn" reads as "warning" while style keeps "lower" as written; max = 80 surfaces
    // as line-length; and MK301 reads as enabled under the posix2024 dialect although the built-in
    // value is false.
    expect_lookups(settings, {
                                 {"global.exclude", R"(["a\"b", "c\\d"])"},
                                 {"global.predefined-variables", R"({"CC" = "gcc"})"},
                                 {"global.dialect", "posix2024"},
                                 {"MK101.severity", "warning"},
                                 {"MK101.line-length", "80"},
                                 {"MK102.style", "lower"},
                                 {"MK215.required", R"(["all"])"},
                                 {"MK301.enabled", "true"},
                             });
}

}  // namespace
}  // namespace oxle::cli
