/*
 * Checks that parse_settings turns TOML text into Settings: the list of active rule objects, the
 * per-rule severities and options, the global settings, the path and the per-file ignores. Every
 * case goes through settings_from, which runs parse_toml and then parse_settings on the root
 * table, so syntax errors and schema errors come back through the same Result. The error cases
 * compare the whole message chain, outer context first, and show that the path dir/pyproject.toml
 * adds "tool.oxle." before section names. The selection cases fix the order in which the dialect,
 * the global code lists, the rules table, ignore.rules and the rule sections are applied.
 */
#include "config/schema.h"

#include <gtest/gtest.h>

#include "config/rule_factory.h"
#include "config/toml_reader.h"
#include "lint/lint_rule.h"
#include "syntax/parsed_file.h"

namespace oxle::config {
namespace {

// With the path dir/pyproject.toml the expected messages name keys under "tool.oxle.", and with no
// path they name them bare, so the path has to reach parse_settings unchanged.
Result<Settings> settings_from(const std::string& text, std::optional<std::string> path = std::nullopt) {
    auto table = parse_toml(text);
    // A TOML syntax error is returned as parse_toml gave it, with no schema context wrapped around
    // it.
    if (!table) return std::unexpected(table.error());
    return parse_settings(Value(std::move(*table)), std::move(path));
}

// Keeps the order of settings.rules, so the expected code lists in the selection cases have to
// follow the order parse_settings builds.
std::vector<std::string> active_codes(const Settings& settings) {
    std::vector<std::string> codes;
    for (const auto& rule : settings.rules) codes.emplace_back(rule->code());
    return codes;
}

// Dereferences without a check: rule_settings_get returns nullptr for unknown or lower-case codes,
// so callers pass an exact upper-case code that is in the map.
const RuleSettings& rule(const Settings& settings, std::string_view code) {
    return *rule_settings_get(settings.rule_settings, code);
}

using Chain = std::vector<std::string>;

// Each case gives the text, an optional path and the expected messages, outermost first; a chain
// of one message means the error carries no wrapping context.
TEST(ParseSettings, EveryMessageOfABadConfiguration) {
    struct Case {
        std::string text;
        std::optional<std::string> path;
        Chain chain;
    };
    // With this path, section names in the messages gain the "tool.oxle." prefix, as the paired
    // "global = 5" cases show.
    const std::string pyproject = "dir/pyproject.toml";
    const std::vector<Case> cases = {
        {"global = 5", {}, {"Invalid global settings", "invalid type: integer `5`, expected struct GlobalConfig\n"}},
        {"global = 5", pyproject,
         {"Invalid tool.oxle.global settings", "invalid type: integer `5`, expected struct GlobalConfig\n"}},
        {"global = { disable = [\"MK999\"] }", {}, {"Unknown rule: MK999"}},
        {"global = { fixable = [\"mk1010\"] }", {}, {"Unknown rule: mk1010"}},
        // The code lists are validated before the dialect.
        {"global = { disable = [\"nope\"], dialect = \"posix2023\" }", {}, {"Unknown rule: nope"}},
        {"global = { dialect = \"GNU\" }", {},
         {"Unsupported dialect 'GNU'; use gnu, posix2017, or posix2024 (posix aliases posix2017)"}},
        {"global = { dialect = \"posix2023\" }", {},
         {"Unsupported dialect 'posix2023'; use gnu, posix2017, or posix2024 (posix aliases posix2017)"}},
        {"global = { dialect = 1979-05-27 }", {},
         {"Unsupported dialect '1979-05-27'; use gnu, posix2017, or posix2024 (posix aliases posix2017)"}},
        {"rules = 1", {}, {"rules must be a TOML table"}},
        {"rules = { mk999 = {} }", {}, {"Unknown rule: mk999"}},
        {"rules = { mk101 = 1 }", {}, {"Rule mk101 must be configured as a table"}},
        {"rules = { MK101 = { severity = \" error\" } }", {}, {"Unsupported severity:  error"}},
        {"rules = { MK101 = { options = { Max = 1 } } }", {}, {"Unknown option 'Max' for rule MK101"}},
        {"mk101 = 1", {}, {"Invalid mk101 settings", "Rule MK101 must be configured as a table"}},
        {"[MK104]\nenabled = \"no\"", {}, {"Invalid MK104 settings", "enabled must be a boolean"}},
        {"[MK104]\nseverity = 3", {}, {"Invalid MK104 settings", "severity must be a string"}},
        {"[MK104]\nseverity = \"loud\"", pyproject, {"Invalid tool.oxle.MK104 settings", "Unsupported severity: loud"}},
        {"[MK101]\nMax = 1", {}, {"Invalid MK101 settings", "Unknown option 'Max' for rule MK101"}},
        {"[MK105]\nanything = 1", {}, {"Invalid MK105 settings", "Unknown option 'anything' for rule MK105"}},
        {"ignore = []", {}, {"ignore must be a TOML table"}},
        {"ignore = { paths = \"build\" }", {}, {"ignore.paths must be an array"}},
        {"ignore = { rules = [1] }", {}, {"ignore.rules entries must be strings"}},
        {"ignore = { rules = [\"MK000\"] }", {}, {"Unknown rule: MK000"}},
        {"per-file-ignores = 1", {}, {"per-file-ignores must be a TOML table"}},
        {"per-file-ignores = { \"*.mk\" = \"MK101\" }", {}, {"per-file-ignores.*.mk must be an array"}},
        {"per-file-ignores = { \"*.mk\" = [\"MK1\"] }", {}, {"Unknown rule: MK1"}},
        {"MK999 = {}", {}, {"Unknown configuration section: MK999"}},
        {"foo = 1", pyproject, {"Unknown configuration section: tool.oxle.foo"}},
        {"Global = {}", {}, {"Unknown configuration section: Global"}},
        {"RULES = {}", {}, {"Unknown configuration section: RULES"}},
        // The rule factory's messages stand alone, behind the key prefix only.
        {"[MK101]\nline-length = 0", pyproject, {"tool.oxle.MK101.line-length must be positive"}},
        {"[MK101]\nmax = \"x\"", {}, {"MK101.line-length must be an integer"}},
        {"[MK201]\ncommand-targets = [\"a b\"]", {},
         {"MK201.command-targets entries must be literal target names without whitespace or Make metacharacters"}},
    };
    // ASSERT stops at the first case that parses, because error() must not be read from a
    // successful result.
    for (const Case& c : cases) {
        auto settings = settings_from(c.text, c.path);
        ASSERT_FALSE(settings) << c.text;
        EXPECT_EQ(settings.error().chain(), c.chain) << c.text;
    }
    // parse_toml succeeds only with a table, so a non-table root can only be reached by calling
    // parse_settings directly.
    EXPECT_EQ(parse_settings(Value(5), std::nullopt).error().chain(), Chain{"Configuration root must be a TOML table"});
}

// An empty text goes through the whole pipeline; 17 is the number of rules enabled by default, the
// same 17 codes listed in the selection cases.
TEST(ParseSettings, EmptyTableGivesTheDefaults) {
    auto settings = settings_from("", "conf.toml");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->rules.size(), 17u);
    EXPECT_EQ(settings->rule_settings, default_rule_settings());
    EXPECT_EQ(settings->global, GlobalConfig::defaults());
    EXPECT_EQ(settings->path, "conf.toml");
    EXPECT_TRUE(settings->per_file_ignores.empty());
}

// posix and posix2017 drop MK201 and add MK301, and posix2024 only adds MK301. A given enable list
// replaces the whole set, dialect additions included. disable comes before extend-enable, so MK101
// is disabled and then enabled again.
TEST(ParseSettings, SelectionOrderDecidesWhichRulesAreEnabled) {
    struct Case {
        std::string text;
        std::vector<std::string> enabled;
    };
    // Listed in sorted code order, the order in which the active rules come out.
    const std::vector<std::string> defaults = {"MK001", "MK002", "MK003", "MK004", "MK005", "MK006",
                                               "MK007", "MK101", "MK201", "MK203", "MK204", "MK205",
                                               "MK206", "MK207", "MK211", "MK212", "MK214"};
    // Filters without reordering, so expected lists stay in the sorted order of the active list.
    auto without = [&](std::string_view removed) {
        std::vector<std::string> out;
        for (const auto& code : defaults) {
            if (code != removed) out.push_back(code);
        }
        return out;
    };
    // MK301 goes last because it sorts after every default code.
    auto with_mk301 = [](std::vector<std::string> codes) {
        codes.push_back("MK301");
        return codes;
    };
    const std::vector<Case> cases = {
        {"global = { dialect = \"posix\" }", with_mk301(without("MK201"))},
        {"global = { dialect = \"posix2017\" }", with_mk301(without("MK201"))},
        {"global = { dialect = \"posix2024\" }", with_mk301(defaults)},
        {"global = { dialect = \"posix\", enable = [\"MK001\"] }", {"MK001"}},
        {"global = { dialect = \"posix\", extend-enable = [\"mk201\"] }", with_mk301(defaults)},
        {"global = { enable = [] }", {}},
        {"global = { disable = [\"MK101\"], extend-enable = [\"MK101\"], extend-disable = [\"MK001\"] }",
         without("MK001")},
        // Naming a rule in `rules` enables it unless `enabled` is the boolean false.
        {"rules = { MK104 = { severity = \"error\" }, MK001 = { enabled = false } }", [&] {
             // With MK001 removed, index 7 holds MK201, so MK104 lands between MK101 and MK201.
             auto codes = without("MK001");
             codes.insert(codes.begin() + 7, "MK104");
             return codes;
         }()},
        {"rules = { MK104 = { enabled = \"no\" } }", [&] {
             // Index 8 of the defaults is MK201, so MK104 again lands right after MK101. A
             // non-boolean enabled here is no error and still enables the rule, while the same key
             // in a [MK104] section is refused.
             auto codes = defaults;
             codes.insert(codes.begin() + 8, "MK104");
             return codes;
         }()},
        // A rule section alone does not enable its rule.
        {"[MK104]\nseverity = \"error\"", defaults},
        // ignore.rules comes after `rules`, rule sections after ignore.rules.
        {"rules = { MK104 = {} }\nignore = { rules = [\"MK104\", \"mk101\"] }", without("MK101")},
        {"ignore = { rules = [\"MK101\"] }\n[MK101]\nenabled = true", defaults},
    };
    for (const Case& c : cases) {
        auto settings = settings_from(c.text);
        // gtest builds the streamed message only when the assertion fails, so error() is read only
        // from a failed parse.
        ASSERT_TRUE(settings) << c.text << ": " << settings.error().to_string();
        EXPECT_EQ(active_codes(*settings), c.enabled) << c.text;
    }
}

TEST(ParseSettings, SeveritiesAndOptions) {
    // The rules table is applied first and the [MK101] section overrides it. Section keys are
    // applied in byte order, so ignore_comments, then line-length (stored as max = 100), then max
    // = 90.
    auto settings = settings_from(R"(
rules = { MK104 = { severity = "error" }, MK102 = { severity = 3 }, MK101 = { max = 50, options = { ignore_recipes = false } } }
[MK101]
line-length = 100
max = 90
ignore_comments = false
[MK105]
severity = "WARN"
[mk105]
severity = "info"
[MK106]
)");
    ASSERT_TRUE(settings) << settings.error().to_string();
    EXPECT_EQ(rule(*settings, "MK104").severity, lint::Severity::Error);
    // A non-string severity inside the rules table is ignored, not refused, while a rule section
    // reports "severity must be a string".
    EXPECT_EQ(rule(*settings, "MK102").severity, std::nullopt);
    const Table& options = rule(*settings, "MK101").options;
    // ignore_recipes, given under the rules entry's options table, comes out as ignore-recipes.
    EXPECT_EQ(options.at("max"), Value(90));  // line-length first in key order, then max replaces it
    EXPECT_EQ(options.at("ignore-comments"), Value(false));
    EXPECT_EQ(options.at("ignore-recipes"), Value(false));
    // line-length is only an alias stored under max, so no key of that name is kept.
    EXPECT_EQ(options.count("line-length"), 0u);
    // MK105 is applied before mk105 (byte order), so the lower-case section wins.
    EXPECT_EQ(rule(*settings, "MK105").severity, lint::Severity::Info);
    EXPECT_EQ(rule(*settings, "MK106").severity, std::nullopt);
    // rule_state turns the merged option table and the global settings into the typed MK101 state:
    // the max of 90 and the two options set to false.
    auto state = config::rule_state("MK101", options, settings->global);
    ASSERT_TRUE(state) << state.error().to_string();
    EXPECT_EQ(std::get<lint::LineLengthState>(*state), (lint::LineLengthState{90, false, false}));
    // The active MK101 object carries that state: a 95-character comment is too long for it.
    ASSERT_EQ(settings->rules[7]->code(), "MK101");
    // "# " plus 93 characters is 95 characters, over the configured 90 but under the default 120,
    // so exactly one finding shows that the rule object got the parsed max.
    const std::string text = "# " + std::string(93, 'x') + "\n";
    EXPECT_EQ(settings->rules[7]->check(syntax::parse_makefile(text), text).size(), 1u);
}

// In `rules` the options live under `options`; an option key beside `enabled` is passed over.
TEST(ParseSettings, RulesEntryReadsOptionsOnlyFromItsOptionsTable) {
    // max = 50 sits beside enabled, not under options, so the options stay equal to the defaults.
    auto settings = settings_from("rules = { MK101 = { enabled = true, max = 50 } }");
    ASSERT_TRUE(settings) << settings.error().to_string();
    EXPECT_EQ(rule(*settings, "MK101").options, default_rule_settings().at("MK101").options);
    // Inside options the underscored alias line_length is accepted and stored as max.
    settings = settings_from("rules = { MK101 = { options = { line_length = 50 } } }");
    ASSERT_TRUE(settings) << settings.error().to_string();
    EXPECT_EQ(rule(*settings, "MK101").options.at("max"), Value(50));
}

TEST(ParseSettings, EmptyRuleSectionResetsTheSeverity) {
    // The rules entry enables MK104 with severity error; the empty section after it clears the
    // severity but leaves the rule enabled.
    auto settings = settings_from("rules = { MK104 = { severity = \"error\" } }\n[MK104]\n");
    ASSERT_TRUE(settings);
    EXPECT_EQ(rule(*settings, "MK104").severity, std::nullopt);
    EXPECT_TRUE(rule(*settings, "MK104").enabled);
}

TEST(ParseSettings, SeverityWords) {
    // Letter case does not matter, and WARN and Warning both give Warning. Surrounding spaces are
    // not trimmed: "error " fails, and the message keeps the space.
    EXPECT_EQ(parse_severity("WARN").value(), lint::Severity::Warning);
    EXPECT_EQ(parse_severity("Warning").value(), lint::Severity::Warning);
    EXPECT_EQ(parse_severity("ERROR").value(), lint::Severity::Error);
    EXPECT_EQ(parse_severity("info").value(), lint::Severity::Info);
    EXPECT_EQ(parse_severity("error ").error().to_string(), "Unsupported severity: error ");
}

TEST(ParseSettings, IgnoreAndPerFileIgnores) {
    auto settings = settings_from(R"(
global = { exclude = ["a/**"] }
ignore = { paths = ["b/**", "c"] }
per-file-ignores = { "*.mk" = ["mk101", "MK101"], "gen/**" = [] }
)");
    ASSERT_TRUE(settings) << settings.error().to_string();
    // ignore.paths entries are appended after global.exclude's own entries, in their given order.
    EXPECT_EQ(settings->global.exclude, (std::vector<std::string>{"a/**", "b/**", "c"}));
    // Codes are upper-cased but duplicates are kept, and a pattern with an empty list is kept too.
    EXPECT_EQ(settings->per_file_ignores,
              (PerFileIgnores{{"*.mk", {"MK101", "MK101"}}, {"gen/**", {}}}));
}

// The lists are compared with exact codes later, so a code typed in any letter case must come out
// upper-case; before, `fixable = ["mk105"]` silently dropped every fix.
TEST(ParseSettings, CodeListsOfGlobalInAnyLetterCase) {
    auto settings = settings_from(
        "[global]\n"
        "fixable = [\"mk105\", \"Mk001\"]\n"
        "unfixable = [\"mk001\"]\n"
        "enable = [\"mk001\", \"mK105\"]\n"
        "disable = [\"mk002\"]\n"
        "extend-enable = [\"mk104\"]\n"
        "extend-disable = [\"mk105\"]\n");
    ASSERT_TRUE(settings) << settings.error().to_string();
    EXPECT_EQ(settings->global.fixable, (std::vector<std::string>{"MK105", "MK001"}));
    EXPECT_EQ(settings->global.unfixable, (std::vector<std::string>{"MK001"}));
    EXPECT_EQ(settings->global.enable, (std::vector<std::string>{"MK001", "MK105"}));
    EXPECT_EQ(settings->global.disable, (std::vector<std::string>{"MK002"}));
    EXPECT_EQ(settings->global.extend_enable, (std::vector<std::string>{"MK104"}));
    EXPECT_EQ(settings->global.extend_disable, (std::vector<std::string>{"MK105"}));
    // enable gives MK001 and MK105, disable drops MK002, which was not on, extend-enable adds
    // MK104 and extend-disable removes MK105.
    EXPECT_EQ(active_codes(*settings), (std::vector<std::string>{"MK001", "MK104"}));
}

TEST(RuleSelection, SetRulesEnabledAndValidation) {
    RuleSettingsMap map = default_rule_settings();
    // Codes are accepted in any letter case, as with the global lists.
    EXPECT_TRUE(set_rules_enabled(map, {"mk104", "MK105"}, true));
    EXPECT_TRUE(map.at("MK104").enabled && map.at("MK105").enabled);
    EXPECT_EQ(set_rules_enabled(map, {"MK106", "bogus"}, true).error().to_string(), "Unknown rule: bogus");
    std::vector<std::string> none;
    // An empty list succeeds and stays empty.
    EXPECT_TRUE(canonicalize_rule_codes(none));
    std::vector<std::string> typed = {"mk001", "Mk101"};
    EXPECT_TRUE(canonicalize_rule_codes(typed));
    EXPECT_EQ(typed, (std::vector<std::string>{"MK001", "MK101"}));
    std::vector<std::string> unknown = {"mk001", "mk1000"};
    // The message keeps the code as it was typed, not upper-cased.
    EXPECT_EQ(canonicalize_rule_codes(unknown).error().to_string(), "Unknown rule: mk1000");
}

TEST(OptionHelpers, NormaliseAndCheck) {
    // Underscored aliases map to the canonical key of each rule: MK101's line_length becomes max,
    // MK201's command_targets becomes command-targets.
    EXPECT_EQ(normalize_rule_option("MK101", "line_length").value(), "max");
    EXPECT_EQ(normalize_rule_option("MK201", "command_targets").value(), "command-targets");
    // Option names are case-sensitive: Style fails for MK102. MK001 accepts no style option at
    // all.
    EXPECT_FALSE(normalize_rule_option("MK102", "Style"));
    EXPECT_FALSE(normalize_rule_option("MK001", "style"));
    EXPECT_EQ(string_array_option(Value(Array{Value("a"), Value("b")}), "L").value(),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(string_array_option(Value("a"), "L").error().to_string(), "L must be an array");
    EXPECT_EQ(string_array_option(Value(Array{Value(1)}), "L").error().to_string(), "L entries must be strings");
    // An empty name, plain names and names with slashes and dots pass.
    EXPECT_TRUE(check_literal_target_names({"", "all", "dist/x.tar"}, "L"));
    // The literal is split after \xA0 so that b is not read as part of the hex escape. Each entry
    // holds a Make metacharacter or whitespace and has to be refused.
    for (std::string bad : {"a$", "a%", "a:b", "#", "a;", "a=b", "a\\b", "a\tb", "a\xC2\xA0" "b"}) {
        EXPECT_FALSE(check_literal_target_names({bad}, "L")) << bad;
    }
}

}  // namespace
}  // namespace oxle::config
