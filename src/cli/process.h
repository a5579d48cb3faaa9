#pragma once
// From process start to exit status.

#include <span>
#include <string>
#include <vector>

namespace oxle::cli {

// Reopens each closed standard stream on /dev/null and ignores SIGPIPE, so that
// a write to a closed pipe fails with EPIPE instead of ending the process.
// Standard output closed at start-up stays unwritable: every write to it fails
// with EBADF, so output is never lost without an error.
void prepare_process();

// The arguments as raw bytes, program path first, stopping at a missing entry.
std::vector<std::string> collect_arguments(int argc, const char* const* argv);

// Runs the command line and returns the exit status. An error prints
// "oxle failed: " with its chain of messages and gives 2; so does standard
// output that could not be written.
int main_entry(std::span<const std::string> args);

}  // namespace oxle::cli
