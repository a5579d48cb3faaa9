#include "base/huge_page_heap.h"

#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

namespace oxle {

namespace {

constexpr std::string_view kTunable = "glibc.malloc.hugetlb";
constexpr const char* kTunablesVariable = "GLIBC_TUNABLES";

// The kernel's setting as its file shows it ("always [madvise] never"), or empty when unreadable.
std::string read_thp_enabled() {
    int fd = ::open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[128];
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string{};
}

// A preloaded library (valgrind's tools, another allocator) or a sanitizer's runtime replaces
// glibc's malloc, so the tunable would do nothing; valgrind would also lose sight of the program
// at the restart.
bool glibc_malloc_serves_us() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
    return false;
#else
    const char* preload = std::getenv("LD_PRELOAD");
    return preload == nullptr || *preload == '\0';
#endif
}

}  // namespace

std::optional<std::string> huge_page_tunables(const char* current, std::string_view thp_enabled) {
    if (thp_enabled.find("[madvise]") == std::string_view::npos) return std::nullopt;
    std::string_view existing = current != nullptr ? current : "";
    if (existing.find(kTunable) != std::string_view::npos) return std::nullopt;
    std::string value(existing);
    if (!value.empty()) value += ':';
    value += kTunable;
    value += "=1";
    return value;
}

void restart_with_huge_page_heap(char** argv) {
    // A set-user-ID start ignores the tunables, so every restart would look like the first.
    if (argv == nullptr || argv[0] == nullptr || ::getauxval(AT_SECURE) != 0 || !glibc_malloc_serves_us()) return;
    const char* current = std::getenv(kTunablesVariable);
    std::optional<std::string> tunables = huge_page_tunables(current, read_thp_enabled());
    if (!tunables) return;
    std::string previous = current != nullptr ? current : "";
    bool had_previous = current != nullptr;
    if (::setenv(kTunablesVariable, tunables->c_str(), 1) != 0) return;
    ::execv("/proc/self/exe", argv);
    // No /proc, or the binary cannot be started again: carry on as started.
    if (had_previous)
        ::setenv(kTunablesVariable, previous.c_str(), 1);
    else
        ::unsetenv(kTunablesVariable);
}

}  // namespace oxle
