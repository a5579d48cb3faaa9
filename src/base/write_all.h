#pragma once
// Writing a whole buffer to a file descriptor.

#include <cerrno>
#include <cstddef>
#include <string_view>

#include <unistd.h>

namespace oxle {

// Writes every byte, continuing after interruptions and short writes; returns 0, or the errno of
// the write that failed.
inline int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace oxle
