#pragma once
// GNU make as the judge of what a Makefile means. `make -pnq` reads a Makefile and prints its
// database without running any recipe; SHELL=/bin/false turns every `$(shell ...)` and `!=` into an
// empty result, the network namespace keeps anything else off the network, and a clean environment
// keeps the caller's variables out of the dump. The dump is normalised so that two readings of the
// same meaning print the same text: what changes from run to run (dates, modification times, device
// and inode numbers, table statistics) is dropped, line numbers become "N" (a wrapped line moves
// the lines after it), and the directory the Makefile sits in becomes "<dir>".

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_process.h"

namespace oxle::testing {

// What make said about one Makefile: its database, its exit status and its error lines. A guard
// that stops guarding changes the status and the error lines, so all three are compared.
struct MakeReading {
    std::string database;  // standard output, normalised
    std::string errors;    // standard error, normalised
    int status = -1;       // 124 when make ran out of time
    bool operator==(const MakeReading&) const = default;
};

inline bool program_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path == nullptr ? "" : path;
    while (true) {
        std::size_t colon = rest.find(':');
        std::string directory(rest.substr(0, colon));
        std::string candidate = (directory.empty() ? "." : directory) + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

// `unshare -n` needs the right to create namespaces (root, as a rule); without it make runs as is.
inline bool network_namespace_works() {
    static const bool works = program_on_path("unshare") && run_process({"unshare", "-n", "true"}).status == 0;
    return works;
}

namespace make_database_detail {

inline bool starts_with_any(std::string_view line, std::initializer_list<std::string_view> prefixes) {
    for (std::string_view prefix : prefixes) {
        if (line.starts_with(prefix)) return true;
    }
    return false;
}

inline void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Replaces the digits that start at `at` by "N" and returns where they ended, or npos when none.
inline std::size_t replace_number(std::string& line, std::size_t at) {
    std::size_t end = at;
    while (end < line.size() && is_digit(line[end])) ++end;
    if (end == at) return std::string::npos;
    line.replace(at, end - at, "N");
    return at + 1;
}

// "(from 'Makefile', line 12)" in the database.
inline void hide_origin_lines(std::string& line) {
    constexpr std::string_view kMarker = "', line ";
    for (std::size_t at = line.find(kMarker); at != std::string::npos; at = line.find(kMarker, at + 1)) {
        replace_number(line, at + kMarker.size());
    }
}

// "Makefile:12: *** missing separator.  Stop." in the error lines.
inline void hide_message_line(std::string& line) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) return;
    std::size_t end = colon + 1;
    while (end < line.size() && is_digit(line[end])) ++end;
    if (end > colon + 1 && end < line.size() && line[end] == ':') replace_number(line, colon + 1);
}

// " (device 65024, inode 10954354)" in the directory list.
inline void drop_device_and_inode(std::string& line) {
    std::size_t at = line.find(" (device ");
    if (at == std::string::npos) return;
    std::size_t close = line.find(')', at);
    if (close != std::string::npos) line.erase(at, close + 1 - at);
}

inline bool changes_between_runs(std::string_view line) {
    return starts_with_any(line, {"# Make data base, printed on", "# Finished Make data base on", "#  Last modified ",
                                  "# variable set hash-table stats:", "# files hash-table stats:",
                                  "# hash-table stats:", "# Load=", "# strcache ", "# current buf:"});
}

}  // namespace make_database_detail

// Normalises make's standard output (`database` true) or its standard error; every occurrence of
// `directory` becomes "<dir>".
inline std::string normalise_make_output(std::string_view text, std::string_view directory, bool database) {
    using namespace make_database_detail;
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t newline = text.find('\n', start);
        std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string line(text.substr(start, end - start));
        start = end + 1;
        if (database && changes_between_runs(line)) continue;
        replace_all(line, directory, "<dir>");
        if (database) {
            hide_origin_lines(line);
            drop_device_and_inode(line);
        } else {
            hide_message_line(line);
        }
        result += line;
        result += '\n';
    }
    return result;
}

// Reads `makefile` (a name relative to `directory`, or an absolute path) with make running in
// `directory`. The time limit is make's own; the outer guard only catches a stuck `timeout`.
inline MakeReading read_make_database(const std::string& directory, const std::string& makefile,
                                      int time_limit_seconds = 20) {
    std::vector<std::string> argv{"env", "-i", "-C", directory, "PATH=/usr/bin:/bin", "LC_ALL=C"};
    if (network_namespace_works()) argv.insert(argv.end(), {"unshare", "-n"});
    argv.insert(argv.end(), {"timeout", std::to_string(time_limit_seconds), "make", "-pnq", "-f", makefile,
                             "SHELL=/bin/false"});
    ProcessOptions options;
    options.give_up_after = std::chrono::seconds(time_limit_seconds + 20);
    ProcessResult run = run_process(argv, options);
    return {normalise_make_output(run.out, directory, true), normalise_make_output(run.err, directory, false),
            run.timed_out ? 124 : run.status};
}

}  // namespace oxle::testing
