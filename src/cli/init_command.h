#pragma once
// `init`: starts a configuration, as a new file or inside the current directory's pyproject.toml.
// Never overwrites a configuration and never leaves a partly written one behind.

#include <string>
#include <string_view>

#include "base/error.h"
#include "cli/args.h"

namespace oxle::cli {

// Runs `init` and returns exit status 0, or the error that ends the run.
Result<int> run_init_command(const Init& init);

// Writes the starter configuration to a new file at `path` and prints "Created {path}". Refuses a
// path that exists. When the write fails the file it created is removed again, so no partial or
// empty configuration is left; the error names the path and the system error.
Result<void> create_config_file(std::string_view path);

// Replaces the pyproject.toml at `path` by `replacement` in one rename (permission bits kept),
// unless it no longer holds `expected`: another program saved it meanwhile, and rather than lose
// that edit nothing is written and the error asks to retry.
Result<void> replace_pyproject_if_unchanged(const std::string& path, std::string_view expected,
                                            std::string_view replacement);

}  // namespace oxle::cli
