#include "base/huge_page_heap.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

extern char** environ;

namespace oxle {

namespace {

constexpr std::string_view kTunable = "glibc.malloc.hugetlb";
constexpr std::string_view kTunablesEntry = "GLIBC_TUNABLES=";

// The whole of a small file of the kernel's; nothing when it cannot be opened.
std::optional<std::string> read_kernel_file(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(count));
    ::close(fd);
    return text;
}

// Whether "name=value:name=value" names `name`.
bool names_tunable(std::string_view tunables, std::string_view name) {
    while (!tunables.empty()) {
        std::string_view pair = tunables.substr(0, tunables.find(':'));
        if (pair.substr(0, pair.find('=')) == name) return true;
        tunables.remove_prefix(std::min(pair.size() + 1, tunables.size()));
    }
    return false;
}

// A preloaded library (valgrind's tools, another allocator) or a sanitizer's runtime replaces
// glibc's malloc, so the tunable would do nothing; valgrind would also lose sight of the program
// at the restart.
bool glibc_malloc_serves_us() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(hwaddress_sanitizer)
    return false;
#endif
#endif
    const char* preload = std::getenv("LD_PRELOAD");
    return preload == nullptr || *preload == '\0';
}

constexpr const char* kThisProgram = "/proc/self/exe";

// Started by the kernel from the program's own path: not by an earlier restart (the kernel
// records the name it was asked to start, so a restart is recognised whatever the dynamic loader
// does to the environment), not as a set-user-ID program (whose loader drops the tunable) and
// not through an explicit `ld.so oxle` (where /proc/self/exe is the loader).
bool plainly_started() {
    const auto* started_as = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    return ::getauxval(AT_SECURE) == 0 && ::getauxval(AT_BASE) != 0 && started_as != nullptr &&
           std::string_view(started_as) != kThisProgram;
}

// This process's environment with GLIBC_TUNABLES set to `tunables`.
std::vector<char*> environment_with(std::string& entry, const std::string& tunables) {
    entry = std::string(kTunablesEntry) + tunables;
    std::vector<char*> environment;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        if (!std::string_view(*variable).starts_with(kTunablesEntry)) environment.push_back(*variable);
    }
    environment.push_back(entry.data());
    environment.push_back(nullptr);
    return environment;
}

}  // namespace

std::optional<std::string> huge_page_tunables(std::optional<std::string_view> started_with,
                                              std::string_view thp_enabled) {
    if (thp_enabled.find("[madvise]") == std::string_view::npos) return std::nullopt;
    if (started_with && names_tunable(*started_with, kTunable)) return std::nullopt;
    std::string value(started_with.value_or(""));
    if (!value.empty()) value += ':';
    value += kTunable;
    value += "=1";
    return value;
}

void restart_with_huge_page_heap(char** argv) {
    if (argv == nullptr || argv[0] == nullptr || !plainly_started() || !glibc_malloc_serves_us()) return;
    const char* started_with = std::getenv("GLIBC_TUNABLES");
    const std::optional<std::string> thp_enabled = read_kernel_file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::optional<std::string> tunables = huge_page_tunables(
        started_with != nullptr ? std::optional<std::string_view>(started_with) : std::nullopt, thp_enabled.value_or(""));
    if (!tunables) return;
    std::string entry;
    std::vector<char*> restarted_environment = environment_with(entry, *tunables);
    ::execve(kThisProgram, argv, restarted_environment.data());
    // The binary cannot be started again: carry on as started.
}

}  // namespace oxle
