/*
 * Reads a file descriptor, writes standard output, or hands out an in-memory text in bounded
 * pieces; each reports a failure as an error value instead of throwing.
 */
#include "lsp/byte_streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "base/stdout_writer.h"
#include "base/system_error.h"
#include "base/write_all.h"

namespace oxle::lsp {

Result<std::size_t> FdSource::read_some(char* buffer, std::size_t size) {
    while (true) {
        ssize_t got = ::read(fd_, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::unexpected(Error(os_error_text(errno)));
    }
}

Result<void> StdoutSink::write(std::string_view bytes) {
    if (int error_number = write_all(STDOUT_FILENO, bytes); error_number != 0) {
        return std::unexpected(stdout_write_error(error_number));
    }
    return {};
}

Result<std::size_t> TextSource::read_some(char* buffer, std::size_t size) {
    // The least of size, piece_ and what remains, so this is 0 once the text is used up. A 10-byte
    // text with piece 4 yields 4, 4, 2, then 0.
    std::size_t count = std::min({size, piece_, text_.size() - offset_});
    std::memcpy(buffer, text_.data() + offset_, count);
    offset_ += count;
    return count;
}

}  // namespace oxle::lsp
