#pragma once
// The starter configuration that `init` writes: as a file of its own, or added to the text of a
// pyproject.toml so that every byte already there stays as it was. Text only; no file is touched.

#include <string>
#include <string_view>

#include "base/error.h"

namespace oxle::cli {

// "tool.oxle." when the last component of `path` is exactly "pyproject.toml", else empty.
std::string_view starter_table_prefix(std::string_view path);

// The two starter tables, `global` and `MK101`, their names behind `prefix`, lines ended by "\n".
std::string starter_config_text(std::string_view prefix);

// `existing` (a pyproject.toml's text) with the starter tables appended, or, when its layout takes
// no more [tool...] tables, with `oxle` inserted into its inline `tool` table. Fails when the text
// is not TOML, already configures oxle, or has a layout that cannot take the configuration where
// the loader looks for it; the result parses as TOML with a table at tool.oxle.
Result<std::string> add_starter_to_pyproject(std::string_view existing);

}  // namespace oxle::cli
