#pragma once
// Reading a whole file, and what kind of thing a path names, reporting failures by errno.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

struct stat;

namespace oxle {

// Source files of this size or more are refused (EFBIG): positions in a parsed text are 32-bit.
inline constexpr std::uint64_t kMaxSourceBytes = std::uint64_t{1} << 32;

// Whether `size` bytes are more than a source file may hold.
inline bool exceeds_source_limit(std::uint64_t size) { return size >= kMaxSourceBytes; }

// Which version of a file was read, without reading it again: a file written, resized or
// replaced since shows another identity. (A write that keeps the size and falls within the file
// system's timestamp granularity is the one change it can miss.)
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const struct stat& info);
// The identity of the file at `path` now (symbolic links followed); none when it cannot be asked.
std::optional<FileIdentity> file_identity(std::string_view path);

// A file's bytes and its identity as it was when the reading began, so that a change made while
// it was read shows as well.
struct FileBytes {
    std::string bytes;
    FileIdentity identity;
};

// The whole file's bytes, or the errno of the failure (EFBIG at kMaxSourceBytes or more, found
// before anything is read when the file's size says so).
std::expected<std::string, int> read_whole_file(std::string_view path);
// The same with the file's identity.
std::expected<FileBytes, int> read_file_and_identity(std::string_view path);
// The same for a descriptor already open (standard input, say), read to its end and left open.
std::expected<std::string, int> read_all(int fd);

enum class PathKind : std::uint8_t { RegularFile, Directory, Other };

// The kind of `path` by its metadata, symbolic links followed; Other when it cannot be read.
PathKind path_kind(std::string_view path);

}  // namespace oxle
