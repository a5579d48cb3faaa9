#pragma once
// Which paths are linted (include and exclude) and which findings per-file-ignores silences, both
// matched against the path written relative to the configuration's root directory.

#include <optional>
#include <string>
#include <string_view>

#include "base/once_cell.h"
#include "config/settings.h"

namespace oxle::config {

// The directory against which one Settings matches its path patterns.
class ConfigRoot {
public:
    ConfigRoot(std::optional<std::string> root, const Settings& settings)
        : root_(std::move(root)), settings_(&settings) {}

    // The configuration file's directory (the one above ".config" for ".config/oxle.toml"), or the
    // current directory; none when that cannot be determined. Taken as written, maybe relative.
    const std::optional<std::string>& root() const { return root_; }
    const Settings& settings() const { return *settings_; }
    // The canonical form of root(), computed on first use; none when it cannot be canonicalised.
    const std::optional<std::string>& canonical_root() const;

private:
    std::optional<std::string> root_;
    const Settings* settings_;
    OnceCell<std::optional<std::string>> canonical_root_;
};

ConfigRoot config_root(const Settings& settings);

// The path relative to the root when it lies below it (as written, or else canonically), else the
// path itself; as text with "/" separators and without a leading "./".
std::string relative_to_root(const ConfigRoot& root, std::string_view path);

// Left out by `include` (when non-empty, a path must match one of its patterns) or `exclude`.
bool is_path_excluded(const Settings& settings, std::string_view path);

// Whether a per-file-ignores entry listing `code` (upper case) has a pattern matching the path.
bool is_ignored_for_path(const Settings& settings, std::string_view path, std::string_view code);

}  // namespace oxle::config
