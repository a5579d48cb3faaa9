#pragma once
// Runs a program with captured standard output and error, for black-box tests
// of the built binary and of shells loading its completion scripts.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/exec_child.h"
#include "support/scratch_dir.h"

namespace oxle::testing {

struct ProcessResult {
    int status = -1;
    std::string out;
    std::string err;
    bool timed_out = false;  // killed after ProcessOptions::give_up_after
};

enum class StdoutMode { Capture, Closed, BrokenPipe, File };

struct ProcessOptions {
    StdoutMode stdout_mode = StdoutMode::Capture;
    std::string stdout_path;  // for StdoutMode::File
    std::string input;        // written to standard input
    // A hang guard for programs driven through a pseudo-terminal, not a speed limit: after this
    // long the process group is killed and the result says so.
    std::optional<std::chrono::seconds> give_up_after;
};

inline void drain(int fd, std::string& into, bool& open) {
    char buffer[65536];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
        open = false;
    }
}

inline ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {}) {
    int out_pipe[2], err_pipe[2], in_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0 || ::pipe(in_pipe) != 0) throw std::runtime_error("pipe");
    // A pipe whose reading end is gone before the child starts: every write fails with EPIPE.
    if (options.stdout_mode == StdoutMode::BrokenPipe) ::close(out_pipe[0]);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        ::setpgid(0, 0);  // its own group, so a hang guard can end it with everything it started
        ::dup2(in_pipe[0], STDIN_FILENO);
        switch (options.stdout_mode) {
            case StdoutMode::Capture:
            case StdoutMode::BrokenPipe:
                ::dup2(out_pipe[1], STDOUT_FILENO);
                break;
            case StdoutMode::Closed:
                ::close(STDOUT_FILENO);
                break;
            case StdoutMode::File: {
                int fd = ::open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ::dup2(fd, STDOUT_FILENO);
                break;
            }
        }
        ::dup2(err_pipe[1], STDERR_FILENO);
        exec_in_child(argv);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // A child that exits before reading its input must fail this write, not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    if (!options.input.empty()) (void)!::write(in_pipe[1], options.input.data(), options.input.size());
    ::close(in_pipe[1]);
    ProcessResult result;
    bool out_open = options.stdout_mode != StdoutMode::BrokenPipe;
    bool err_open = true;
    auto deadline = std::chrono::steady_clock::now() + options.give_up_after.value_or(std::chrono::seconds(0));
    while (out_open || err_open) {
        pollfd fds[2] = {{out_open ? out_pipe[0] : -1, POLLIN, 0}, {err_open ? err_pipe[0] : -1, POLLIN, 0}};
        int wait_ms = -1;
        if (options.give_up_after) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ::kill(-pid, SIGKILL);
                result.timed_out = true;
                break;
            }
            wait_ms = static_cast<int>(left.count());
        }
        if (::poll(fds, 2, wait_ms) <= 0) continue;
        if (out_open && (fds[0].revents & (POLLIN | POLLHUP))) drain(out_pipe[0], result.out, out_open);
        if (err_open && (fds[1].revents & (POLLIN | POLLHUP))) drain(err_pipe[0], result.err, err_open);
    }
    if (options.stdout_mode != StdoutMode::BrokenPipe) ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return result;
}

// The user and group "nobody", as which tests that run as root run a program without root's
// rights.
constexpr uid_t kUnprivilegedId = 65534;

// How one run starts oxle: the words put before it (such as a change of user) and the binary.
struct OxleStart {
    std::vector<std::string> prefix;
    std::string binary = OXLE_BINARY;
};

// A copy of the built oxle in a temporary folder that every user may enter, kept until the tests
// end.
inline const std::string& oxle_copy_that_anyone_may_run() {
    static const ScratchDir folder;
    static const std::string copy = [] {
        const std::string path = folder / "oxle";
        std::error_code ignored;  // a copy that fails shows when nobody tries to start it
        std::filesystem::copy_file(OXLE_BINARY, path, ignored);
        ::chmod(folder.path().c_str(), 0755);
        ::chmod(path.c_str(), 0755);
        return path;
    }();
    return copy;
}

// How to run oxle without root's rights, or why it cannot be: as itself when the tests do not run
// as root; otherwise through setpriv as nobody. The build folder may lie where nobody cannot reach
// it (a clone under /root), so nobody starts a copy of the binary from a temporary folder.
inline std::expected<OxleStart, std::string> unprivileged_start() {
    if (::geteuid() != 0) return OxleStart{};
    if (run_process({"setpriv", "--version"}).status != 0) {
        return std::unexpected("running as root without setpriv, so oxle cannot run as a user who lacks write "
                               "permission");
    }
    const std::string id = std::to_string(kUnprivilegedId);
    OxleStart start{{"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"},
                    oxle_copy_that_anyone_may_run()};
    std::vector<std::string> probe = start.prefix;
    probe.insert(probe.end(), {start.binary, "version"});
    const ProcessResult run = run_process(probe);
    if (run.status != 0) {
        return std::unexpected("user nobody cannot start the copy of oxle at " + start.binary + " (status " +
                               std::to_string(run.status) + "): " + run.err);
    }
    return start;
}

// Runs the built `oxle` with the given arguments.
inline ProcessResult run_oxle(std::vector<std::string> args, const ProcessOptions& options = {}) {
    args.insert(args.begin(), OXLE_BINARY);
    return run_process(args, options);
}

// Runs oxle inside `dir` with colours off, started as `start` says.
inline ProcessResult run_oxle_in_as(const OxleStart& start, const std::string& dir,
                                    const std::vector<std::string>& args, const ProcessOptions& options = {}) {
    std::vector<std::string> argv = start.prefix;
    argv.insert(argv.end(), {"env", "-C", dir, start.binary, "--color", "never"});
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, options);
}

inline ProcessResult run_oxle_in(const std::string& dir, const std::vector<std::string>& args,
                                 const ProcessOptions& options = {}) {
    return run_oxle_in_as({}, dir, args, options);
}

}  // namespace oxle::testing
