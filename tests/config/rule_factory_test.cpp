/*
 * Tests turning a rule's option table into a validated state and a rule object. rule_state checks
 * one rule's options against the global configuration and returns a variant state or an error, and
 * build_rule must agree with it, which state_of checks on every call. resolve_rules builds the
 * rule list of a Settings from its enabled entries. The cases cover defaults, accepted spellings,
 * normalisation into sets, every rejection message, and order and equality against the registry.
 */
#include "config/rule_factory.h"

#include <gtest/gtest.h>

#include "config/settings.h"
#include "lint/rule_codes.h"
#include "lint/rule_registry.h"
#include "rules/rule_set.h"

namespace oxle::config {
namespace {

using lint::LineLengthState;
using lint::LintRule;
using lint::NamingState;
using lint::NamingStyle;
using lint::PhonyCommandTargetsState;
using lint::PhonyPlacement;
using lint::PosixEdition;
using lint::PosixEditionState;
using lint::RecipeLengthState;
using lint::RequiredTargetState;
using lint::RULE_CODES;
using lint::RuleState;
using lint::UndefinedVariableState;
using lint::UnreachableTargetState;

// Builds a TOML array of string values.
Array strings(std::initializer_list<const char*> texts) {
    Array out;
    for (const char* text : texts) out.emplace_back(text);
    return out;
}

// Applies a captureless lambda to a default GlobalConfig so a test can set one field inline.
config::GlobalConfig global_with(void (*change)(config::GlobalConfig&)) {
    config::GlobalConfig global;
    change(global);
    return global;
}

// The validated state of one rule; build_rule must agree with it: the same error, or an object
// of that code.
Result<RuleState> state_of(std::string_view code, Table options, config::GlobalConfig global = {}) {
    // Both functions receive identical inputs so their results can be compared.
    auto state = rule_state(code, options, global);
    auto rule = build_rule(code, options, global);
    if (!state) {
        // When validation fails, building must fail too, with an equal error.
        EXPECT_FALSE(rule) << code;
        if (!rule) {
            EXPECT_EQ(rule.error(), state.error());
        }
        return state;
    }
    EXPECT_TRUE(rule) << code;
    // Stops before dereferencing a rule that was not built.
    if (!rule) return state;
    // A built rule reports the code it was asked for.
    EXPECT_EQ((*rule)->code(), code);
    return state;
}

TEST(BuildRule, DefaultOptionsGiveTheDefaultStates) {
    config::RuleSettingsMap defaults = config::default_rule_settings();
    // The default MK101 options give exactly the default LineLengthState.
    EXPECT_EQ(std::get<LineLengthState>(state_of("MK101", defaults.at("MK101").options).value()), LineLengthState{});
    EXPECT_EQ(std::get<NamingState>(state_of("MK102", defaults.at("MK102").options).value()).style,
              NamingStyle::UpperCase);
    // With no options MK103 defaults to lower case, while MK102's default options give upper case.
    EXPECT_EQ(std::get<NamingState>(state_of("MK103", {}).value()).style, NamingStyle::LowerCase);
    EXPECT_EQ(std::get<RecipeLengthState>(state_of("MK104", {}).value()).max_lines, 10u);
    auto phony = std::get<PhonyCommandTargetsState>(state_of("MK201", defaults.at("MK201").options).value());
    EXPECT_EQ(phony.command_targets, PhonyCommandTargetsState{}.command_targets);
    EXPECT_EQ(phony.placement, PhonyPlacement::Auto);
    EXPECT_EQ(std::get<RequiredTargetState>(state_of("MK215", {}).value()).required,
              (std::set<std::string>{"all", "clean", "test"}));
    // MK001 takes no options, so its state is std::monostate.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(state_of("MK001", {}).value()));
}

TEST(BuildRule, ReadsAndNormalisesOptionValues) {
    // Style and placement words are matched regardless of case and accept "_" as well as short
    // forms.
    EXPECT_EQ(std::get<NamingState>(state_of("MK102", {{"style", Value("UPPER_CASE")}}).value()).style,
              NamingStyle::UpperCase);
    EXPECT_EQ(std::get<NamingState>(state_of("MK102", {{"style", Value("lower")}}).value()).style,
              NamingStyle::LowerCase);
    EXPECT_EQ(std::get<PhonyCommandTargetsState>(state_of("MK201", {{"placement", Value("Adjacent")}}).value()).placement,
              PhonyPlacement::Adjacent);
    auto phony = std::get<PhonyCommandTargetsState>(
        state_of("MK201", {{"command-targets", Value(strings({"deploy"}))}}).value());
    std::set<std::string> expected = PhonyCommandTargetsState{}.command_targets;
    expected.insert("deploy");
    EXPECT_EQ(phony.command_targets, expected);
    // The required list replaces the default set; an empty array gives an empty set.
    EXPECT_EQ(std::get<RequiredTargetState>(state_of("MK215", {{"required", Value(Array{})}}).value()).required,
              std::set<std::string>{});
    // Duplicates collapse: {"build", "all", "build"} becomes {"all", "build"}.
    EXPECT_EQ(std::get<RequiredTargetState>(
                  state_of("MK215", {{"required", Value(strings({"build", "all", "build"}))}}).value())
                  .required,
              (std::set<std::string>{"all", "build"}));
    // External variables are deduplicated, and predefined variables come from the keys of the
    // global map, here "CC".
    auto undefined = std::get<UndefinedVariableState>(
        state_of("MK208", {{"external-variables", Value(strings({"HOME", "HOME"}))}},
                 global_with([](config::GlobalConfig& g) { g.predefined_variables = {{"CC", "gcc"}}; }))
            .value());
    EXPECT_EQ(undefined.external_variables, std::set<std::string>{"HOME"});
    EXPECT_EQ(undefined.predefined_variables, std::set<std::string>{"CC"});
    // Entry targets keep their order and duplicates.
    EXPECT_EQ(std::get<UnreachableTargetState>(
                  state_of("MK209", {}, global_with([](config::GlobalConfig& g) { g.entry_targets = {"b", "a", "b"}; })).value())
                  .entry_targets,
              (std::vector<std::string>{"b", "a", "b"}));
    auto edition = [](std::string dialect) {
        config::GlobalConfig global;
        global.dialect = std::move(dialect);
        return std::get<PosixEditionState>(state_of("MK301", {}, global).value()).edition;
    };
    // Plain "posix" selects the 2017 edition.
    EXPECT_EQ(edition("posix2024"), PosixEdition::Posix2024);
    EXPECT_EQ(edition("posix"), PosixEdition::Posix2017);
    EXPECT_EQ(edition("posix2017"), PosixEdition::Posix2017);
}

TEST(BuildRule, AcceptsEveryWordOfTheNamingStylesAndPlacements) {
    struct Case {
        std::string word;
        NamingStyle style;
    };
    for (const Case& c : std::vector<Case>{{"upper-case", NamingStyle::UpperCase}, {"UPPER", NamingStyle::UpperCase},
                                           {"Lower_Case", NamingStyle::LowerCase}, {"lower", NamingStyle::LowerCase}}) {
        EXPECT_EQ(std::get<NamingState>(state_of("MK103", {{"style", Value(c.word)}}).value()).style, c.style) << c.word;
    }
    auto placement = [](const char* word) {
        return std::get<PhonyCommandTargetsState>(state_of("MK201", {{"placement", Value(word)}}).value()).placement;
    };
    EXPECT_EQ(placement("AUTO"), PhonyPlacement::Auto);
    EXPECT_EQ(placement("top"), PhonyPlacement::Top);
    EXPECT_EQ(placement("adjacent"), PhonyPlacement::Adjacent);
    auto line_length = std::get<LineLengthState>(
        state_of("MK101", {{"max", Value(80)}, {"ignore-comments", Value(false)}}).value());
    // The third field, not configured here, keeps its default true.
    EXPECT_EQ(line_length, (LineLengthState{80, false, true}));
    // A configured name that is already a default leaves the set unchanged.
    EXPECT_EQ(std::get<PhonyCommandTargetsState>(
                  state_of("MK201", {{"command-targets", Value(strings({"all", "help"}))}}).value())
                  .command_targets,
              PhonyCommandTargetsState{}.command_targets);
}

TEST(BuildRule, RejectsBadOptionValues) {
    const std::string variable_message =
        "MK208.external-variables entries must be literal variable names without whitespace or Make metacharacters";
    struct Case {
        std::string code;
        Table options;
        std::string message;
    };
    // MK101's "max" option is reported as "line-length"; strings, floats and booleans all fail the
    // integer check; target names reject whitespace, ":", "$" and a no-break space; unknown codes
    // compare case-sensitively.
    const std::vector<Case> cases = {
        {"MK101", {{"max", Value(0)}}, "MK101.line-length must be positive"},
        {"MK101", {{"max", Value(-5)}}, "MK101.line-length must be positive"},
        {"MK101", {{"max", Value("80")}}, "MK101.line-length must be an integer"},
        {"MK101", {{"ignore-comments", Value(1)}}, "MK101.ignore-comments must be a boolean"},
        {"MK104", {{"max-lines", Value(1.5)}}, "MK104.max-lines must be an integer"},
        {"MK102", {{"style", Value("snake")}}, "Unsupported naming style 'snake' for rule MK102"},
        {"MK102", {{"style", Value(1)}}, "MK102.style must be a string"},
        {"MK201", {{"placement", Value("bottom")}},
         "Unsupported placement 'bottom' for rule MK201; expected auto, top, or adjacent"},
        {"MK201", {{"placement", Value(true)}}, "MK201.placement must be a string"},
        {"MK201", {{"command-targets", Value("x")}}, "MK201.command-targets must be an array"},
        {"MK201", {{"command-targets", Value(strings({"a b"}))}},
         "MK201.command-targets entries must be literal target names without whitespace or Make metacharacters"},
        {"MK208", {{"external-variables", Value(strings({""}))}}, variable_message},
        {"MK208", {{"external-variables", Value(strings({"A$B"}))}}, variable_message},
        {"MK208", {{"external-variables", Value(strings({"A*"}))}}, variable_message},
        {"MK208", {{"external-variables", Value(Array{Value(1)})}}, "MK208.external-variables entries must be strings"},
        {"MK215", {{"required", Value(strings({"a:b"}))}},
         "MK215.required entries must be literal target names without whitespace or Make metacharacters"},
        {"MK101", {{"ignore-recipes", Value("no")}}, "MK101.ignore-recipes must be a boolean"},
        {"MK104", {{"max-lines", Value(0)}}, "MK104.max-lines must be positive"},
        {"MK104", {{"max-lines", Value(false)}}, "MK104.max-lines must be an integer"},
        {"MK103", {{"style", Value("camel_case")}}, "Unsupported naming style 'camel_case' for rule MK103"},
        {"MK103", {{"style", Value(Array{})}}, "MK103.style must be a string"},
        {"MK201", {{"command-targets", Value(Array{Value(true)})}}, "MK201.command-targets entries must be strings"},
        {"MK201", {{"command-targets", Value(strings({"$(X)"}))}},
         "MK201.command-targets entries must be literal target names without whitespace or Make metacharacters"},
        // The placement is read before the command targets, so its error comes first.
        {"MK201", {{"placement", Value("x")}, {"command-targets", Value("y")}},
         "Unsupported placement 'x' for rule MK201; expected auto, top, or adjacent"},
        {"MK208", {{"external-variables", Value("HOME")}}, "MK208.external-variables must be an array"},
        {"MK208", {{"external-variables", Value(strings({"A B"}))}}, variable_message},
        {"MK208", {{"external-variables", Value(strings({"OK", "\u00a0X"}))}}, variable_message},
        {"MK215", {{"required", Value(5)}}, "MK215.required must be an array"},
        {"MK215", {{"required", Value(Array{Value("all"), Value(1)})}}, "MK215.required entries must be strings"},
        {"MK215", {{"required", Value(strings({"a\tb"}))}},
         "MK215.required entries must be literal target names without whitespace or Make metacharacters"},
        {"MK999", {}, "Unknown rule: MK999"},
        {"mk101", {}, "Unknown rule: mk101"},
    };
    // Each rejection yields a single-entry chain holding exactly the message.
    for (const Case& c : cases) {
        auto state = state_of(c.code, c.options);
        ASSERT_FALSE(state) << c.message;
        EXPECT_EQ(state.error().chain(), std::vector<std::string>{c.message});
    }
}

TEST(ResolveRules, BuildsEnabledRulesOnlyAndKeepsOldRulesOnFailure) {
    config::Settings settings;
    settings.rule_settings = config::default_rule_settings();
    // An invalid option of a disabled rule is never read.
    settings.rule_settings.at("MK104").options["max-lines"] = Value(0);
    // The defaults enable 17 rules, starting with MK001.
    ASSERT_TRUE(resolve_rules(settings));
    EXPECT_EQ(settings.rules.size(), 17u);
    EXPECT_EQ(settings.rules.front()->code(), "MK001");

    settings.rule_settings.at("MK104").enabled = true;
    auto resolved = resolve_rules(settings);
    ASSERT_FALSE(resolved);
    // Enabling MK104 now reads its bad option, and resolution fails with that message alone.
    EXPECT_EQ(resolved.error().to_string(), "MK104.max-lines must be positive");
    // On failure the previously built list is kept.
    EXPECT_EQ(settings.rules.size(), 17u);

    for (auto& [code, entry] : settings.rule_settings) entry.enabled = true;
    settings.rule_settings.at("MK104").options["max-lines"] = Value(3);
    ASSERT_TRUE(resolve_rules(settings));
    // With every entry enabled, all 32 rules are built in RULE_CODES order.
    ASSERT_EQ(settings.rules.size(), 32u);
    for (std::size_t i = 0; i < RULE_CODES.size(); ++i) EXPECT_EQ(settings.rules[i]->code(), RULE_CODES[i]);
}

TEST(ResolveRules, EveryRuleWithDefaultOptionsEqualsTheRegistry) {
    config::Settings settings;
    settings.rule_settings = config::default_rule_settings();
    for (auto& [code, entry] : settings.rule_settings) entry.enabled = true;
    ASSERT_TRUE(resolve_rules(settings));
    const auto registry = rules::all_rules();
    ASSERT_EQ(settings.rules.size(), registry.size());
    for (std::size_t i = 0; i < registry.size(); ++i) {
        const LintRule& built = *settings.rules[i];
        const LintRule& listed = *registry[i];
        // typeid compares the dynamic types of the built and registry rules.
        EXPECT_EQ(typeid(built), typeid(listed)) << listed.code();
        EXPECT_EQ(built.code(), listed.code());
        // The default option table of the configuration reads like no options at all.
        const std::string code(listed.code());
        // The configuration's default options under its global settings give the same state as no
        // options under GlobalConfig::defaults.
        EXPECT_EQ(rule_state(code, settings.rule_settings.at(code).options, settings.global),
                  rule_state(code, {}, config::GlobalConfig::defaults()))
            << code;
        // That state in turn equals the registry's default state for the code.
        EXPECT_EQ(rule_state(code, {}, config::GlobalConfig::defaults()), rules::default_rule_state(code)) << code;
    }
}

}  // namespace
}  // namespace oxle::config
