// The heap of the built `oxle`: its allocator takes its huge-page settings inside the process,
// a user's MALLOC_CONF still wins, and the environment the user gave is the one the program runs
// with.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "support/interactive_process.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Some mapping in the text of a smaps file asks for huge pages ("hg" among its VmFlags).
bool has_huge_page_mapping(const std::string& smaps) {
    for (std::size_t at = smaps.find("VmFlags:"); at != std::string::npos; at = smaps.find("VmFlags:", at + 1)) {
        const std::string_view flags = std::string_view(smaps).substr(at, smaps.find('\n', at) - at);
        if (flags.find(" hg") != std::string_view::npos) return true;
    }
    return false;
}

// Waits until the process runs the binary (not the forked test or `env` before it) and sleeps in
// a read of its standard input, so that its start-up is over; false when it does not within the
// hang guard.
bool waits_on_standard_input(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::filesystem::path binary = std::filesystem::canonical(OXLE_BINARY);
    const auto deadline = std::chrono::steady_clock::now() + oxle::testing::InteractiveProcess::kGuard;
    std::error_code error;
    // /proc/PID/syscall: the number of the system call the process sleeps in (0 is read), then its
    // arguments, the first being the descriptor.
    while (std::filesystem::read_symlink(proc + "/exe", error) != binary ||
           !read_file(proc + "/syscall").starts_with("0 0x0 ")) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The environment the process was started with, one "NAME=value" per entry.
std::vector<std::string> started_environment(pid_t pid) {
    const std::string block = read_file("/proc/" + std::to_string(pid) + "/environ");
    std::vector<std::string> entries;
    for (std::size_t start = 0; start < block.size();) {
        const std::size_t end = block.find('\0', start);
        entries.push_back(block.substr(start, end - start));
        start = end == std::string::npos ? block.size() : end + 1;
    }
    return entries;
}

bool kernel_gives_huge_pages_on_request() {
    return read_file("/sys/kernel/mm/transparent_hugepage/enabled").find("[madvise]") != std::string::npos;
}

// `check -` waits on standard input, so the running binary's mappings and environment can be read
// before the text arrives; the run must then report as usual whatever MALLOC_CONF said.
TEST(HeapSettings, HugePagesAskedForInsideTheProcessUnlessTheUserSaysNo) {
#if !OXLE_JEMALLOC_HEAP
    GTEST_SKIP() << "this build links no allocator of its own (a sanitizer build, or OXLE_JEMALLOC=OFF)";
#endif
    if (!kernel_gives_huge_pages_on_request()) {
        GTEST_SKIP() << "the kernel gives transparent huge pages to every mapping or to none, so none is asked for";
    }
    struct Case {
        const char* malloc_conf;
        bool advised;
    };
    const Case cases[] = {
        {nullptr, true},
        // The user's settings are read after the compiled-in ones and override them.
        {"MALLOC_CONF=thp:never,metadata_thp:disabled", false},
        // A setting the allocator does not know is reported on standard error, and the run goes on.
        {"MALLOC_CONF=no_such_setting:1", true},
    };
    const std::string tunables = "GLIBC_TUNABLES=glibc.malloc.perturb=0";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.malloc_conf != nullptr ? c.malloc_conf : "(no MALLOC_CONF)");
        std::vector<std::string> argv{"env", "-u", "MALLOC_CONF", "-u", "LD_PRELOAD", tunables};
        if (c.malloc_conf != nullptr) argv.emplace_back(c.malloc_conf);
        for (const char* arg : {OXLE_BINARY, "check", "--no-config", "-"}) argv.emplace_back(arg);
        oxle::testing::InteractiveProcess oxle(argv);
        ASSERT_TRUE(waits_on_standard_input(oxle.pid()));
        EXPECT_EQ(has_huge_page_mapping(read_file("/proc/" + std::to_string(oxle.pid()) + "/smaps")), c.advised);
        // Started once, with the environment as given: no tunable added behind the user's back.
        const std::vector<std::string> environment = started_environment(oxle.pid());
        EXPECT_EQ(std::count(environment.begin(), environment.end(), tunables), 1);
        EXPECT_EQ(std::count_if(environment.begin(), environment.end(),
                                [](const std::string& entry) { return entry.starts_with("GLIBC_TUNABLES="); }),
                  1);
        ASSERT_TRUE(oxle.write("all:\n\techo hi\n"));
        EXPECT_EQ(oxle.wait(), 1) << oxle.err();
        EXPECT_EQ(oxle.out().rfind("Makefile:1:1: [MK201]", 0), 0u) << oxle.out();
    }
}

}  // namespace
