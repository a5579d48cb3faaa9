#include "lint/rule_factory.h"

#include <stdexcept>

#include "base/ascii.h"
#include "base/utf8.h"
#include "base/white_space.h"
#include "config/schema.h"
#include "config/settings.h"
#include "lint/rule_codes.h"

namespace oxle::lint {
namespace {

using config::Table;
using config::Value;

template <class T>
using Built = Result<T>;

const Value* option(const Table& options, std::string_view name) { return config::toml_table_get(options, name); }

// MK101's "max" is written "line-length" in messages, the name users know it by.
std::string_view option_display_name(std::string_view code, std::string_view name) {
    return code == "MK101" && name == "max" ? "line-length" : name;
}

Built<std::uint64_t> integer_option(const Table& options, std::string_view code, std::string_view name,
                                    std::uint64_t fallback) {
    const Value* value = option(options, name);
    if (!value) return fallback;
    std::string_view shown = option_display_name(code, name);
    if (!value->is_integer()) return std::unexpected(Error::format("{}.{} must be an integer", code, shown));
    if (value->as_integer() <= 0) return std::unexpected(Error::format("{}.{} must be positive", code, shown));
    return static_cast<std::uint64_t>(value->as_integer());
}

Built<bool> bool_option(const Table& options, std::string_view code, std::string_view name) {
    const Value* value = option(options, name);
    if (!value) return true;
    if (!value->is_boolean()) return std::unexpected(Error::format("{}.{} must be a boolean", code, name));
    return value->as_boolean();
}

// ASCII letters lower-cased and "_" read as "-", so UPPER_CASE names upper-case.
std::string normalized_word(std::string_view word) {
    std::string out = to_ascii_lower(word);
    for (char& c : out) {
        if (c == '_') c = '-';
    }
    return out;
}

Built<NamingStyle> naming_style_option(const Table& options, std::string_view code, NamingStyle fallback) {
    const Value* value = option(options, "style");
    if (!value) return fallback;
    if (!value->is_string()) return std::unexpected(Error::format("{}.style must be a string", code));
    std::string word = normalized_word(value->as_string());
    if (word == "upper-case" || word == "upper") return NamingStyle::UpperCase;
    if (word == "lower-case" || word == "lower") return NamingStyle::LowerCase;
    return std::unexpected(Error::format("Unsupported naming style '{}' for rule {}", value->as_string(), code));
}

Built<PhonyPlacement> placement_option(const Table& options, std::string_view code) {
    const Value* value = option(options, "placement");
    if (!value) return PhonyPlacement::Auto;
    if (!value->is_string()) return std::unexpected(Error::format("{}.placement must be a string", code));
    std::string word = normalized_word(value->as_string());
    if (word == "auto") return PhonyPlacement::Auto;
    if (word == "top") return PhonyPlacement::Top;
    if (word == "adjacent") return PhonyPlacement::Adjacent;
    return std::unexpected(Error::format("Unsupported placement '{}' for rule {}; expected auto, top, or adjacent",
                                         value->as_string(), code));
}

Built<std::vector<std::string>> target_list_option(const Value& value, std::string_view label) {
    auto names = config::string_array_option(value, label);
    if (!names) return names;
    if (auto checked = config::check_literal_target_names(*names, label); !checked) {
        return std::unexpected(checked.error());
    }
    return names;
}

Built<std::set<std::string>> command_targets_option(const Table& options) {
    std::set<std::string> targets = default_command_targets();
    const Value* value = option(options, "command-targets");
    if (!value) return targets;
    auto names = target_list_option(*value, "MK201.command-targets");
    if (!names) return std::unexpected(names.error());
    targets.insert(names->begin(), names->end());
    return targets;
}

bool is_variable_metacharacter(char32_t c) {
    return std::u32string_view(U"$:#=\\(){}*?[];%").find(c) != std::u32string_view::npos;
}

bool is_literal_variable_name(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size();) {
        auto [c, length] = utf8::decode_at(name, i);
        if (is_white_space(c) || is_variable_metacharacter(c)) return false;
        i += length;
    }
    return true;
}

Built<std::set<std::string>> external_variables_option(const Table& options) {
    const Value* value = option(options, "external-variables");
    if (!value) return std::set<std::string>();
    auto names = config::string_array_option(*value, "MK208.external-variables");
    if (!names) return std::unexpected(names.error());
    for (const std::string& name : *names) {
        if (!is_literal_variable_name(name)) {
            return std::unexpected(Error("MK208.external-variables entries must be literal variable names without "
                                         "whitespace or Make metacharacters"));
        }
    }
    return std::set<std::string>(names->begin(), names->end());
}

Built<std::set<std::string>> required_targets_option(const Table& options) {
    const Value* value = option(options, "required");
    std::vector<std::string> names = {"all", "clean", "test"};
    if (value) {
        auto configured = config::string_array_option(*value, "MK215.required");
        if (!configured) return std::unexpected(configured.error());
        names = std::move(*configured);
    }
    if (auto checked = config::check_literal_target_names(names, "MK215.required"); !checked) {
        return std::unexpected(checked.error());
    }
    return std::set<std::string>(names.begin(), names.end());
}

std::set<std::string> predefined_variable_names(const config::GlobalConfig& global) {
    std::set<std::string> names;
    for (const auto& [name, value] : global.predefined_variables) names.insert(name);
    return names;
}

Built<LineLengthState> line_length_state(const Table& options) {
    auto max = integer_option(options, "MK101", "max", 120);
    if (!max) return std::unexpected(max.error());
    auto ignore_comments = bool_option(options, "MK101", "ignore-comments");
    if (!ignore_comments) return std::unexpected(ignore_comments.error());
    auto ignore_recipes = bool_option(options, "MK101", "ignore-recipes");
    if (!ignore_recipes) return std::unexpected(ignore_recipes.error());
    return LineLengthState{*max, *ignore_comments, *ignore_recipes};
}

Built<PhonyCommandTargetsState> phony_state(const Table& options) {
    auto placement = placement_option(options, "MK201");
    if (!placement) return std::unexpected(placement.error());
    auto targets = command_targets_option(options);
    if (!targets) return std::unexpected(targets.error());
    return PhonyCommandTargetsState{std::move(*targets), *placement};
}

template <class State>
Built<RuleState> as_state(Built<State> built) {
    if (!built) return std::unexpected(built.error());
    return RuleState(std::move(*built));
}

Built<RuleState> rule_state(std::string_view code, const Table& options, const config::GlobalConfig& global) {
    if (code == "MK101") return as_state(line_length_state(options));
    if (code == "MK102" || code == "MK103") {
        auto style = naming_style_option(options, code, code == "MK102" ? NamingStyle::UpperCase : NamingStyle::LowerCase);
        if (!style) return std::unexpected(style.error());
        return RuleState(NamingState{*style});
    }
    if (code == "MK104") {
        auto max_lines = integer_option(options, code, "max-lines", 10);
        if (!max_lines) return std::unexpected(max_lines.error());
        return RuleState(RecipeLengthState{*max_lines});
    }
    if (code == "MK201") return as_state(phony_state(options));
    if (code == "MK208") {
        auto external = external_variables_option(options);
        if (!external) return std::unexpected(external.error());
        return RuleState(UndefinedVariableState{predefined_variable_names(global), std::move(*external)});
    }
    if (code == "MK209") return RuleState(UnreachableTargetState{global.entry_targets});
    if (code == "MK215") {
        auto required = required_targets_option(options);
        if (!required) return std::unexpected(required.error());
        return RuleState(RequiredTargetState{std::move(*required)});
    }
    if (code == "MK301") {
        return RuleState(PosixEditionState{global.dialect == "posix2024" ? PosixEdition::Posix2024 : PosixEdition::Posix2017});
    }
    return RuleState();
}

}  // namespace

std::set<std::string> default_command_targets() {
    return {"all", "clean", "test", "check", "install", "build", "help"};
}

Result<std::shared_ptr<const LintRule>> build_rule(std::string_view code, const config::Table& options,
                                                   const config::GlobalConfig& global) {
    auto index = rule_code_index(code);
    if (!index) return std::unexpected(Error::format("Unknown rule: {}", code));
    auto state = rule_state(code, options, global);
    if (!state) return std::unexpected(state.error());
    return std::make_shared<const LintRule>(RULE_CODES[*index], std::move(*state));
}

Result<void> resolve_rules(config::Settings& settings) {
    std::vector<std::shared_ptr<const LintRule>> rules;
    for (std::string_view code : RULE_CODES) {
        const config::RuleSettings* entry = config::rule_settings_get(settings.rule_settings, code);
        if (entry == nullptr) throw std::logic_error(fmt::format("rule_settings lacks an entry for {}", code));
        if (!entry->enabled) continue;
        auto rule = build_rule(code, entry->options, settings.global);
        if (!rule) return std::unexpected(rule.error());
        rules.push_back(std::move(*rule));
    }
    settings.rules = std::move(rules);
    return {};
}

}  // namespace oxle::lint
