#pragma once
// A write failure that hits root as well as anyone: a limit on the size of files the process
// writes.

#include <signal.h>
#include <sys/resource.h>

namespace oxle::testing {

// Fails the next writes beyond a few bytes with EFBIG, for the life of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        saved_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, saved_handler_);
    }

private:
    struct rlimit saved_ {};
    sighandler_t saved_handler_;
};

}  // namespace oxle::testing
