/*
 * Decides whether the include and exclude patterns leave a path out, and whether a
 * per-file-ignores entry silences a rule code for a path. Both first turn the path into pattern
 * text relative to a ConfigRoot. The root comes from the configuration file's location, or else
 * from the current directory. The written prefix is tried first, and the canonical forms only when
 * that fails; ConfigRoot computes its canonical root once and keeps it.
 */
#include "config/path_filters.h"

#include <algorithm>

#include "base/paths.h"
#include "config/glob.h"

namespace oxle::config {
namespace {

// Example: "proj/.config/oxle.toml" gives the directory "proj/.config", whose name is ".config",
// so "proj" is returned, while "proj/oxle.toml" gives "proj". A ".config" directory with no parent
// is kept as it is.
std::optional<std::string> root_of_config_file(std::string_view config_path) {
    auto directory = parent_path(config_path);
    if (!directory) return std::nullopt;
    if (file_name(*directory) == std::optional<std::string_view>(".config")) {
        if (auto above = parent_path(*directory)) return above;
    }
    return directory;
}

std::string as_pattern_text(std::string_view path) {
    std::string text = display_text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.size() >= 2 && text.starts_with("./")) text.erase(0, 2);
    return text;
}

bool any_match(const std::vector<std::string>& patterns, std::string_view text) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return glob_match(pattern, text); });
}

bool lists_code(const std::vector<std::string>& codes, std::string_view code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

const std::optional<std::string>& ConfigRoot::canonical_root() const {
    return canonical_root_.get_or_init([&]() -> std::optional<std::string> {
        if (!root_) return std::nullopt;
        // An empty root is read as "."; a failed real_path is cached as none like a success, so it
        // is never retried.
        auto canonical = real_path(root_->empty() ? std::string_view(".") : std::string_view(*root_));
        if (!canonical) return std::nullopt;
        return std::move(*canonical);
    });
}

ConfigRoot config_root(const Settings& settings) {
    if (settings.path) {
        if (auto root = root_of_config_file(*settings.path)) return ConfigRoot(std::move(root), settings);
    }
    auto current = current_dir();
    return ConfigRoot(current ? std::optional<std::string>(std::move(*current)) : std::nullopt, settings);
}

std::string relative_to_root(const ConfigRoot& root, std::string_view path) {
    if (root.root()) {
        if (auto rest = strip_path_prefix(path, *root.root())) return as_pattern_text(*rest);
    }
    auto canonical = real_path(path);
    if (canonical && root.canonical_root()) {
        if (auto rest = strip_path_prefix(*canonical, *root.canonical_root())) return as_pattern_text(*rest);
    }
    return as_pattern_text(path);
}

bool is_path_excluded(const Settings& settings, std::string_view path) {
    const GlobalConfig& global = settings.global;
    if (global.include.empty() && global.exclude.empty()) return false;
    const std::string text = relative_to_root(config_root(settings), path);
    // A non-empty include list that matches nothing excludes the path whatever exclude says;
    // exclude is consulted only for paths include lets through.
    if (!global.include.empty() && !any_match(global.include, text)) return true;
    return any_match(global.exclude, text);
}

bool is_ignored_for_path(const Settings& settings, std::string_view path, std::string_view code) {
    std::optional<std::string> text;  // computed for the first entry that lists the code
    for (const auto& [pattern, codes] : settings.per_file_ignores) {
        if (!lists_code(codes, code)) continue;
        // The relative text is built lazily and at most once, so entries that never list the code
        // cost no path or filesystem work.
        if (!text) text = relative_to_root(config_root(settings), path);
        if (glob_match(pattern, *text)) return true;
    }
    return false;
}

}  // namespace oxle::config
