#pragma once
// Shell completion scripts, generated from the same declaration the parser uses.

#include <string>

#include "cli/declaration.h"
#include "cli/value_lists.h"

namespace oxle::cli {

// The whole script for one shell; `definition` is the parser's full definition
// (see `full_definition`), whose name is the command being completed.
std::string completion_script(const CommandDecl& definition, Shell shell);

}  // namespace oxle::cli
