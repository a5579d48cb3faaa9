/*
 * Finds, reads and merges the TOML configuration files that yield a Settings. discover_settings
 * walks up from a path's directory, trying each directory's candidate names in order until one is
 * accepted, and stops at a directory holding ".git" or at the root. load_config_file and
 * load_settings_file both go through load_config_table. It reads one document, takes the
 * [tool.oxle] table when the file is a pyproject, validates that table alone, and loads its
 * `extends` base recursively before laying the table over it with merge_config_tables. The `chain`
 * and `loaded` vectors are shared by one whole load: chain finds cycles and bounds depth, loaded
 * records every file read.
 */
#include "config/loader.h"

#include <array>
#include <stdexcept>

#include "base/paths.h"
#include "config/config_text.h"
#include "config/rule_factory.h"
#include "config/schema.h"
#include "config/toml_reader.h"

namespace oxle::config {
namespace {

// Order matters: within one directory the first accepted name wins and later accepted ones are
// reported as shadowed; pyproject.toml comes last and is passed over when it has no [tool.oxle]
// table.
constexpr std::array<std::string_view, 4> kCandidateNames = {".oxle.toml", "oxle.toml", ".config/oxle.toml",
                                                             "pyproject.toml"};

bool is_pyproject(std::string_view path) {
    // Only the final path component is compared, so "/w/sub/pyproject.toml" counts as well.
    return file_name(path) == std::optional<std::string_view>("pyproject.toml");
}

std::string shown(std::string_view path) { return display_text(path); }

// The [tool.oxle] table of a pyproject document: absent when `tool` or `oxle` is missing (or
// `tool` is no table); the `oxle` value itself otherwise, whatever its type.
std::optional<Value> tool_oxle_value(Table& document) {
    auto tool = document.find("tool");
    if (tool == document.end() || !tool->second.is_table()) return std::nullopt;
    auto oxle = tool->second.as_table().find("oxle");
    if (oxle == tool->second.as_table().end()) return std::nullopt;
    // The value is moved out of `document`, which callers only discard or replace afterwards.
    return std::move(oxle->second);
}

Error cycle_error(const std::vector<std::string>& chain, std::string_view canonical) {
    std::string text;
    // For a chain of a.toml and b.toml with canonical a.toml the message ends "a.toml -> b.toml ->
    // a.toml".
    for (const std::string& entry : chain) text += shown(entry) + " -> ";
    text += shown(canonical);
    return Error::format("Configuration extends cycle: {}", text);
}

std::string resolve_extends(std::string_view given_path, const std::string& extends) {
    if (is_absolute_path(extends)) return extends;
    // A relative `extends` is resolved against the directory of the file that names it, not the
    // working directory: "base/common.toml" in "/w/.oxle.toml" becomes "/w/base/common.toml".
    return join_path(parent_path(given_path).value_or("."), extends);
}

Result<Table> read_document(std::string_view path) {
    auto text = read_config_text(path);
    if (!text) return std::unexpected(std::move(text.error()).context("Failed to read config file: {}", shown(path)));
    auto document = parse_toml(*text);
    if (!document) {
        return std::unexpected(std::move(document.error()).context("Invalid TOML in config file: {}", shown(path)));
    }
    return document;
}

// Loads the base named by `extends` and lays `table` over it.
Result<Table> extend(std::string_view given_path, const Value& extends, Table table, std::vector<std::string>& chain,
                     std::vector<std::string>& loaded) {
    if (!extends.is_string()) return std::unexpected(Error("extends must be a string path"));
    std::string base_path = resolve_extends(given_path, extends.as_string());
    // The base is loaded with the same chain, so a base that extends back to a file still loading
    // is caught as a cycle.
    auto base = load_config_table(base_path, chain, loaded);
    if (!base) {
        return std::unexpected(
            std::move(base.error()).context("Failed to extend configuration from {}", extends.as_string()));
    }
    // A pyproject base without [tool.oxle] is an error here, even though discovery would pass over
    // such a file.
    if (!*base) return std::unexpected(Error::format("No [tool.oxle] table in {}", shown(base_path)));
    Value merged(std::move(**base));
    // The base is laid down first and the extending table merged over it, so the extending file's
    // keys win.
    merge_config_tables(merged, Value(std::move(table)));
    return std::move(merged.as_table());
}

// Removes ".." by resolving the part of `directory` up to its last ".." against the file system,
// so the walk visits only real ancestors: "/w/sub/../x" becomes "/w/x" (or, when "sub" is a link,
// the directory above the link's target, then "x"). Components after the last ".." stay as written.
std::string without_parent_components(const std::string& directory) {
    auto components = path_components(directory);
    std::size_t last = components.size();
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (components[i].text == "..") last = i;
    }
    // last ends as the index of the final ".." component, or the component count when there is
    // none, in which case the path comes back unchanged.
    if (last == components.size()) return directory;
    const auto& dots = components[last];
    std::string prefix = directory.substr(0, dots.offset + dots.text.size());
    auto resolved = lenient_canonicalize(prefix);
    std::string base = resolved ? std::move(*resolved) : normalize_path_lexically(prefix);
    // For "/w/sub/../x" the prefix is "/w/sub/.." and rest is "x".
    std::string rest = strip_path_prefix(directory, prefix).value_or(std::string());
    return rest.empty() ? base : join_path(base, rest);
}

std::string starting_directory(const std::string& path) {
    std::string start = path;
    // A regular file starts the search in its own directory; any other path starts at itself.
    if (is_regular_file(path)) start = parent_path(path).value_or(path);
    return without_parent_components(start);
}

std::array<std::string, kCandidateNames.size()> candidates_in(const std::string& directory) {
    std::array<std::string, kCandidateNames.size()> out;
    for (std::size_t i = 0; i < kCandidateNames.size(); ++i) out[i] = join_path(directory, kCandidateNames[i]);
    return out;
}

bool has_tool_oxle(std::string_view path) {
    auto document = read_document(path);
    // A file that cannot be read or parsed counts as having no [tool.oxle] table.
    return document && tool_oxle_value(*document).has_value();
}

}  // namespace

Settings builtin_settings() {
    Settings settings;
    settings.global = GlobalConfig::defaults();
    settings.rule_settings = default_rule_settings();
    // Built-in settings that fail to resolve are a program error, so this throws instead of
    // returning a Result.
    if (!config::resolve_rules(settings)) throw std::logic_error("built-in rule configuration must be valid");
    return settings;
}

Result<Settings> load_settings_file(std::string_view path) {
    auto outcome = load_config_file(path);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    // Unlike discovery, a named pyproject without [tool.oxle] is an error.
    if (!*outcome) return std::unexpected(Error::format("No [tool.oxle] table in {}", shown(path)));
    return std::move(**outcome);
}

Result<Settings> discover_settings(std::string_view path) {
    auto current = current_dir();
    if (!current) return std::unexpected(std::move(current.error()));
    std::string directory = starting_directory(join_path(*current, path));
    while (true) {
        auto candidates = candidates_in(directory);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (!is_regular_file(candidates[i])) continue;
            auto outcome = load_config_file(candidates[i]);
            // A candidate that fails to load ends the whole discovery with its error, rather than
            // letting the walk fall through to the next name.
            if (!outcome) return std::unexpected(std::move(outcome.error()));
            if (!*outcome) continue;
            Settings settings = std::move(**outcome);
            // Only candidates after the accepted one in the same directory can be shadowed; files
            // in parent directories are not listed.
            settings.shadowed_files = shadowed_candidates(std::span(candidates).subspan(i + 1));
            return settings;
        }
        // The repository root is searched; its parents belong to someone else.
        if (path_exists(join_path(directory, ".git"))) return builtin_settings();
        auto parent = parent_path(directory);
        // The ".git" test runs after this directory's candidates, so the repository root's own
        // files still count; at the file system root parent_path yields none and the built-in
        // defaults apply.
        if (!parent) return builtin_settings();
        directory = std::move(*parent);
    }
}

Result<std::optional<Settings>> load_config_file(std::string_view path) {
    std::vector<std::string> chain;
    std::vector<std::string> loaded;
    auto table = load_config_table(path, chain, loaded);
    if (!table) return std::unexpected(std::move(table.error()).context("Failed to parse config file: {}", shown(path)));
    if (!*table) return std::optional<Settings>();
    auto settings = parse_settings(Value(std::move(**table)), std::string(path));
    if (!settings) {
        return std::unexpected(std::move(settings.error()).context("Failed to parse config file: {}", shown(path)));
    }
    // loaded_files lists the named file first, then its bases in the order `extends` reaches them.
    settings->loaded_files = std::move(loaded);
    return std::optional<Settings>(std::move(*settings));
}

Result<std::optional<Table>> load_config_table(std::string_view path, std::vector<std::string>& chain,
                                               std::vector<std::string>& loaded) {
    // Cycles are tested on the real path, so a link or another spelling of the same file is still
    // caught; the path as given is used when it cannot be resolved.
    std::string canonical = real_path(path).value_or(std::string(path));
    for (const std::string& entry : chain) {
        if (same_path(entry, canonical)) return std::unexpected(cycle_error(chain, canonical));
    }
    // The cycle test runs before the depth test, and a chain holds at most kMaxExtendsDepth files.
    if (chain.size() >= kMaxExtendsDepth) {
        return std::unexpected(Error::format("Configuration extends chain is longer than {} files", kMaxExtendsDepth));
    }
    chain.push_back(canonical);

    auto document = read_document(path);
    if (!document) return std::unexpected(std::move(document.error()));
    Value value(std::move(*document));
    if (is_pyproject(path)) {
        auto oxle = tool_oxle_value(value.as_table());
        if (!oxle) {
            // Popping before returning none keeps the chain equal to the files still being loaded.
            chain.pop_back();
            return std::optional<Table>();
        }
        if (!oxle->is_table()) return std::unexpected(Error::format("[tool.oxle] must be a TOML table in {}", shown(path)));
        value = std::move(*oxle);
    }
    // The path is recorded before any base is read, so an extending file precedes its bases in
    // loaded.
    loaded.emplace_back(path);
    if (!value.is_table()) return std::unexpected(Error("Configuration root must be a TOML table"));

    Table table = std::move(value.as_table());
    std::optional<Value> extends;
    if (auto found = table.find("extends"); found != table.end()) {
        // Taking `extends` out of the table keeps it from being validated as a setting or merged
        // into the result, so each file's `extends` applies only to that file.
        extends = std::move(found->second);
        table.erase(found);
    }
    // Every file of a chain must be valid on its own, before anything is merged.
    if (auto trial = parse_settings(Value(table), std::string(path)); !trial) {
        // The trial runs on a copy because the table is still needed for the merge, and its error
        // names this file rather than the top-level one.
        return std::unexpected(std::move(trial.error()).context("Invalid configuration in {}", shown(path)));
    }
    if (extends) {
        auto merged = extend(path, *extends, std::move(table), chain, loaded);
        if (!merged) return std::unexpected(std::move(merged.error()));
        table = std::move(*merged);
    }
    // Popping only after the merge keeps this file in the chain while its bases load, which is
    // what lets a cycle back to it be seen.
    chain.pop_back();
    return std::optional<Table>(std::move(table));
}

void merge_config_tables(Value& base, Value overlay) {
    // When either side is not a table the overlay replaces the base whole: base {a = {x = 1, y =
    // 2}} with overlay {a = {y = 3}} gives {a = {x = 1, y = 3}}, but an array [1] laid over [2, 3]
    // gives [1].
    if (!base.is_table() || !overlay.is_table()) {
        base = std::move(overlay);
        return;
    }
    Table& target = base.as_table();
    for (auto& [key, value] : overlay.as_table()) {
        auto found = target.find(key);
        if (found == target.end()) {
            target.emplace(key, std::move(value));
        } else {
            merge_config_tables(found->second, std::move(value));
        }
    }
}

std::vector<std::string> shadowed_candidates(std::span<const std::string> remaining) {
    std::vector<std::string> out;
    for (const std::string& candidate : remaining) {
        if (!is_regular_file(candidate)) continue;
        // A plain config name counts whenever the file exists, whether valid or not; a pyproject
        // counts only when it holds a [tool.oxle] table.
        if (!is_pyproject(candidate) || has_tool_oxle(candidate)) out.push_back(candidate);
    }
    return out;
}

}  // namespace oxle::config
