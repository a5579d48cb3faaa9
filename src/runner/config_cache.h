#pragma once
// The configuration of every directory a run touches, loaded once per directory with the
// command-line options laid over it, and those overrides themselves.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/settings.h"
#include "driver/file_context.h"
#include "runner/run_options.h"

namespace oxle::runner {

// The pieces of a comma-separated option value, trimmed of white space, empty ones dropped.
std::vector<std::string> split_comma_list(std::string_view text);

// Lays the shared command-line options and the unsafe-fixes choice over `settings`. On an error
// the settings are partly changed and must be discarded.
Result<void> apply_cli_overrides(config::Settings& settings, const SharedArgs& shared, UnsafeFixesChoice unsafe_choice);

// "[config warning] using ...; ignoring ...\n" when the directory held further candidate
// files, else empty.
std::string shadowed_configs_warning(const config::Settings& settings);

// Prints that warning to standard error unless `silent`.
void warn_shadowed_configs(const config::Settings& settings, bool silent);

// One run's directory configurations. Filled on the calling thread during discovery and the
// configuration pass; afterwards only read, also from worker threads, without a lock.
class ConfigCache {
public:
    // `base` and `shared` must outlive the cache. With `discover` off every directory gets `base`.
    ConfigCache(std::string cwd, const config::Settings& base, const SharedArgs& shared,
                UnsafeFixesChoice unsafe_choice, bool discover);

    // The settings of `directory` (relative ones are taken from the current directory), loaded
    // and overridden on first request. Never null on success; stable for the cache's lifetime.
    Result<const config::Settings*> get_or_load(std::string_view directory);

    // The settings of the directory holding `path`, which get_or_load must have loaded.
    // Never loads; safe from several threads once loading is over.
    const config::Settings& config_for_path(std::string_view path) const;

    bool discovers() const { return discover_; }

    // Whether some configuration file loaded so far allowed unsafe fixes before the
    // command line had its say.
    bool any_configured_unsafe_fixes() const { return configured_unsafe_fixes_; }

private:
    std::string key_of(std::string_view directory) const;

    std::string cwd_;
    const config::Settings& base_;
    const SharedArgs& shared_;
    std::map<std::string, config::Settings, PathLess> entries_;
    // Configuration files already considered for the warning, by path components.
    PathSet warned_;
    bool discover_;
    UnsafeFixesChoice unsafe_choice_;
    bool configured_unsafe_fixes_ = false;
};

// The directory that holds `path`: its parent, "" for a bare file name.
std::string parent_directory(std::string_view path);

}  // namespace oxle::runner
