#pragma once
// `coverage`: for each entry Makefile, how completely the static prerequisite analysis sees its
// build graph, printed as one JSON document once every root is done. A root that cannot be read,
// decoded or built becomes a failed entry and the others go on; configuration problems end the
// command before anything is printed.

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace oxle::cli {

// Exit status 1 when some entry failed, else 0; or the error that ends the command.
Result<int> run_coverage_command(const std::vector<std::string>& paths, const std::optional<std::string>& config_path,
                                 bool no_config);

}  // namespace oxle::cli
