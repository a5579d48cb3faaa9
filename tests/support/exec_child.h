#pragma once
// The last step of a forked test child: restore the default SIGPIPE action (the test process
// ignores it), close every inherited descriptor above the standard three and replace the process
// with `argv`; exit status 127 when it cannot be run.

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace oxle::testing {

[[noreturn]] inline void exec_in_child(const std::vector<std::string>& argv) {
    ::signal(SIGPIPE, SIG_DFL);
    for (int fd = 3; fd < 256; ++fd) ::close(fd);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

}  // namespace oxle::testing
