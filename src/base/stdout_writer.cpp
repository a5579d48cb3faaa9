#include "base/stdout_writer.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include <unistd.h>

#include "base/system_error.h"
#include "base/write_all.h"

namespace oxle {

Error stdout_write_error(int error_number) {
    return Error(os_error_text(error_number)).context("Failed to write to standard output");
}

Result<void> write_stdout(std::string_view text) {
    flockfile(stdout);
    int error_number = std::fflush(stdout) == 0 ? write_all(STDOUT_FILENO, text) : errno;
    funlockfile(stdout);
    if (error_number != 0) return std::unexpected(stdout_write_error(error_number));
    return {};
}

void write_stderr(std::string_view text) { (void)write_all(STDERR_FILENO, text); }

Result<void> flush_stdout() {
    // std::cout is synchronised with stdio, so flushing it hands its text to stdout.
    std::cout.flush();
    errno = 0;
    bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || std::cout.fail();
    // An earlier failed write may have left no errno behind.
    if (failed) return std::unexpected(stdout_write_error(errno != 0 ? errno : EIO));
    return {};
}

}  // namespace oxle
