#pragma once
// Replacing a file's contents so that readers see either the old file or the new one.

#include <expected>
#include <string_view>

#include "base/error.h"

namespace oxle::runner {

// Writes `contents` to a new temporary file beside `target` (an existing file), gives it the
// target's permission bits and, where the process may, its owner and group, syncs it to disk and
// renames it over the target. A target the process may not write itself (by its effective ids) is
// refused with the system's error. On failure the temporary file is removed and the target is as
// it was.
std::expected<void, Error> write_file_atomically(std::string_view target, std::string_view contents);

}  // namespace oxle::runner
