#include "cli/process.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "base/error_text.h"
#include "base/stdout_writer.h"
#include "cli/run.h"

namespace oxle::cli {

namespace {

constexpr int kFailureStatus = 2;

// When /dev/null cannot be opened the stream stays closed; writes to it then
// fail and are reported like any other failed write.
//
// Standard output is reopened for reading only: the descriptor is taken, so no
// file the run opens can become standard output, yet every write of results
// still fails with EBADF as on the closed stream, instead of vanishing.
void reopen_if_closed(int fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
    int opened = ::open("/dev/null", fd == STDOUT_FILENO ? O_RDONLY : O_RDWR);
    if (opened < 0 || opened == fd) return;
    ::dup2(opened, fd);
    ::close(opened);
}

void report_failure(const Error& error) { write_stderr(fmt::format("oxle failed: {}\n", shown_text(error))); }

}  // namespace

void prepare_process() {
    // Lowest descriptors first: open() returns the lowest free one, which is
    // then the very stream being reopened.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) reopen_if_closed(fd);
    std::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> collect_arguments(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
    return args;
}

int main_entry(std::span<const std::string> args) {
    Result<int> outcome = run(args);
    if (!outcome) {
        report_failure(outcome.error());
        return kFailureStatus;
    }
    if (auto flushed = flush_stdout(); !flushed) {
        report_failure(flushed.error());
        return kFailureStatus;
    }
    return *outcome;
}

}  // namespace oxle::cli
