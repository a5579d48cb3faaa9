/*
 * Turns a "section.field" key into the text config get prints. lookup splits the key at the first
 * dot and normalises it. It routes "global" to global_value and any other section to that rule's
 * settings through rule_value. Rule options are looked up by the names users write and translated
 * to their stored names through kOptionFields. config_key_value turns every failed lookup into one
 * "Unknown configuration key" error.
 */
#include "cli/config_key.h"

#include <optional>

#include "base/ascii.h"
#include "config/toml_writer.h"
#include "lint/rule_codes.h"

namespace oxle::cli {
namespace {

using config::GlobalConfig;

std::string bool_word(bool value) { return value ? "true" : "false"; }

// dialect is returned as the raw string, without TOML quotes. Lists come from kGlobalListKeys
// through member pointers. Fields not handled here, such as enable, yield nullopt and so report as
// unknown keys.
std::optional<std::string> global_value(const GlobalConfig& global, std::string_view field) {
    if (field == "dialect") return global.dialect;
    if (field == "unsafe-fixes") return bool_word(global.unsafe_fixes);
    if (field == "respect-gitignore") return bool_word(global.respect_gitignore);
    if (field == "predefined-variables") return config::display_inline_table(global.predefined_variables);
    for (const config::GlobalListKey& list : config::kGlobalListKeys) {
        if (field == list.key) return config::display_toml_array(global.*list.field);
    }
    return std::nullopt;
}

// A rule option as users name it: the field, the rules that have it, and where it is stored.
struct OptionField {
    std::string_view field;
    std::string_view codes[2];
    std::string_view stored;
};

// For example, "MK101.line-length" reads the option stored as "max", and "style" belongs to both
// MK102 and MK103.
constexpr OptionField kOptionFields[] = {
    {"line-length", {"MK101"}, "max"},
    {"style", {"MK102", "MK103"}, "style"},
    {"max-lines", {"MK104"}, "max-lines"},
    {"placement", {"MK201"}, "placement"},
    {"command-targets", {"MK201"}, "command-targets"},
    {"external-variables", {"MK208"}, "external-variables"},
    {"required", {"MK215"}, "required"},
};

// Both the field and the code must match. ("MK103", "style") gives "style", while ("MK101",
// "style") gives nullopt.
std::optional<std::string_view> stored_option_name(std::string_view code, std::string_view field) {
    for (const OptionField& option : kOptionFields) {
        if (option.field != field) continue;
        for (std::string_view owner : option.codes) {
            if (owner == code) return option.stored;
        }
    }
    return std::nullopt;
}

// enabled always has a value. An unset severity, an unknown field, or an option absent from the
// rule's table all yield nullopt and so read as an unknown key.
std::optional<std::string> rule_value(const config::RuleSettings& entry, std::string_view code, std::string_view field) {
    if (field == "enabled") return bool_word(entry.enabled);
    if (field == "severity") {
        if (!entry.severity) return std::nullopt;
        return std::string(lint::severity_word(*entry.severity));
    }
    auto stored = stored_option_name(code, field);
    if (!stored) return std::nullopt;
    const config::Value* value = config::toml_table_get(entry.options, *stored);
    if (!value) return std::nullopt;
    return config::toml_value_display(*value);
}

// The key splits at the first dot, so "global.a.b" has the field "a.b", and a key with no dot
// fails. For example, "mk101.line_length" becomes the code "MK101" and the field "line-length".
std::optional<std::string> lookup(const config::Settings& settings, std::string_view key) {
    std::size_t dot = key.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view section = key.substr(0, dot);
    std::string field(key.substr(dot + 1));
    for (char& c : field) {
        if (c == '_') c = '-';
    }
    if (equals_ignoring_ascii_case(section, "global")) return global_value(settings.global, field);
    const std::string code = to_ascii_upper(section);
    const config::RuleSettings* entry = config::rule_settings_get(settings.rule_settings, code);
    if (!entry) return std::nullopt;
    return rule_value(*entry, code, field);
}

}  // namespace

// The error shows key exactly as typed, not the normalised form.
Result<std::string> config_key_value(const config::Settings& settings, std::string_view key) {
    auto value = lookup(settings, key);
    if (!value) return std::unexpected(Error::format("Unknown configuration key: {}", key));
    return std::move(*value);
}

}  // namespace oxle::cli
