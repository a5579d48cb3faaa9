#pragma once
// Finding the configuration that applies to a path, loading it with the files it extends, and
// merging them into one Settings record.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/settings.h"
#include "config/value.h"

namespace oxle::config {

// `extends` chains longer than this are refused, which bounds the loader's recursion.
inline constexpr std::size_t kMaxExtendsDepth = 64;

// The built-in defaults with their rule objects. Never fails.
Settings builtin_settings();

// One named configuration file (the command line's --config).
Result<Settings> load_settings_file(std::string_view path);

// The configuration of a file or directory, found by walking up from its directory to the
// directory that holds ".git" or the root; the built-in defaults when nothing is found.
Result<Settings> discover_settings(std::string_view path);

// A Settings; none for a "pyproject.toml" without a [tool.oxle] table; or an error.
Result<std::optional<Settings>> load_config_file(std::string_view path);

// Reads `path` and the files it extends into one merged table. `chain` holds the canonical paths
// being loaded (for the cycle test); `loaded` receives every path read, in load order.
Result<std::optional<Table>> load_config_table(std::string_view path, std::vector<std::string>& chain,
                                               std::vector<std::string>& loaded);

// Merges `overlay` into `base`: tables key by key, anything else replaced by the overlay.
void merge_config_tables(Value& base, Value overlay);

// The candidates among `remaining` that would also have been accepted, in order.
std::vector<std::string> shadowed_candidates(std::span<const std::string> remaining);

}  // namespace oxle::config
