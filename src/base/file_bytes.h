#pragma once
// Reading a whole file, and what kind of thing a path names, reporting failures by errno.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace oxle {

// Source files of this size or more are refused (EFBIG): positions in a parsed text are 32-bit.
inline constexpr std::uint64_t kMaxSourceBytes = std::uint64_t{1} << 32;

// Whether `size` bytes are more than a source file may hold.
inline bool exceeds_source_limit(std::uint64_t size) { return size >= kMaxSourceBytes; }

// The whole file's bytes, or the errno of the failure (EFBIG at kMaxSourceBytes or more, found
// before anything is read when the file's size says so).
std::expected<std::string, int> read_whole_file(std::string_view path);
// The same for a descriptor already open (standard input, say), read to its end and left open.
std::expected<std::string, int> read_all(int fd);

enum class PathKind : std::uint8_t { RegularFile, Directory, Other };

// The kind of `path` by its metadata, symbolic links followed; Other when it cannot be read.
PathKind path_kind(std::string_view path);

}  // namespace oxle
