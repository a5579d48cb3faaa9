/*
 * Turns a parsed TOML document into Settings and then builds the enabled rule objects from it.
 * build_settings reads the global section and upper-cases its rule-code lists, then starts from
 * the default per-rule settings. The dialect, the global selection lists, the rules table, the
 * ignore table and the top-level rule sections then write enabled flags, severities and options in
 * that order, so later writers win. Option keys are stored under one canonical name each, which is
 * the name the option readers look up.
 */
#include "config/schema.h"

#include "base/ascii.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "base/white_space.h"
#include "config/global_reader.h"
#include "config/rule_factory.h"

namespace oxle::config {
namespace {

constexpr std::string_view kDialectMessage =
    "Unsupported dialect '{}'; use gnu, posix2017, or posix2024 (posix aliases posix2017)";

std::string_view key_prefix(const std::optional<std::string>& path) {
    // Only a file named exactly pyproject.toml gets the prefix, so its messages name keys such as
    // "tool.oxle.global"; any other name, or no path, gives an empty prefix.
    if (path && file_name(*path) == std::optional<std::string_view>("pyproject.toml")) return "tool.oxle.";
    return "";
}

// Later steps compare these lists with exact codes, so they hold the upper-case codes from here on.
Result<void> canonicalize_selection_lists(GlobalConfig& global) {
    for (auto* list : {&global.disable, &global.extend_enable, &global.extend_disable, &global.fixable,
                       &global.unfixable}) {
        // Stops at the first list holding an unknown code. Lists before it are already
        // upper-cased; the failing list and later ones are untouched.
        if (auto valid = canonicalize_rule_codes(*list); !valid) return valid;
    }
    if (global.enable) return canonicalize_rule_codes(*global.enable);
    return {};
}

Result<void> apply_dialect(const std::string& dialect, RuleSettingsMap& rule_settings) {
    if (dialect == "gnu") return {};
    if (dialect != "posix" && dialect != "posix2017" && dialect != "posix2024") {
        return std::unexpected(Error(fmt::format(fmt::runtime(kDialectMessage), dialect)));
    }
    // Every POSIX spelling enables MK301. posix and posix2017 also disable MK201, while posix2024
    // leaves it as the defaults set it. This runs before the selection lists, so those can still
    // override it.
    rule_settings.at("MK301").enabled = true;
    if (dialect != "posix2024") rule_settings.at("MK201").enabled = false;
    return {};
}

bool is_section_name(std::string_view key) {
    // These keys have their own parsers, so the rule-section pass skips them instead of reporting
    // them as unknown.
    return key == "rules" || key == "global" || key == "ignore" || key == "per-file-ignores";
}

Result<void> parse_rule_sections(const Table& table, std::string_view prefix, RuleSettingsMap& rule_settings) {
    for (const auto& [key, value] : table) {
        if (is_section_name(key)) continue;
        auto index = lint::find_rule_code(key);
        // Any other top-level key must be a rule code, e.g. "foo" in pyproject.toml reports
        // "Unknown configuration section: tool.oxle.foo". The code from RULE_CODES is passed on,
        // not the key as written.
        if (!index) return std::unexpected(Error::format("Unknown configuration section: {}{}", prefix, key));
        auto parsed = parse_rule_section(lint::RULE_CODES[*index], value, rule_settings);
        if (!parsed) return with_context(std::move(parsed), "Invalid {}{} settings", prefix, key);
    }
    return {};
}

// Reads the sections of the table into the Settings fields, in the order that decides which
// writer of a rule's settings wins.
Result<Settings> build_settings(const Table& table, std::string_view prefix, std::optional<std::string> path) {
    Settings settings;
    if (const Value* global = toml_table_get(table, "global")) {
        auto read = read_global_config(*global);
        if (!read) return std::unexpected(std::move(read.error()).context("Invalid {}global settings", prefix));
        settings.global = std::move(*read);
    }
    if (auto valid = canonicalize_selection_lists(settings.global); !valid) return std::unexpected(valid.error());
    // The defaults are laid down before the dialect and selection steps because those steps only
    // change flags on existing entries.
    settings.rule_settings = default_rule_settings();
    if (auto applied = apply_dialect(settings.global.dialect, settings.rule_settings); !applied) {
        return std::unexpected(applied.error());
    }
    if (auto applied = apply_rule_selection(settings.rule_settings, settings.global); !applied) {
        return std::unexpected(applied.error());
    }
    // [rules] comes after the selection lists, so its enabled flag, which is true when omitted,
    // overrides a global disable for that rule.
    if (const Value* rules = toml_table_get(table, "rules")) {
        if (auto parsed = parse_rules_table(*rules, settings.rule_settings); !parsed) return std::unexpected(parsed.error());
    }
    // ignore.rules runs after [rules], so it disables a rule even when [rules] sets enabled =
    // true.
    if (const Value* ignore = toml_table_get(table, "ignore")) {
        auto parsed = parse_ignore_table(*ignore, settings.global, settings.rule_settings);
        if (!parsed) return std::unexpected(parsed.error());
    }
    if (const Value* ignores = toml_table_get(table, "per-file-ignores")) {
        auto parsed = parse_per_file_ignores(*ignores);
        if (!parsed) return std::unexpected(parsed.error());
        settings.per_file_ignores = std::move(*parsed);
    }
    // Top-level rule sections are applied last, so their enabled and severity override every
    // earlier step.
    if (auto parsed = parse_rule_sections(table, prefix, settings.rule_settings); !parsed) {
        return std::unexpected(parsed.error());
    }
    settings.path = std::move(path);
    return settings;
}

}  // namespace

Result<Settings> parse_settings(Value table, std::optional<std::string> path) {
    const std::string prefix(key_prefix(path));
    if (!table.is_table()) return std::unexpected(Error("Configuration root must be a TOML table"));
    auto settings = build_settings(table.as_table(), prefix, std::move(path));
    if (!settings) return settings;
    // Rule objects are built only once all sections are merged, so they use the final enabled
    // flags and options.
    if (auto resolved = config::resolve_rules(*settings); !resolved) {
        // The factory's message stands alone, only given the key prefix.
        return std::unexpected(Error(prefix + resolved.error().to_string()));
    }
    return settings;
}

Result<void> canonicalize_rule_codes(std::vector<std::string>& codes) {
    // All codes are checked before any is changed, so on error the list is left exactly as given.
    for (const std::string& code : codes) {
        if (!lint::find_rule_code(code)) return std::unexpected(Error::format("Unknown rule: {}", code));
    }
    for (std::string& code : codes) code = to_ascii_upper(code);
    return {};
}

Result<void> set_rules_enabled(RuleSettingsMap& rule_settings, const std::vector<std::string>& codes, bool enabled) {
    for (const std::string& code : codes) {
        // Upper-casing lets a code written as "mk101" reach the "MK101" entry.
        RuleSettings* entry = rule_settings_get(rule_settings, to_ascii_upper(code));
        if (!entry) return std::unexpected(Error::format("Unknown rule: {}", code));
        entry->enabled = enabled;
    }
    return {};
}

Result<void> apply_rule_selection(RuleSettingsMap& rule_settings, const GlobalConfig& global) {
    // A present enable list first turns every rule off and so acts as an allow-list; an empty one
    // leaves all rules disabled. disable, extend-enable and extend-disable then apply in that
    // order, so extend-disable has the last word.
    if (global.enable) {
        for (auto& [code, entry] : rule_settings) entry.enabled = false;
        if (auto applied = set_rules_enabled(rule_settings, *global.enable, true); !applied) return applied;
    }
    if (auto applied = set_rules_enabled(rule_settings, global.disable, false); !applied) return applied;
    if (auto applied = set_rules_enabled(rule_settings, global.extend_enable, true); !applied) return applied;
    return set_rules_enabled(rule_settings, global.extend_disable, false);
}

Result<void> parse_rules_table(const Value& rules, RuleSettingsMap& rule_settings) {
    if (!rules.is_table()) return std::unexpected(Error("rules must be a TOML table"));
    for (const auto& [key, value] : rules.as_table()) {
        auto index = lint::find_rule_code(key);
        if (!index) return std::unexpected(Error::format("Unknown rule: {}", key));
        if (!value.is_table()) return std::unexpected(Error::format("Rule {} must be configured as a table", key));
        std::string_view code = lint::RULE_CODES[*index];
        RuleSettings& entry = *rule_settings_get(rule_settings, code);
        const Table& fields = value.as_table();
        // Values of another type count as missing here, unlike in a rule section.
        const Value* enabled = toml_table_get(fields, "enabled");
        // For example, enabled = "no" leaves the rule enabled.
        entry.enabled = enabled && enabled->is_boolean() ? enabled->as_boolean() : true;
        const Value* severity = toml_table_get(fields, "severity");
        // Each listed rule's severity is cleared first, so a rule listed without a string severity
        // loses any earlier one. A string that parse_severity rejects fails the load.
        entry.severity.reset();
        if (severity && severity->is_string()) {
            auto parsed = parse_severity(severity->as_string());
            if (!parsed) return std::unexpected(parsed.error());
            entry.severity = *parsed;
        }
        const Value* options = toml_table_get(fields, "options");
        if (!options || !options->is_table()) continue;
        for (const auto& [option_key, option_value] : options->as_table()) {
            auto name = normalize_rule_option(code, option_key);
            if (!name) return std::unexpected(name.error());
            // Keys are stored under their canonical name, so MK101's "line_length" and "max" land
            // on one entry, and the later one in iteration order wins.
            entry.options.insert_or_assign(std::move(*name), option_value);
        }
    }
    return {};
}

Result<void> parse_ignore_table(const Value& ignore, GlobalConfig& global, RuleSettingsMap& rule_settings) {
    if (!ignore.is_table()) return std::unexpected(Error("ignore must be a TOML table"));
    const Table& table = ignore.as_table();
    if (const Value* paths = toml_table_get(table, "paths")) {
        auto patterns = string_array_option(*paths, "ignore.paths");
        if (!patterns) return std::unexpected(patterns.error());
        global.exclude.insert(global.exclude.end(), patterns->begin(), patterns->end());
    }
    if (const Value* rules = toml_table_get(table, "rules")) {
        auto codes = string_array_option(*rules, "ignore.rules");
        if (!codes) return std::unexpected(codes.error());
        return set_rules_enabled(rule_settings, *codes, false);
    }
    return {};
}

Result<PerFileIgnores> parse_per_file_ignores(const Value& per_file_ignores) {
    if (!per_file_ignores.is_table()) return std::unexpected(Error("per-file-ignores must be a TOML table"));
    PerFileIgnores out;
    for (const auto& [pattern, value] : per_file_ignores.as_table()) {
        auto codes = string_array_option(value, fmt::format("per-file-ignores.{}", pattern));
        if (!codes) return std::unexpected(codes.error());
        if (auto valid = canonicalize_rule_codes(*codes); !valid) return std::unexpected(valid.error());
        // The codes are upper-cased here so that is_ignored_for_path can compare them exactly with
        // the upper-case code it is given.
        out.emplace(pattern, std::move(*codes));
    }
    return out;
}

Result<void> parse_rule_section(std::string_view code, const Value& section, RuleSettingsMap& rule_settings) {
    if (!section.is_table()) return std::unexpected(Error::format("Rule {} must be configured as a table", code));
    RuleSettings& entry = *rule_settings_get(rule_settings, code);
    const Table& fields = section.as_table();
    if (const Value* enabled = toml_table_get(fields, "enabled")) {
        // Unlike in [rules], a wrongly typed enabled is an error here; an absent one keeps the
        // flag set by earlier steps.
        if (!enabled->is_boolean()) return std::unexpected(Error("enabled must be a boolean"));
        entry.enabled = enabled->as_boolean();
    }
    // The severity is reset even when this section omits it, so an earlier [rules] severity does
    // not outlive a rule section.
    entry.severity.reset();
    if (const Value* severity = toml_table_get(fields, "severity")) {
        if (!severity->is_string()) return std::unexpected(Error("severity must be a string"));
        auto parsed = parse_severity(severity->as_string());
        if (!parsed) return std::unexpected(parsed.error());
        entry.severity = *parsed;
    }
    for (const auto& [key, value] : fields) {
        if (key == "enabled" || key == "severity") continue;
        auto name = normalize_rule_option(code, key);
        if (!name) return std::unexpected(name.error());
        entry.options.insert_or_assign(std::move(*name), value);
    }
    return {};
}

Result<lint::Severity> parse_severity(std::string_view word) {
    std::string lower = to_ascii_lower(word);
    if (lower == "error") return lint::Severity::Error;
    // Matching ignores ASCII case, so "WARN" and "Warning" both give Warning; the message echoes
    // the word as given.
    if (lower == "warning" || lower == "warn") return lint::Severity::Warning;
    if (lower == "info") return lint::Severity::Info;
    return std::unexpected(Error::format("Unsupported severity: {}", word));
}

Result<std::string> normalize_rule_option(std::string_view code, std::string_view key) {
    std::string name(key);
    for (char& c : name) {
        // Only '_' is rewritten and case is kept, so "Max" is not recognised.
        if (c == '_') c = '-';
    }
    auto known = [&](std::initializer_list<std::string_view> names) {
        for (std::string_view candidate : names) {
            if (name == candidate) return true;
        }
        return false;
    };
    if (code == "MK101") {
        // MK101 accepts both spellings of its limit but stores the one line_length_state reads.
        if (name == "max" || name == "line-length") return std::string("max");
        if (known({"ignore-comments", "ignore-recipes"})) return name;
    } else if ((code == "MK102" || code == "MK103") && known({"style"})) {
        return name;
    } else if ((code == "MK104" && known({"max-lines"})) || (code == "MK201" && known({"placement", "command-targets"})) ||
               (code == "MK208" && known({"external-variables"})) || (code == "MK215" && known({"required"}))) {
        return name;
    }
    // Codes without options land here for every key, e.g. any key under MK209. The message quotes
    // the key as written, before the '_' rewrite.
    return std::unexpected(Error::format("Unknown option '{}' for rule {}", key, code));
}

Result<std::vector<std::string>> string_array_option(const Value& value, std::string_view label) {
    if (!value.is_array()) return std::unexpected(Error::format("{} must be an array", label));
    std::vector<std::string> out;
    out.reserve(value.as_array().size());
    for (const Value& element : value.as_array()) {
        if (!element.is_string()) return std::unexpected(Error::format("{} entries must be strings", label));
        out.push_back(element.as_string());
    }
    return out;
}

namespace {

// Target names reject fewer characters than variable names, so parentheses, braces, '*', '?' and
// brackets pass here.
bool is_target_metacharacter(char32_t c) { return std::u32string_view(U"$%:#;=\\").find(c) != std::u32string_view::npos; }

bool is_literal_target_name(std::string_view name) {
    // An empty name has no code points to reject, so it passes this check.
    for (std::size_t i = 0; i < name.size();) {
        auto [c, length] = utf8::decode_at(name, i);
        if (is_white_space(c) || is_target_metacharacter(c)) return false;
        i += length;
    }
    return true;
}

}  // namespace

Result<void> check_literal_target_names(const std::vector<std::string>& names, std::string_view label) {
    for (const std::string& name : names) {
        if (!is_literal_target_name(name)) {
            return std::unexpected(Error::format(
                "{} entries must be literal target names without whitespace or Make metacharacters", label));
        }
    }
    return {};
}

}  // namespace oxle::config
