#pragma once
// Replacing a file's contents so that readers see either the old file or the new one.

#include <cstdint>
#include <expected>
#include <string_view>

#include "base/error.h"
#include "base/file_bytes.h"

namespace oxle::runner {

// Writes `contents` to a new temporary file beside `target` (an existing file), gives it the
// target's permission bits and, where the process may, its owner and group, syncs it to disk and
// renames it over the target. A target the process may not write itself (by its effective ids) is
// refused with the system's error. On failure the temporary file is removed and the target is as
// it was.
std::expected<void, Error> write_file_atomically(std::string_view target, std::string_view contents);

enum class Replacement : std::uint8_t {
    Replaced,
    TargetChanged,  // nothing written: the target is no longer the file that was read
};

// write_file_atomically for a file whose new contents were made from what was read of it: the
// target is compared with `read_as` once more just before the rename, and when something else has
// written, resized or replaced it since (or removed it), the target is left as it is now and the
// answer is TargetChanged.
std::expected<Replacement, Error> replace_file_if_unchanged(std::string_view target, std::string_view contents,
                                                            const FileIdentity& read_as);

}  // namespace oxle::runner
