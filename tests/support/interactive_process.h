#pragma once
// A child process driven step by step over pipes: the test writes to its standard input, reads
// its standard output as it comes and may close either end early. Every wait has a hang guard,
// after which the process group is killed, so a stuck child fails a test instead of hanging it.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/exec_child.h"

namespace oxle::testing {

class InteractiveProcess {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kGuard{30};

    explicit InteractiveProcess(const std::vector<std::string>& argv) {
        ::signal(SIGPIPE, SIG_IGN);  // a write to a child that stopped reading fails instead
        int in[2], out[2], err[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            exec_in_child(argv);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
        ::fcntl(in_, F_SETFL, ::fcntl(in_, F_GETFL) | O_NONBLOCK);
    }
    ~InteractiveProcess() {
        if (!exited_) {
            ::kill(-pid_, SIGKILL);
            int ignored = 0;
            ::waitpid(pid_, &ignored, 0);
        }
        for (int fd : {in_, out_, err_}) {
            if (fd >= 0) ::close(fd);
        }
    }
    InteractiveProcess(const InteractiveProcess&) = delete;
    InteractiveProcess& operator=(const InteractiveProcess&) = delete;

    // Writes all of `bytes`, reading the child's output meanwhile; false when the child stopped
    // reading (its end closed) or the guard ran out.
    bool write(std::string_view bytes) {
        pending_input_ += bytes;
        pump_until([&] { return pending_input_.empty() || in_ < 0; });
        return pending_input_.empty() && in_ >= 0 && !input_failed_;
    }
    // Ends the child's standard input (after what is still pending).
    void close_input() {
        pump_until([&] { return pending_input_.empty() || in_ < 0; });
        close_fd(in_);
    }
    // Stops reading the child's standard output: its further writes fail.
    void close_output() { close_fd(out_); }

    // Reads standard output until `done(output so far)` holds; false at the end of the output or
    // when the guard runs out.
    bool read_until(const std::function<bool(const std::string&)>& done) {
        return pump_until([&] { return done(out_text_) || out_ < 0; }) && done(out_text_);
    }

    // Waits for the child to end, reading all it writes; its exit status, or -1 after the guard.
    int wait() {
        close_input();
        if (!pump_until([&] { return out_ < 0 && err_ < 0; })) {
            ::kill(-pid_, SIGKILL);
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        if (timed_out_) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string& out() { return out_text_; }
    const std::string& err() const { return err_text_; }
    pid_t pid() const { return pid_; }
    bool timed_out() const { return timed_out_; }

private:
    static void close_fd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    // Moves bytes both ways until `done` holds (true) or the guard runs out (false).
    bool pump_until(const std::function<bool()>& done) {
        const auto deadline = Clock::now() + kGuard;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                timed_out_ = true;
                return false;
            }
            pollfd fds[3] = {{pending_input_.empty() ? -1 : in_, POLLOUT, 0}, {out_, POLLIN, 0}, {err_, POLLIN, 0}};
            if (::poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
            if (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) send_some();
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) drain(out_, out_text_);
            if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) drain(err_, err_text_);
        }
        return true;
    }
    void send_some() {
        ssize_t written = ::write(in_, pending_input_.data(), pending_input_.size());
        if (written > 0) {
            pending_input_.erase(0, static_cast<std::size_t>(written));
        } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
            input_failed_ = true;
            pending_input_.clear();
            close_fd(in_);
        }
    }
    static void drain(int& fd, std::string& into) {
        char buffer[65536];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            close_fd(fd);
        }
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string pending_input_;
    std::string out_text_;
    std::string err_text_;
    bool input_failed_ = false;
    bool exited_ = false;
    bool timed_out_ = false;
};

}  // namespace oxle::testing
