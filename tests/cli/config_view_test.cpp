/*
 * Checks the TOML and JSON renderings of the settings made by config_toml_view and
 * config_json_view. expected_json builds a separate JSON reference straight from the Settings
 * fields, and the tests read each TOML view back through toml_as_json to compare with it, so a
 * view may not drop or alter any value. The Effective view writes every setting, ChangedOnly
 * writes only the global lines and rule sections that differ from the built-in settings, and
 * BuiltinDefaults ignores its input. config_json_view takes TOML view text rather than Settings,
 * so the JSON tests always go through the TOML view first.
 */
#include "cli/config_view.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config/loader.h"
#include "config/rule_options.h"
#include "config/schema.h"
#include "config/toml_reader.h"
#include "lint/rule_codes.h"
#include "support/toml_as_json.h"

namespace oxle::cli {
namespace {

using nlohmann::json;

// Parses TOML text and builds settings as read from .oxle.toml, reporting either step's error
// text.
config::Settings settings_from(const std::string& text) {
    auto table = config::parse_toml(text);
    EXPECT_TRUE(table) << table.error().to_string();
    auto settings = config::parse_settings(config::Value(std::move(*table)), std::string(".oxle.toml"));
    EXPECT_TRUE(settings) << settings.error().to_string();
    return std::move(*settings);
}

// The reference the views must match, built from the settings alone.
json json_of_option(const config::Value& value) {
    if (value.is_string()) return value.as_string();
    if (value.is_integer()) return value.as_integer();
    if (value.is_boolean()) return value.as_boolean();
    // Any value that is not a string, integer or boolean is taken to be an array and converted
    // item by item, so nested lists recurse.
    json array = json::array();
    for (const config::Value& item : value.as_array()) array.push_back(json_of_option(item));
    return array;
}

// Global keys use their hyphenated names, and an unset enable becomes an empty list, matching the
// view's enable = [] line. The list keys come from kGlobalListKeys, each holding a member pointer
// read with global.*list.field. Each rule gets enabled, a severity only when one is set, and its
// options under option_display_name, so a stored option name can differ from the one shown.
// per-file-ignores appears only when non-empty.
json expected_json(const config::Settings& settings) {
    const config::GlobalConfig& global = settings.global;
    json root;
    json& section = root["global"];
    section["dialect"] = global.dialect;
    section["respect-gitignore"] = global.respect_gitignore;
    section["unsafe-fixes"] = global.unsafe_fixes;
    section["enable"] = global.enable.value_or(std::vector<std::string>{});
    for (const config::GlobalListKey& list : config::kGlobalListKeys) section[list.key] = global.*list.field;
    section["predefined-variables"] = global.predefined_variables;
    for (const auto& [code, entry] : settings.rule_settings) {
        json& rule = root[code];
        rule["enabled"] = entry.enabled;
        if (entry.severity) rule["severity"] = lint::severity_word(*entry.severity);
        for (const auto& [name, value] : entry.options) {
            rule[std::string(config::option_display_name(code, name))] = json_of_option(value);
        }
    }
    if (!settings.per_file_ignores.empty()) root["per-file-ignores"] = settings.per_file_ignores;
    return root;
}

// The exact global section of the Effective view for the built-in settings, with its keys in this
// fixed order.
constexpr std::string_view kDefaultGlobal =
    "[global]\n"
    "dialect = \"gnu\"\n"
    "respect-gitignore = true\n"
    "unsafe-fixes = false\n"
    "enable = []\n"
    "disable = []\n"
    "extend-enable = []\n"
    "extend-disable = []\n"
    "fixable = []\n"
    "unfixable = []\n"
    "exclude = []\n"
    "include = []\n"
    "include-paths = []\n"
    "entry-targets = []\n"
    "predefined-variables = {}\n";

TEST(ConfigTomlView, DefaultViewLayout) {
    const std::string text = config_toml_view(config::builtin_settings(), ConfigView::Effective);
    // rfind starting at position 0 can only match at the start, so this is a prefix test: the
    // global section, one blank line, then [MK001].
    EXPECT_EQ(text.rfind(std::string(kDefaultGlobal) + "\n[MK001]\nenabled = true\n\n[MK002]\n", 0), 0u) << text;
    // Within a rule section enabled comes first and the options follow in alphabetical order;
    // sections are separated by exactly one blank line.
    EXPECT_NE(text.find("\n\n[MK101]\nenabled = true\nignore-comments = true\nignore-recipes = true\nline-length = 120\n\n"
                        "[MK102]\nenabled = false\nstyle = \"upper-case\"\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n[MK201]\nenabled = true\ncommand-targets = []\nplacement = \"auto\"\n"), std::string::npos);
    EXPECT_NE(text.find("\n[MK215]\nenabled = false\nrequired = [\"all\", \"clean\", \"test\"]\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n\n[MK301]\nenabled = false\n")) << text;
    // The option configured as max is written only under its display name line-length.
    EXPECT_EQ(text.find("\nmax = "), std::string::npos);
    // Reading the whole text back as TOML must give exactly the reference JSON.
    EXPECT_EQ(testing::toml_as_json(text), expected_json(config::builtin_settings()));
}

TEST(ConfigTomlView, ChangedOnlyAndBuiltinDefaults) {
    EXPECT_EQ(config_toml_view(config::builtin_settings(), ConfigView::ChangedOnly), "");

    // An empty `enable` differs from the absent default, but its line equals the default list.
    std::string expected = "[global]\n";
    // enable = [] turns off every rule that is on by default, so each appears with enabled =
    // false, while the global section keeps only its header.
    for (std::string_view code : {"MK001", "MK002", "MK003", "MK004", "MK005", "MK006", "MK007"}) {
        expected += fmt::format("\n[{}]\nenabled = false\n", code);
    }
    // A rule section in this view is written whole, so MK101's unchanged options are listed along
    // with enabled.
    expected += "\n[MK101]\nenabled = false\nignore-comments = true\nignore-recipes = true\nline-length = 120\n";
    expected += "\n[MK201]\nenabled = false\ncommand-targets = []\nplacement = \"auto\"\n";
    for (std::string_view code : {"MK203", "MK204", "MK205", "MK206", "MK207", "MK211", "MK212", "MK214"}) {
        expected += fmt::format("\n[{}]\nenabled = false\n", code);
    }
    EXPECT_EQ(config_toml_view(settings_from("[global]\nenable = []\n"), ConfigView::ChangedOnly), expected);

    const config::Settings changed = settings_from(
        "[global]\ndialect = \"posix\"\npredefined-variables = { CC = \"gcc\" }\n"
        "[MK104]\nseverity = \"warn\"\n[per-file-ignores]\n\"*.mk\" = [\"mk101\"]\n");
    // Setting dialect to posix also turns MK201 off and MK301 on, so both appear though the input
    // names neither, and MK104 appears whole because of its severity. The per-file-ignores key is
    // quoted and the lowercase code comes back uppercased.
    EXPECT_EQ(config_toml_view(changed, ConfigView::ChangedOnly),
              "[global]\ndialect = \"posix\"\npredefined-variables = {\"CC\" = \"gcc\"}\n"
              "\n[MK104]\nenabled = false\nseverity = \"warning\"\nmax-lines = 10\n"
              "\n[MK201]\nenabled = false\ncommand-targets = []\nplacement = \"auto\"\n"
              "\n[MK301]\nenabled = true\n"
              "\n[per-file-ignores]\n\"*.mk\" = [\"MK101\"]\n");
    // The defaults view ignores the settings, per-file-ignores included.
    EXPECT_EQ(config_toml_view(changed, ConfigView::BuiltinDefaults),
              config_toml_view(config::builtin_settings(), ConfigView::Effective));
}

config::Settings settings_with_odd_names() {
    config::Settings settings = config::builtin_settings();
    // One string mixing a quote, backslash, tab, newline, C0 controls, DEL, U+0085, U+2028, a
    // byte-order mark, an accented letter and a character outside the BMP.
    const std::string odd = "q\"uote \\back\tslash\n\x01\x1f\x7f \u0085\u2028\ufeff caf\u00e9 \U0001F600";
    config::GlobalConfig& global = settings.global;
    global.dialect = odd;
    global.enable = std::vector<std::string>{};
    global.exclude = {odd, "", "build/**"};
    // The length argument keeps the embedded NUL; built from the literal alone the string would
    // stop after nul.
    global.include_paths = {std::string("nul\0byte", 8)};
    global.entry_targets = {"all", "\u00e9"};
    // An empty map key and an empty list entry must also survive quoting and reading back.
    global.predefined_variables = {{odd, odd}, {"CC", "gcc"}, {"", "empty key"}};
    global.respect_gitignore = false;
    // at() throws when the code is absent, so MK102, MK215 and MK101 must be present in the
    // built-in rule settings.
    settings.rule_settings.at("MK102").options["style"] = config::Value(odd);
    settings.rule_settings.at("MK215").options["required"] = config::Value(config::Array{config::Value(odd)});
    settings.rule_settings.at("MK101").severity = lint::Severity::Info;
    settings.per_file_ignores = {{odd, {"MK101", "MK102"}}, {"a.b", {}}};
    return settings;
}

// Names holding quotes, backslashes, control and non-ASCII characters read back unchanged.
TEST(ConfigTomlView, ReadsBackThroughTomlToTheSettings) {
    const config::Settings settings = settings_with_odd_names();
    // BuiltinDefaults is left out because it ignores these settings.
    for (ConfigView view : {ConfigView::Effective, ConfigView::ChangedOnly}) {
        const std::string text = config_toml_view(settings, view);
        json read_back = testing::toml_as_json(text);
        json expected = expected_json(settings);
        if (view == ConfigView::ChangedOnly) {
            // Only the changed lines and rules remain; compare those that are there.
            for (const auto& [section, fields] : read_back.items()) {
                // On the non-const expected, operator[] yields null for a missing key, so a key
                // the reference lacks fails this comparison.
                for (const auto& [key, value] : fields.items()) EXPECT_EQ(value, expected[section][key]) << section << "." << key;
            }
            EXPECT_TRUE(read_back.contains("per-file-ignores"));
            // per-file-ignores differs from the defaults and must be written, while unsafe-fixes
            // keeps its default and must be left out.
            EXPECT_FALSE(read_back["global"].contains("unsafe-fixes"));
        } else {
            EXPECT_EQ(read_back, expected);
        }
    }
}

TEST(ConfigJsonView, EqualsTheSettings) {
    for (const config::Settings& settings : {config::builtin_settings(), settings_with_odd_names()}) {
        // Converting the Effective TOML view must give JSON equal to the reference, ending with
        // exactly one newline after the closing brace.
        auto text = config_json_view(config_toml_view(settings, ConfigView::Effective));
        ASSERT_TRUE(text) << text.error().to_string();
        EXPECT_TRUE(text->ends_with("}\n"));
        EXPECT_FALSE(text->ends_with("\n\n"));
        EXPECT_EQ(json::parse(*text), expected_json(settings));
    }
}

TEST(ConfigJsonView, LayoutAndEmptyView) {
    // Empty TOML text is an empty table and renders as {} and a newline.
    EXPECT_EQ(config_json_view("").value(), "{}\n");
    auto text = config_json_view(config_toml_view(config::builtin_settings(), ConfigView::Effective));
    ASSERT_TRUE(text);
    // Keys in byte order: the rule codes come before "global"; two-space indentation.
    EXPECT_EQ(text->rfind("{\n  \"MK001\": {\n    \"enabled\": true\n  },\n", 0), 0u) << *text;
    // Uppercase M sorts before lowercase g in byte order, so the rule codes precede global.
    EXPECT_LT(text->find("\"MK301\""), text->find("\"global\""));
    // Arrays are expanded one element per line, six spaces deep inside a rule section.
    EXPECT_NE(text->find("    \"required\": [\n      \"all\",\n      \"clean\",\n      \"test\"\n    ]"), std::string::npos);
    // Text that does not parse as TOML yields an error instead of JSON.
    EXPECT_FALSE(config_json_view("not toml"));
}

}  // namespace
}  // namespace oxle::cli
