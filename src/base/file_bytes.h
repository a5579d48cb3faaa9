#pragma once
// Reading a whole file, and what kind of thing a path names, reporting failures by errno.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace oxle {

// The whole file's bytes, or the errno of the failure.
std::expected<std::string, int> read_whole_file(std::string_view path);

enum class PathKind : std::uint8_t { RegularFile, Directory, Other };

// The kind of `path` by its metadata, symbolic links followed; Other when it cannot be read.
PathKind path_kind(std::string_view path);

}  // namespace oxle
