#include "base/huge_page_heap.h"

#include <gtest/gtest.h>
#include <link.h>
#include <sys/auxv.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "cli/run_process.h"
#include "support/interactive_process.h"

namespace {

using oxle::huge_page_tunables;

constexpr std::string_view kMadvise = "always [madvise] never\n";

TEST(HugePageHeap, TunablesAskForHugePagesOnlyWhereTheKernelWaitsToBeAsked) {
    struct Case {
        std::optional<std::string_view> started_with;
        std::string_view thp_enabled;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, kMadvise, "glibc.malloc.hugetlb=1"},
        {"", kMadvise, "glibc.malloc.hugetlb=1"},
        // The user's own tunables are kept, in their order.
        {"glibc.malloc.check=3", kMadvise, "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
        // Already restarted, or the user's choice (0 turns it off): never asked again, so never a
        // second restart.
        {"glibc.malloc.hugetlb=1", kMadvise, std::nullopt},
        {"glibc.malloc.check=3:glibc.malloc.hugetlb=0", kMadvise, std::nullopt},
        // Only a tunable of that very name counts.
        {"glibc.malloc.hugetlbx=1", kMadvise, "glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1"},
        {"x=glibc.malloc.hugetlb", kMadvise, "x=glibc.malloc.hugetlb:glibc.malloc.hugetlb=1"},
        // Huge pages for every mapping already, or for none: nothing to gain.
        {std::nullopt, "[always] madvise never\n", std::nullopt},
        {std::nullopt, "always madvise [never]\n", std::nullopt},
        // No such kernel file.
        {std::nullopt, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.started_with.value_or("(unset)")) + " / " + std::string(c.thp_enabled));
        EXPECT_EQ(huge_page_tunables(c.started_with, c.thp_enabled), c.expected);
    }
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool restart_expected() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return huge_page_tunables(std::nullopt, read_file("/sys/kernel/mm/transparent_hugepage/enabled")).has_value();
#endif
}

// Some mapping in the text of a smaps file asks for huge pages ("hg" among its VmFlags).
bool has_huge_page_mapping(const std::string& smaps) {
    for (std::size_t at = smaps.find("VmFlags:"); at != std::string::npos; at = smaps.find("VmFlags:", at + 1)) {
        const std::string_view flags = std::string_view(smaps).substr(at, smaps.find('\n', at) - at);
        if (flags.find(" hg") != std::string_view::npos) return true;
    }
    return false;
}

// Whether the process, once it runs the binary (not the forked test or `env` before it), has a
// mapping that asks for huge pages, waiting up to `patience` for one.
bool advises_huge_pages(pid_t pid, std::chrono::milliseconds patience) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::filesystem::path binary = std::filesystem::canonical(OXLE_BINARY);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::error_code error;
    while (std::filesystem::read_symlink(proc + "/exe", error) != binary ||
           !has_huge_page_mapping(read_file(proc + "/smaps"))) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The restarted binary's heap asks for huge pages after the user's own tunables, unless the user
// said no, and its arguments are intact: it still reads standard input as `check -` asks.
TEST(HugePageHeap, TheBinaryRestartsWithHugePagesUnlessTheUserSaysNo) {
    if (!restart_expected()) GTEST_SKIP() << "no restart here (a sanitizer, or the kernel's huge-page setting)";
    struct Case {
        const char* tunables;
        bool advised;
        std::chrono::milliseconds patience;
    };
    const Case cases[] = {
        {"GLIBC_TUNABLES=glibc.malloc.perturb=0", true, std::chrono::milliseconds(5000)},
        {"GLIBC_TUNABLES=glibc.malloc.hugetlb=0", false, std::chrono::milliseconds(300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tunables);
        oxle::testing::InteractiveProcess oxle({"env", "-u", "LD_PRELOAD", c.tunables, OXLE_BINARY, "check", "--no-config", "-"});
        EXPECT_EQ(advises_huge_pages(oxle.pid(), c.patience), c.advised);
        ASSERT_TRUE(oxle.write("all:\n\techo hi\n"));
        EXPECT_EQ(oxle.wait(), 1) << oxle.err();
        EXPECT_EQ(oxle.out().rfind("Makefile:1:1: [MK201]", 0), 0u) << oxle.out();
    }
}

// The dynamic loader this test program was started by.
std::string dynamic_loader() {
    struct Search {
        ElfW(Addr) base;
        std::string path;
    } search{static_cast<ElfW(Addr)>(::getauxval(AT_BASE)), {}};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* wanted = static_cast<Search*>(data);
            if (info->dlpi_addr != wanted->base || info->dlpi_name == nullptr) return 0;
            wanted->path = info->dlpi_name;
            return 1;
        },
        &search);
    return search.path;
}

// Started as `ld.so oxle`, /proc/self/exe is the loader: starting that again would lose the program.
TEST(HugePageHeap, NoRestartWhenStartedThroughTheDynamicLoader) {
    const std::string loader = dynamic_loader();
    if (loader.empty()) GTEST_SKIP() << "no dynamic loader found";
    auto result = oxle::testing::run_process({"env", "-u", "GLIBC_TUNABLES", loader, OXLE_BINARY, "--version"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "oxle 0.1.0\n");
}

}  // namespace
