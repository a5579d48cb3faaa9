#include "base/file_bytes.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oxle {

std::expected<std::string, int> read_all(int fd) {
    std::string bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        if (exceeds_source_limit(static_cast<std::uint64_t>(info.st_size))) return std::unexpected(EFBIG);
        bytes.reserve(static_cast<std::size_t>(info.st_size));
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

std::expected<std::string, int> read_whole_file(std::string_view path) {
    int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    std::expected<std::string, int> bytes = read_all(fd);
    ::close(fd);
    return bytes;
}

PathKind path_kind(std::string_view path) {
    struct stat info {};
    if (::stat(std::string(path).c_str(), &info) != 0) return PathKind::Other;
    if (S_ISDIR(info.st_mode)) return PathKind::Directory;
    if (S_ISREG(info.st_mode)) return PathKind::RegularFile;
    return PathKind::Other;
}

}  // namespace oxle
