/*
 * Turns each enabled rule's stored options into a lint::RuleState and hands that to
 * rules::make_rule. resolve_rules walks lint::RULE_CODES in order and skips disabled entries. For
 * each other code it calls build_rule, which gets the validated state from rule_state. rule_state
 * dispatches on the code to a reader, and each reader starts from the rule's default record.
 */
#include "config/rule_factory.h"

#include <stdexcept>

#include <fmt/format.h>

#include "config/rule_options.h"
#include "config/settings.h"
#include "lint/rule_codes.h"
#include "rules/rule_set.h"

namespace oxle::config {
namespace {

using lint::RuleState;

// Each reader starts from the record the rule holds by default, so the defaults are written once,
// with the rules, and only configured options change it.
template <class State>
State default_state(std::string_view code) {
    // std::get throws std::bad_variant_access when the default for `code` holds another
    // alternative, so each caller must name the state type matching its code.
    return std::get<State>(rules::default_rule_state(code));
}

Result<RuleState> line_length_state(const Table& options) {
    auto state = default_state<lint::LineLengthState>("MK101");
    // The default max is the fallback, so an absent option keeps it and a present one must be a
    // positive integer.
    auto max = integer_option(options, "MK101", "max", state.max);
    if (!max) return std::unexpected(max.error());
    // Absent flags come out true from bool_option; the default record's own flag values are not
    // consulted for these two fields.
    auto ignore_comments = bool_option(options, "MK101", "ignore-comments");
    if (!ignore_comments) return std::unexpected(ignore_comments.error());
    auto ignore_recipes = bool_option(options, "MK101", "ignore-recipes");
    if (!ignore_recipes) return std::unexpected(ignore_recipes.error());
    return lint::LineLengthState{*max, *ignore_comments, *ignore_recipes};
}

Result<RuleState> naming_state(const Table& options, std::string_view code) {
    // The default is looked up with the caller's code, so MK102 and MK103 each fall back to their
    // own default style.
    auto style = naming_style_option(options, code, default_state<lint::NamingState>(code).style);
    if (!style) return std::unexpected(style.error());
    return lint::NamingState{*style};
}

Result<RuleState> recipe_length_state(const Table& options) {
    auto fallback = default_state<lint::RecipeLengthState>("MK104").max_lines;
    auto max_lines = integer_option(options, "MK104", "max-lines", fallback);
    if (!max_lines) return std::unexpected(max_lines.error());
    return lint::RecipeLengthState{*max_lines};
}

// Configured command targets are added to the default ones.
Result<RuleState> phony_state(const Table& options) {
    auto state = default_state<lint::PhonyCommandTargetsState>("MK201");
    // Placement is read before command-targets, so when both are invalid the placement message is
    // the one returned.
    auto placement = placement_option(options, "MK201");
    if (!placement) return std::unexpected(placement.error());
    auto configured = command_targets_option(options);
    if (!configured) return std::unexpected(configured.error());
    // The configured names are inserted into the default collection, so they extend the defaults
    // rather than replace them.
    state.command_targets.insert(configured->begin(), configured->end());
    state.placement = *placement;
    return state;
}

Result<RuleState> undefined_variable_state(const Table& options, const GlobalConfig& global) {
    // These names come from the global predefined-variables map; only external-variables is read
    // from the rule's own options.
    std::set<std::string> predefined = predefined_variable_names(global);
    auto external = external_variables_option(options);
    if (!external) return std::unexpected(external.error());
    return lint::UndefinedVariableState{std::move(predefined),
                                        std::set<std::string>(external->begin(), external->end())};
}

Result<RuleState> required_target_state(const Table& options) {
    auto required = required_targets_option(options, default_state<lint::RequiredTargetState>("MK215").required);
    if (!required) return std::unexpected(required.error());
    return lint::RequiredTargetState{std::move(*required)};
}

// Only the exact word selects the newer edition; "posix" and "posix2017" both mean 2017.
lint::PosixEditionState posix_edition_state(const GlobalConfig& global) {
    return {global.dialect == "posix2024" ? lint::PosixEdition::Posix2024 : lint::PosixEdition::Posix2017};
}

}  // namespace

Result<RuleState> rule_state(std::string_view code, const Table& options, const GlobalConfig& global) {
    // Unknown codes are rejected before dispatch. A known code with no branch below gets a
    // default-constructed RuleState and reads no options.
    if (!lint::rule_code_index(code)) return std::unexpected(Error::format("Unknown rule: {}", code));
    if (code == "MK101") return line_length_state(options);
    if (code == "MK102" || code == "MK103") return naming_state(options, code);
    if (code == "MK104") return recipe_length_state(options);
    if (code == "MK201") return phony_state(options);
    if (code == "MK208") return undefined_variable_state(options, global);
    // MK209 copies the global entry_targets and reads no rule options.
    if (code == "MK209") return lint::UnreachableTargetState{global.entry_targets};
    if (code == "MK215") return required_target_state(options);
    if (code == "MK301") return posix_edition_state(global);
    return RuleState();
}

Result<std::shared_ptr<const lint::LintRule>> build_rule(std::string_view code, const Table& options,
                                                         const GlobalConfig& global) {
    auto state = rule_state(code, options, global);
    if (!state) return std::unexpected(state.error());
    return rules::make_rule(code, *state);
}

Result<void> resolve_rules(Settings& settings) {
    std::vector<std::shared_ptr<const lint::LintRule>> rules;
    for (std::string_view code : lint::RULE_CODES) {
        const RuleSettings* entry = rule_settings_get(settings.rule_settings, code);
        // A missing entry is treated as a programming error and thrown, not returned as a
        // configuration error.
        if (entry == nullptr) throw std::logic_error(fmt::format("rule_settings lacks an entry for {}", code));
        if (!entry->enabled) continue;
        auto rule = build_rule(code, entry->options, settings.global);
        if (!rule) return std::unexpected(rule.error());
        rules.push_back(std::move(*rule));
    }
    settings.rules = std::move(rules);
    return {};
}

}  // namespace oxle::config
