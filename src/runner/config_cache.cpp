/*
 * Lays the command-line options over loaded configuration and keeps one overridden configuration
 * per directory for the run. apply_cli_overrides runs rule selection, then rule resolution, then
 * path filters, fix lists and the unsafe-fixes choice, and stops at the first error.
 * ConfigCache::get_or_load loads a directory's settings once, notes whether the file itself
 * allowed unsafe fixes, applies the overrides, warns once per configuration file and stores the
 * result under the path joined to the current directory. config_for_path only reads those stored
 * entries later, and with discovery off both methods hand back the base settings.
 */
#include "runner/config_cache.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/paths.h"
#include "base/stdout_writer.h"
#include "base/white_space.h"
#include "config/loader.h"
#include "config/rule_factory.h"
#include "config/schema.h"

namespace oxle::runner {

namespace {

Result<void> set_listed_rules(config::Settings& settings, const std::optional<std::string>& option, bool enabled) {
    if (!option) return {};
    return config::set_rules_enabled(settings.rule_settings, split_comma_list(*option), enabled);
}

// When --enable is given it replaces the selection: every rule is switched off first and only the
// listed ones are switched on. --disable, --extend-enable and --extend-disable then apply in that
// order, so a code in both --enable and --disable ends disabled, and one in --disable and
// --extend-enable ends enabled.
Result<void> apply_rule_selection(config::Settings& settings, const SharedArgs& shared) {
    if (shared.enable) {
        for (auto& [code, rule] : settings.rule_settings) rule.enabled = false;
        if (auto done = set_listed_rules(settings, shared.enable, true); !done) return done;
    }
    if (auto done = set_listed_rules(settings, shared.disable, false); !done) return done;
    if (auto done = set_listed_rules(settings, shared.extend_enable, true); !done) return done;
    return set_listed_rules(settings, shared.extend_disable, false);
}

// A --fixable or --unfixable value as the upper-case codes it names, or "Unknown rule".
Result<std::vector<std::string>> rule_code_list(std::string_view text) {
    std::vector<std::string> codes = split_comma_list(text);
    // The first unknown code fails the whole list, and its error is passed on unchanged.
    if (auto valid = config::canonicalize_rule_codes(codes); !valid) return std::unexpected(std::move(valid.error()));
    return codes;
}

void apply_path_filters(config::GlobalConfig& global, const SharedArgs& shared) {
    // The option replaces the configured include list rather than adding to it.
    if (shared.include) global.include = split_comma_list(*shared.include);
    // --no-exclude wins over --exclude: with both given the exclude list ends empty.
    if (shared.no_exclude) {
        global.exclude.clear();
    } else if (shared.exclude) {
        global.exclude = split_comma_list(*shared.exclude);
    }
    if (shared.respect_gitignore) global.respect_gitignore = *shared.respect_gitignore;
}

Result<void> apply_fix_lists(config::GlobalConfig& global, const SharedArgs& shared) {
    if (shared.fixable) {
        auto codes = rule_code_list(*shared.fixable);
        // An error here returns before --unfixable is read, leaving both configured lists as they
        // were.
        if (!codes) return std::unexpected(std::move(codes.error()));
        global.fixable = std::move(*codes);
    }
    if (shared.unfixable) {
        auto codes = rule_code_list(*shared.unfixable);
        if (!codes) return std::unexpected(std::move(codes.error()));
        global.unfixable = std::move(*codes);
    }
    return {};
}

// Any other choice leaves the value the configuration file set.
void apply_unsafe_choice(config::GlobalConfig& global, UnsafeFixesChoice choice) {
    if (choice == UnsafeFixesChoice::Forbid) global.unsafe_fixes = false;
    if (choice == UnsafeFixesChoice::Allow) global.unsafe_fixes = true;
}

}  // namespace

// Splits at every comma and keeps only non-blank trimmed pieces: " a, ,b," gives {"a", "b"}, and
// empty text gives an empty vector.
std::vector<std::string> split_comma_list(std::string_view text) {
    std::vector<std::string> pieces;
    while (true) {
        std::size_t comma = text.find(',');
        std::string_view piece = trim(text.substr(0, comma));
        if (!piece.empty()) pieces.emplace_back(piece);
        if (comma == std::string_view::npos) return pieces;
        text.remove_prefix(comma + 1);
    }
}

Result<void> apply_cli_overrides(config::Settings& settings, const SharedArgs& shared,
                                 UnsafeFixesChoice unsafe_choice) {
    if (auto done = apply_rule_selection(settings, shared); !done) return done;
    // Resolution runs after the selection, so it sees the enabled flags the command line set.
    if (auto done = config::resolve_rules(settings); !done) return done;
    apply_path_filters(settings.global, shared);
    if (auto done = apply_fix_lists(settings.global, shared); !done) return done;
    apply_unsafe_choice(settings.global, unsafe_choice);
    return {};
}

std::string shadowed_configs_warning(const config::Settings& settings) {
    if (settings.shadowed_files.empty()) return {};
    std::vector<std::string> shadowed;
    shadowed.reserve(settings.shadowed_files.size());
    for (const std::string& file : settings.shadowed_files) shadowed.push_back(display_text(file));
    return fmt::format("[config warning] using {}; ignoring {}\n", display_text(settings.path.value_or("")),
                       fmt::join(shadowed, ", "));
}

void warn_shadowed_configs(const config::Settings& settings, bool silent) {
    if (silent) return;
    if (std::string warning = shadowed_configs_warning(settings); !warning.empty()) write_stderr(warning);
}

// Falls back to "." when parent_path has no parent to give.
std::string parent_directory(std::string_view path) {
    return parent_path(path).value_or(".");
}

ConfigCache::ConfigCache(std::string cwd, const config::Settings& base, const SharedArgs& shared,
                         UnsafeFixesChoice unsafe_choice, bool discover)
    : cwd_(std::move(cwd)), base_(base), shared_(shared), discover_(discover), unsafe_choice_(unsafe_choice) {}

std::string ConfigCache::key_of(std::string_view directory) const { return join_path(cwd_, directory); }

Result<const config::Settings*> ConfigCache::get_or_load(std::string_view directory) {
    if (!discover_) return &base_;
    std::string key = key_of(directory);
    // Entries live in a std::map, whose nodes stay put on later insertions, so pointers returned
    // earlier remain valid.
    if (auto found = entries_.find(key); found != entries_.end()) return &found->second;
    auto loaded = config::discover_settings(key);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    // Taken before the overrides, so a command-line choice cannot hide that some file asked for
    // unsafe fixes; the flag only ever turns on.
    configured_unsafe_fixes_ = configured_unsafe_fixes_ || loaded->global.unsafe_fixes;
    if (auto done = apply_cli_overrides(*loaded, shared_, unsafe_choice_); !done) {
        return std::unexpected(std::move(done.error()));
    }
    // One warning per configuration file, however many directories it governs.
    if (loaded->path && warned_.insert(*loaded->path).second) warn_shadowed_configs(*loaded, shared_.silent);
    // Stored only after the overrides succeed, so a failed load leaves no entry and a later call
    // tries again.
    auto inserted = entries_.emplace(std::move(key), std::move(*loaded)).first;
    return &inserted->second;
}

const config::Settings& ConfigCache::config_for_path(std::string_view path) const {
    if (!discover_) return base_;
    // The key is built the same way as in get_or_load, so a file's lookup finds the entry loaded
    // for its directory.
    auto found = entries_.find(key_of(parent_directory(path)));
    // Every directory is loaded before the first lookup; the base is only a guard.
    return found != entries_.end() ? found->second : base_;
}

}  // namespace oxle::runner
