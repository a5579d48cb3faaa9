#pragma once
// The fourteen options that `check` and `fmt` share.

#include "cli/args.h"
#include "cli/declaration.h"
#include "cli/matches.h"

namespace oxle::cli {

// Appends the shared options, in their fixed order, after the command's own.
CommandDecl augment_shared_args(CommandDecl command);

// Reads the shared options from the parse result of `check` or `fmt`; a missing
// entry is recorded in the filler.
SharedArgs shared_args_from_matches(Filler& fill);

}  // namespace oxle::cli
