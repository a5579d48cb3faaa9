/*
 * Renders settings as TOML text in three views: effective, changed only, and built-in defaults. It
 * converts that text to JSON by parsing it back. config_toml_view builds the [global] section,
 * then one section per rule in RULE_CODES order, then per-file ignores. append_section joins them
 * with blank lines. Filtering for the changed-only view happens per line for global keys and per
 * whole section for rules.
 */
#include "cli/config_view.h"

#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "config/rule_options.h"
#include "config/toml_reader.h"
#include "config/toml_writer.h"
#include "lint/rule_codes.h"

namespace oxle::cli {
namespace {

using config::GlobalConfig;
using config::RuleSettings;

std::string_view bool_word(bool value) { return value ? "true" : "false"; }

// Collects "key = value" lines, keeping in ChangedOnly only those whose value differs.
class SectionLines {
public:
    // When changed_only is false every line is kept, so the effective and defaults views list all
    // keys.
    explicit SectionLines(bool changed_only) : changed_only_(changed_only) {}

    void add(bool differs, std::string_view key, std::string_view value) {
        if (!changed_only_ || differs) text_ += fmt::format("{} = {}\n", key, value);
    }
    // Moves the text out, leaving the collector empty after the first call.
    std::string take() { return std::move(text_); }

private:
    bool changed_only_;
    std::string text_;
};

// When nothing differs in the changed-only view this returns "", so append_section drops the
// section entirely.
std::string global_section(const GlobalConfig& global, bool changed_only) {
    const GlobalConfig defaults = GlobalConfig::defaults();
    if (changed_only && global == defaults) return "";
    SectionLines lines(changed_only);
    lines.add(global.dialect != defaults.dialect, "dialect", config::toml_quoted_string(global.dialect));
    lines.add(global.respect_gitignore != defaults.respect_gitignore, "respect-gitignore",
              bool_word(global.respect_gitignore));
    lines.add(global.unsafe_fixes != defaults.unsafe_fixes, "unsafe-fixes", bool_word(global.unsafe_fixes));
    // An absent `enable` is shown, and compared, as the empty list.
    const std::vector<std::string> none;
    // The absent case is compared against the defaults' enable, or the empty list when that is
    // also absent.
    const std::vector<std::string>& enable = global.enable ? *global.enable : none;
    lines.add(enable != defaults.enable.value_or(none), "enable", config::display_toml_array(enable));
    for (const config::GlobalListKey& list : config::kGlobalListKeys) {
        lines.add(global.*list.field != defaults.*list.field, list.key, config::display_toml_array(global.*list.field));
    }
    lines.add(global.predefined_variables != defaults.predefined_variables, "predefined-variables",
              config::display_inline_table(global.predefined_variables));
    return "[global]\n" + lines.take();
}

// Writes the whole section, enabled and every stored option, with no per-line filtering. In the
// changed-only view the caller skips rules equal to their defaults. Option keys are converted back
// to the names users write.
std::string rule_section(std::string_view code, const RuleSettings& entry) {
    std::string out = fmt::format("[{}]\nenabled = {}\n", code, bool_word(entry.enabled));
    // Quoted, unlike the bare word `config get` prints, so that the view stays TOML.
    if (entry.severity) {
        out += fmt::format("severity = {}\n", config::toml_quoted_string(lint::severity_word(*entry.severity)));
    }
    for (const auto& [name, value] : entry.options) {
        out += fmt::format("{} = {}\n", config::toml_key(config::option_display_name(code, name)),
                           config::toml_value_text(value));
    }
    return out;
}

// Each pattern becomes a quoted TOML key whose value is its array of codes.
std::string per_file_ignores_section(const config::PerFileIgnores& ignores) {
    std::string out = "[per-file-ignores]\n";
    for (const auto& [pattern, codes] : ignores) {
        out += fmt::format("{} = {}\n", config::toml_quoted_string(pattern), config::display_toml_array(codes));
    }
    return out;
}

// Sections follow one another with one blank line between them.
void append_section(std::string& text, std::string_view section) {
    if (section.empty()) return;
    if (!text.empty()) text += "\n";
    text += section;
}

// Date-times become their text, and any value not matched above is read as a table.
nlohmann::json json_of(const config::Value& value) {
    if (value.is_string()) return value.as_string();
    if (value.is_integer()) return value.as_integer();
    if (value.is_float()) return value.as_float();
    if (value.is_boolean()) return value.as_boolean();
    if (value.is_date_time()) return value.as_date_time().text;
    if (value.is_array()) {
        nlohmann::json array = nlohmann::json::array();
        for (const config::Value& item : value.as_array()) array.push_back(json_of(item));
        return array;
    }
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, item] : value.as_table()) object[key] = json_of(item);
    return object;
}

}  // namespace

// The built-in view uses default global and rule settings and omits per-file ignores. Every code
// in RULE_CODES must have an entry in both maps, since the lookups are dereferenced unchecked.
std::string config_toml_view(const config::Settings& settings, ConfigView view) {
    const bool changed_only = view == ConfigView::ChangedOnly;
    const bool builtin = view == ConfigView::BuiltinDefaults;
    const config::RuleSettingsMap defaults = config::default_rule_settings();
    const config::RuleSettingsMap& rules = builtin ? defaults : settings.rule_settings;

    std::string text = global_section(builtin ? GlobalConfig::defaults() : settings.global, changed_only);
    for (std::string_view code : lint::RULE_CODES) {
        const RuleSettings& entry = *config::rule_settings_get(rules, code);
        if (changed_only && entry == *config::rule_settings_get(defaults, code)) continue;
        append_section(text, rule_section(code, entry));
    }
    if (!builtin && !settings.per_file_ignores.empty()) {
        append_section(text, per_file_ignores_section(settings.per_file_ignores));
    }
    return text;
}

// A TOML parse failure and any exception from the JSON library are both returned as errors. Output
// is indented by two spaces and ends with a newline.
Result<std::string> config_json_view(std::string_view toml_view) {
    auto table = config::parse_toml(toml_view);
    if (!table) return std::unexpected(std::move(table.error()));
    try {
        return json_of(config::Value(std::move(*table))).dump(2) + "\n";
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(Error(error.what()));
    }
}

}  // namespace oxle::cli
