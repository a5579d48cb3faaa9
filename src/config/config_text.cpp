/*
 * Reads one configuration file under limits. The path is opened non-blocking and checked with
 * fstat to be a regular file no larger than kMaxConfigFileSize. It is then read in 64 KiB chunks,
 * with a cap that also catches growth during the read, and finally checked as UTF-8.
 */
#include "config/config_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/system_error.h"
#include "base/utf8.h"

namespace oxle::config {
namespace {

// Owns one descriptor and closes it on destruction, so every early return releases it; copying is
// disabled so the descriptor is never closed twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// The limit is shown in MiB: shifting right by 20 divides by 1,048,576, so 8 MiB prints as 8.
Error too_large() { return Error::format("File is larger than the {} MiB limit for configuration files", kMaxConfigFileSize >> 20); }

// Reads at most kMaxConfigFileSize + 1 bytes, so a file that grows while read is still caught.
Result<std::string> read_bounded(int fd, std::size_t size_hint) {
    std::string text;
    text.reserve(size_hint);
    char buffer[65536];
    // Reading continues while the text is at most the limit. A file exactly at the limit ends at
    // EOF and is returned; once the text exceeds the limit, the loop ends with the size error.
    while (text.size() <= kMaxConfigFileSize) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            // A read interrupted by a signal is retried instead of failing.
            if (errno == EINTR) continue;
            return std::unexpected(system_error(errno));
        }
        if (count == 0) return text;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return std::unexpected(too_large());
}

}  // namespace

Result<std::string> read_config_text(std::string_view path) {
    // An embedded NUL would cut the C string short and open a different path, so such a path is
    // refused with EINVAL.
    if (path.find('\0') != std::string_view::npos) return std::unexpected(system_error(EINVAL));
    const std::string c_path(path);
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer. O_NOCTTY keeps a terminal
    // device from becoming the controlling terminal.
    FileDescriptor file(::open(c_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return std::unexpected(system_error(errno));
    struct stat info;
    if (::fstat(file.get(), &info) != 0) return std::unexpected(system_error(errno));
    if (!S_ISREG(info.st_mode)) return std::unexpected(Error("Not a regular file"));
    // A size already over the limit is refused before any byte is read; the st_size value is also
    // used as the reserve hint.
    if (static_cast<std::size_t>(info.st_size) > kMaxConfigFileSize) return std::unexpected(too_large());
    auto text = read_bounded(file.get(), static_cast<std::size_t>(info.st_size));
    if (!text) return text;
    if (auto bad = utf8::first_invalid_byte(*text)) {
        return std::unexpected(Error::format("Invalid UTF-8 at byte offset {}", *bad));
    }
    return text;
}

}  // namespace oxle::config
