#pragma once
// Parses the command line, applies the colour choice and dispatches the subcommand.

#include <span>
#include <string>

#include "base/error.h"
#include "cli/args.h"

namespace oxle::cli {

// `args` holds the program path first. Returns the exit status, or the error
// that ends the run.
Result<int> run(std::span<const std::string> args);

// The commands that read configuration refuse `--config` with `--no-config`.
Result<void> reject_config_conflict(const Cli& cli);

// Sets the process-wide colour override from the command line.
void apply_color_choice(ColorChoice choice);

}  // namespace oxle::cli
