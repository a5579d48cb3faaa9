#pragma once
// `config`: shows the configuration that applies, as a whole, one key at a time, or by the files
// it came from. Reads configuration and never writes a file.

#include <optional>
#include <string>

#include "base/error.h"
#include "cli/args.h"

namespace oxle::cli {

// Runs `config` with its record and the global --config path and --no-config flag; returns exit
// status 0 or the error that ends the run.
Result<int> run_config_command(const Config& config, const std::optional<std::string>& config_path, bool no_config);

}  // namespace oxle::cli
