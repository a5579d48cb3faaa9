#pragma once
// Fills the command-line records from the parse result.

#include "base/error.h"
#include "cli/args.h"
#include "cli/matches.h"

namespace oxle::cli {

// Fails with a usage message when the result lacks a subcommand or an entry
// that the grammar always provides.
Result<Cli> cli_from_matches(const Matches& top);

}  // namespace oxle::cli
