/*
 * Reads a whole file or open descriptor into memory, failing with EFBIG past the source size
 * limit, and reports a path's identity and kind; every failure is an errno value.
 * read_file_and_identity opens the path, takes one fstat, reads the rest with that stat as a size
 * hint, then closes the descriptor. read_whole_file keeps only its bytes. read_all reads an
 * already open descriptor and leaves it open.
 */
#include "base/file_bytes.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oxle {

FileIdentity identity_of(const struct stat& info) {
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                        static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

namespace {

// The rest of `fd` to its end; `info` is what fstat said of it, when it could.
std::expected<std::string, int> read_rest(int fd, const struct stat* info) {
    std::string bytes;
    // Only a regular file with a positive size can be checked up front and reserved for; an
    // oversized one fails before any byte is read.
    if (info != nullptr && S_ISREG(info->st_mode) && info->st_size > 0) {
        if (exceeds_source_limit(static_cast<std::uint64_t>(info->st_size))) return std::unexpected(EFBIG);
        bytes.reserve(static_cast<std::size_t>(info->st_size));
    }
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
            // A pipe has no size to ask, and a file may grow while being read.
            if (exceeds_source_limit(bytes.size())) return std::unexpected(EFBIG);
        } else if (n == 0) {
            return bytes;
        } else if (errno != EINTR) {
            return std::unexpected(errno);
        }
    }
}

}  // namespace

std::expected<std::string, int> read_all(int fd) {
    struct stat info {};
    // A failed fstat only loses the size hint; the read goes on.
    return read_rest(fd, ::fstat(fd, &info) == 0 ? &info : nullptr);
}

std::expected<std::string, int> read_whole_file(std::string_view path) {
    auto read = read_file_and_identity(path);
    if (!read) return std::unexpected(read.error());
    return std::move(read->bytes);
}

std::expected<FileBytes, int> read_file_and_identity(std::string_view path) {
    int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // errno is saved first because close may overwrite it.
        const int error_number = errno;
        ::close(fd);
        return std::unexpected(error_number);
    }
    // The identity comes from the fstat taken before reading, so it describes the file as it was
    // opened.
    std::expected<std::string, int> bytes = read_rest(fd, &info);
    ::close(fd);
    if (!bytes) return std::unexpected(bytes.error());
    return FileBytes{std::move(*bytes), identity_of(info)};
}

std::optional<FileIdentity> file_identity(std::string_view path) {
    struct stat info {};
    if (::stat(std::string(path).c_str(), &info) != 0) return std::nullopt;
    return identity_of(info);
}

PathKind path_kind(std::string_view path) {
    struct stat info {};
    // A path that stat cannot reach counts as Other, as a device or pipe does.
    if (::stat(std::string(path).c_str(), &info) != 0) return PathKind::Other;
    if (S_ISDIR(info.st_mode)) return PathKind::Directory;
    if (S_ISREG(info.st_mode)) return PathKind::RegularFile;
    return PathKind::Other;
}

}  // namespace oxle
