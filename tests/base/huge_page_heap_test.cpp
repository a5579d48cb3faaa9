#include "base/huge_page_heap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "support/interactive_process.h"

namespace {

using oxle::huge_page_tunables;

constexpr const char* kMadvise = "always [madvise] never\n";

TEST(HugePageHeap, TunablesAskForHugePagesOnlyWhereTheKernelWaitsToBeAsked) {
    struct Case {
        const char* current;
        const char* thp_enabled;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {nullptr, kMadvise, "glibc.malloc.hugetlb=1"},
        {"", kMadvise, "glibc.malloc.hugetlb=1"},
        // The user's own tunables are kept, in their order.
        {"glibc.malloc.check=3", kMadvise, "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
        // Already restarted, or the user's choice (0 turns it off): never asked again, so never a
        // second restart.
        {"glibc.malloc.hugetlb=1", kMadvise, std::nullopt},
        {"glibc.malloc.check=3:glibc.malloc.hugetlb=0", kMadvise, std::nullopt},
        // Huge pages for every mapping already, or for none: nothing to gain.
        {nullptr, "[always] madvise never\n", std::nullopt},
        {nullptr, "always madvise [never]\n", std::nullopt},
        // No such kernel file.
        {nullptr, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current ? c.current : "(unset)") + " / " + c.thp_enabled);
        EXPECT_EQ(huge_page_tunables(c.current, c.thp_enabled), c.expected);
    }
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The started binary carries on with the tunable in its environment, arguments intact: it still
// reads standard input as `check -` asks.
TEST(HugePageHeap, TheBinaryRestartsOnceWithTheTunableAndItsArguments) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator replaces the C library's";
#endif
    if (!huge_page_tunables(nullptr, read_file("/sys/kernel/mm/transparent_hugepage/enabled")))
        GTEST_SKIP() << "this kernel gives huge pages to every mapping or to none";
    oxle::testing::InteractiveProcess oxle(
        {"env", "-u", "GLIBC_TUNABLES", "-u", "LD_PRELOAD", OXLE_BINARY, "check", "--no-config", "-"});
    const std::string environ_path = "/proc/" + std::to_string(oxle.pid()) + "/environ";
    std::string environment;
    for (int attempt = 0; attempt < 500; ++attempt) {
        environment = read_file(environ_path);
        if (environment.find("GLIBC_TUNABLES=") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(environment.find(std::string("GLIBC_TUNABLES=glibc.malloc.hugetlb=1") + '\0'), std::string::npos);
    ASSERT_TRUE(oxle.write("all:\n\techo hi\n"));
    EXPECT_EQ(oxle.wait(), 1) << oxle.err();
    EXPECT_EQ(oxle.out().rfind("Makefile:1:1: [MK201]", 0), 0u) << oxle.out();
}

}  // namespace
