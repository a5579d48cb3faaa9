/*
 * Turns the configured options of each enabled rule into a validated state record and then into a
 * rule object. rule_state chooses the option reader for the codes that take options, and each
 * reader stops at the first invalid option and passes its error on. make_rule hands the matching
 * state to the rule's maker, and codes without a dedicated maker go to make_pending_rule.
 * resolve_rules walks RULE_CODES in order, skips disabled entries and stores the built list in the
 * settings only after every rule has been built.
 */
#include "lint/rule_factory.h"

#include <stdexcept>

#include <fmt/format.h>

#include "config/settings.h"
#include "lint/rule_codes.h"
#include "rules/pending_rules.h"
#include "rules/rule_makers.h"

namespace oxle::lint {
namespace {

using config::Table;

Result<RuleState> line_length_state(const Table& options) {
    // The options are read in a fixed order, so when several are invalid the error for "max" is
    // the one reported.
    auto max = integer_option(options, "MK101", "max", 120);
    if (!max) return std::unexpected(max.error());
    auto ignore_comments = bool_option(options, "MK101", "ignore-comments");
    if (!ignore_comments) return std::unexpected(ignore_comments.error());
    auto ignore_recipes = bool_option(options, "MK101", "ignore-recipes");
    if (!ignore_recipes) return std::unexpected(ignore_recipes.error());
    return LineLengthState{*max, *ignore_comments, *ignore_recipes};
}

Result<RuleState> naming_state(const Table& options, std::string_view code, NamingStyle fallback) {
    auto style = naming_style_option(options, code, fallback);
    if (!style) return std::unexpected(style.error());
    return NamingState{*style};
}

Result<RuleState> recipe_length_state(const Table& options) {
    auto max_lines = integer_option(options, "MK104", "max-lines", 10);
    if (!max_lines) return std::unexpected(max_lines.error());
    return RecipeLengthState{*max_lines};
}

Result<RuleState> phony_state(const Table& options) {
    auto placement = placement_option(options, "MK201");
    if (!placement) return std::unexpected(placement.error());
    auto configured = command_targets_option(options);
    if (!configured) return std::unexpected(configured.error());
    // Configured targets add to the defaults instead of replacing them: configuring "dist" gives
    // the default set plus "dist", and a name already in the defaults collapses into the set.
    std::set<std::string> targets = default_command_targets();
    targets.insert(configured->begin(), configured->end());
    return PhonyCommandTargetsState{std::move(targets), *placement};
}

Result<RuleState> undefined_variable_state(const Table& options, const config::GlobalConfig& global) {
    // The predefined names come from the global section rather than from this rule's options; only
    // the external names are validated here.
    std::set<std::string> predefined = predefined_variable_names(global);
    auto external = external_variables_option(options);
    if (!external) return std::unexpected(external.error());
    return UndefinedVariableState{std::move(predefined), std::set<std::string>(external->begin(), external->end())};
}

Result<RuleState> required_target_state(const Table& options) {
    auto required = required_targets_option(options);
    if (!required) return std::unexpected(required.error());
    return RequiredTargetState{std::move(*required)};
}

// Only the exact word selects the newer edition; "posix" and "posix2017" both mean 2017.
PosixEditionState posix_edition_state(const config::GlobalConfig& global) {
    return {global.dialect == "posix2024" ? PosixEdition::Posix2024 : PosixEdition::Posix2017};
}

template <class State>
const State& expect_state(std::string_view code, const RuleState& state) {
    // get_if gives null when the variant holds another alternative, so a mismatch between
    // rule_state and make_rule becomes a logic_error naming the code instead of a read of the
    // wrong alternative.
    if (const State* found = std::get_if<State>(&state)) return *found;
    throw std::logic_error(fmt::format("rule {} was given the state of another rule", code));
}

}  // namespace

Result<RuleState> rule_state(std::string_view code, const Table& options, const config::GlobalConfig& global) {
    // Codes are checked against RULE_CODES first, so only a known code without options falls
    // through to the monostate at the end.
    if (!rule_code_index(code)) return std::unexpected(Error::format("Unknown rule: {}", code));
    if (code == "MK101") return line_length_state(options);
    if (code == "MK102") return naming_state(options, code, NamingStyle::UpperCase);
    if (code == "MK103") return naming_state(options, code, NamingStyle::LowerCase);
    if (code == "MK104") return recipe_length_state(options);
    if (code == "MK201") return phony_state(options);
    if (code == "MK208") return undefined_variable_state(options, global);
    // MK209 takes its entry targets from the global section; its own options are not read.
    if (code == "MK209") return UnreachableTargetState{global.entry_targets};
    if (code == "MK215") return required_target_state(options);
    if (code == "MK301") return posix_edition_state(global);
    return RuleState();
}

std::shared_ptr<const LintRule> make_rule(std::string_view code, const RuleState& state) {
    if (code == "MK001") return rules::make_mk001();
    if (code == "MK002") return rules::make_mk002();
    if (code == "MK003") return rules::make_mk003();
    if (code == "MK004") return rules::make_mk004();
    if (code == "MK005") return rules::make_mk005();
    if (code == "MK006") return rules::make_mk006();
    if (code == "MK007") return rules::make_mk007();
    if (code == "MK101") return rules::make_mk101(expect_state<LineLengthState>(code, state));
    if (code == "MK102") return rules::make_mk102(expect_state<NamingState>(code, state));
    if (code == "MK103") return rules::make_mk103(expect_state<NamingState>(code, state));
    if (code == "MK104") return rules::make_mk104(expect_state<RecipeLengthState>(code, state));
    if (code == "MK105") return rules::make_mk105();
    if (code == "MK106") return rules::make_mk106();
    // Every other code, including MK201 and the rules after it, goes to make_pending_rule with the
    // state passed on unchanged.
    return rules::make_pending_rule(code, state);
}

Result<std::shared_ptr<const LintRule>> build_rule(std::string_view code, const Table& options,
                                                   const config::GlobalConfig& global) {
    auto state = rule_state(code, options, global);
    if (!state) return std::unexpected(state.error());
    return make_rule(code, *state);
}

Result<void> resolve_rules(config::Settings& settings) {
    std::vector<std::shared_ptr<const LintRule>> rules;
    for (std::string_view code : RULE_CODES) {
        const config::RuleSettings* entry = config::rule_settings_get(settings.rule_settings, code);
        // Every code needs an entry, enabled or not; a missing one is treated as a programming
        // fault rather than a configuration error.
        if (entry == nullptr) throw std::logic_error(fmt::format("rule_settings lacks an entry for {}", code));
        if (!entry->enabled) continue;
        auto rule = build_rule(code, entry->options, settings.global);
        // Returning here leaves settings.rules as it was, because the local list is moved into the
        // settings only after the loop completes.
        if (!rule) return std::unexpected(rule.error());
        rules.push_back(std::move(*rule));
    }
    settings.rules = std::move(rules);
    return {};
}

}  // namespace oxle::lint
