/*
 * Reads and validates single rule options from a table whose keys already carry their canonical
 * names. Each reader looks its option up and returns a fallback or fixed default when the option
 * is absent. Otherwise it checks the TOML type and the content and builds messages from the rule
 * code and the option name. The name checks decode UTF-8 one code point at a time and reject
 * whitespace and a set of Make metacharacters.
 */
#include "config/rule_options.h"

#include "base/ascii.h"
#include "base/utf8.h"
#include "base/white_space.h"
#include "config/schema.h"
#include "config/settings.h"

namespace oxle::config {
namespace {

const Value* find_option(const Table& options, std::string_view name) {
    return toml_table_get(options, name);
}

// ASCII letters lower-cased and '_' read as '-', so UPPER_CASE names upper-case.
std::string normalized_word(std::string_view word) {
    std::string out = to_ascii_lower(word);
    for (char& c : out) {
        if (c == '_') c = '-';
    }
    return out;
}

bool is_variable_metacharacter(char32_t c) {
    return std::u32string_view(U"$:#=\\(){}*?[];%").find(c) != std::u32string_view::npos;
}

bool is_literal_variable_name(std::string_view name) {
    if (name.empty()) return false;
    // Each step decodes one code point and advances by its byte length, so multi-byte characters
    // are allowed. Whitespace or a listed metacharacter anywhere rejects the whole name.
    for (std::size_t i = 0; i < name.size();) {
        auto [c, length] = utf8::decode_at(name, i);
        if (is_white_space(c) || is_variable_metacharacter(c)) return false;
        i += length;
    }
    return true;
}

}  // namespace

std::string_view option_display_name(std::string_view code, std::string_view name) {
    return code == "MK101" && name == "max" ? "line-length" : name;
}

Result<std::uint64_t> integer_option(const Table& options, std::string_view code, std::string_view name,
                                     std::uint64_t fallback) {
    const Value* value = find_option(options, name);
    if (!value) return fallback;
    std::string_view shown = option_display_name(code, name);
    // Only MK101's max is renamed in messages, e.g. "MK101.line-length must be an integer", while
    // MK104 reports "MK104.max-lines".
    if (!value->is_integer()) return std::unexpected(Error::format("{}.{} must be an integer", code, shown));
    // Zero and negative values are rejected before the cast, so the unsigned result never wraps:
    // -5 gives "must be positive" rather than a huge count.
    if (value->as_integer() <= 0) return std::unexpected(Error::format("{}.{} must be positive", code, shown));
    return static_cast<std::uint64_t>(value->as_integer());
}

Result<bool> bool_option(const Table& options, std::string_view code, std::string_view name) {
    const Value* value = find_option(options, name);
    if (!value) return true;
    if (!value->is_boolean()) return std::unexpected(Error::format("{}.{} must be a boolean", code, name));
    return value->as_boolean();
}

Result<lint::NamingStyle> naming_style_option(const Table& options, std::string_view code, lint::NamingStyle fallback) {
    const Value* value = find_option(options, "style");
    if (!value) return fallback;
    if (!value->is_string()) return std::unexpected(Error::format("{}.style must be a string", code));
    // Normalising first lets "UPPER_CASE", "Upper-Case" and "upper" all select UpperCase; the
    // error message quotes the string as written, not the normalised word.
    std::string word = normalized_word(value->as_string());
    if (word == "upper-case" || word == "upper") return lint::NamingStyle::UpperCase;
    if (word == "lower-case" || word == "lower") return lint::NamingStyle::LowerCase;
    return std::unexpected(Error::format("Unsupported naming style '{}' for rule {}", value->as_string(), code));
}

Result<lint::PhonyPlacement> placement_option(const Table& options, std::string_view code) {
    const Value* value = find_option(options, "placement");
    if (!value) return lint::PhonyPlacement::Auto;
    if (!value->is_string()) return std::unexpected(Error::format("{}.placement must be a string", code));
    std::string word = normalized_word(value->as_string());
    if (word == "auto") return lint::PhonyPlacement::Auto;
    if (word == "top") return lint::PhonyPlacement::Top;
    if (word == "adjacent") return lint::PhonyPlacement::Adjacent;
    return std::unexpected(Error::format("Unsupported placement '{}' for rule {}; expected auto, top, or adjacent",
                                         value->as_string(), code));
}

Result<std::vector<std::string>> command_targets_option(const Table& options) {
    constexpr std::string_view label = "MK201.command-targets";
    const Value* value = find_option(options, "command-targets");
    if (!value) return std::vector<std::string>();
    // string_array_option rejects a non-array or a non-string entry before the literal-name check
    // runs.
    auto names = string_array_option(*value, label);
    if (!names) return names;
    if (auto checked = check_literal_target_names(*names, label); !checked) {
        return std::unexpected(checked.error());
    }
    return names;
}

Result<std::vector<std::string>> external_variables_option(const Table& options) {
    const Value* value = find_option(options, "external-variables");
    if (!value) return std::vector<std::string>();
    auto names = string_array_option(*value, "MK208.external-variables");
    if (!names) return names;
    // The first offending name stops the scan, and the message does not say which entry failed.
    for (const std::string& name : *names) {
        if (!is_literal_variable_name(name)) {
            return std::unexpected(Error("MK208.external-variables entries must be literal variable names without "
                                         "whitespace or Make metacharacters"));
        }
    }
    return names;
}

Result<std::set<std::string>> required_targets_option(const Table& options, const std::set<std::string>& fallback) {
    constexpr std::string_view label = "MK215.required";
    // The fallback is copied so that default and configured names pass the same literal-name
    // check. A configured array replaces the defaults entirely, unlike MK201's command targets,
    // which are added to them.
    std::vector<std::string> names(fallback.begin(), fallback.end());
    if (const Value* value = find_option(options, "required")) {
        auto configured = string_array_option(*value, label);
        if (!configured) return std::unexpected(configured.error());
        names = std::move(*configured);
    }
    if (auto checked = check_literal_target_names(names, label); !checked) {
        return std::unexpected(checked.error());
    }
    // The set drops duplicate names and keeps them sorted.
    return std::set<std::string>(names.begin(), names.end());
}

std::set<std::string> predefined_variable_names(const GlobalConfig& global) {
    std::set<std::string> names;
    // Only the keys are kept; the predefined values play no part here.
    for (const auto& [name, value] : global.predefined_variables) names.insert(name);
    return names;
}

}  // namespace oxle::config
