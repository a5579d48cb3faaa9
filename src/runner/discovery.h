#pragma once
// Makefile discovery: the command-line paths of a `check` or `fmt` run become the files to lint.
// Files named on the command line are taken whatever their name; directories are searched one
// level at a time (an explicit stack, never recursion), skipping hidden entries, not following
// symbolic links, honouring ignore files when the directory's configuration asks for it, and
// keeping the Makefiles that the include and exclude patterns let through. Paths that cannot be
// read while searching become walk errors.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/settings.h"
#include "runner/ignore_matcher.h"

namespace oxle::runner {

// A path that could not be read during the search, with its errno.
struct WalkError {
    std::string path;
    int error_number = 0;
    bool operator==(const WalkError&) const = default;
};

struct DiscoveredFiles {
    std::vector<std::string> files;            // ascending path order (compare_paths)
    std::vector<std::string> canonical_paths;  // of each file, in the same order; as found when unresolvable
    std::vector<WalkError> walk_errors;        // ascending path order, one per path
};

// The configuration of a directory (a path as given or built; "." for the current directory):
// the run's ConfigCache::get_or_load. The Settings must outlive the discovery call.
using DirectorySettings = std::function<Result<const config::Settings*>(std::string_view directory)>;

// Searches `paths` in order. `cwd` is the run's current directory (recorded walked directories
// are joined to it). Fails for a command-line path that does not exist, is a dangling symbolic
// link or is neither a file nor a directory, and with the error of a configuration that cannot
// be loaded. `git_dirs` locates git's global excludes file (the environment's, outside tests).
Result<DiscoveredFiles> discover_files(const std::vector<std::string>& paths, std::string_view cwd,
                                       const DirectorySettings& settings_for,
                                       const GitUserDirs& git_dirs = GitUserDirs::from_environment());

// "GNUmakefile", "Makefile", "makefile", or a name ending with ".mk" or ".make" (letter case
// matters).
bool is_makefile_name(std::string_view name);

// Some `exclude` pattern matches the path taken relative to the configuration root.
bool excluded_by_patterns(const config::Settings& settings, std::string_view path);

// Some `exclude` pattern ending with "/**" ("\" read as "/") matches the path without that
// ending: the pattern covers the directory itself, so an unreadable one is not reported.
bool excluded_by_dir_patterns(const config::Settings& settings, std::string_view path);

// The canonical absolute path (links resolved), or the path unchanged when that fails.
std::string canonicalize_or_keep(std::string_view path);

}  // namespace oxle::runner
