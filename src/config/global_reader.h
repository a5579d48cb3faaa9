#pragma once
// Typed reading of the `global` section: exact key names, exact value types, defaults for the
// keys left out.

#include "base/error.h"
#include "config/global_config.h"
#include "config/value.h"

namespace oxle::config {

// Reads a table (by key) or an array (by position) into a GlobalConfig. The error's message is
// the problem, a line break and, when a key's value is at fault, the line "in `key`" and a line
// break.
Result<GlobalConfig> read_global_config(Value value);

// How a found value is described in type errors, such as: string "yes", integer `3`, map.
std::string describe_found_value(const Value& value);

}  // namespace oxle::config
