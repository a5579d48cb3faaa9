/*
 * Checks the source-size limit. read_whole_file refuses a file at or above kMaxSourceBytes with
 * EFBIG, without reading it. exceeds_source_limit counts the limit itself as too large.
 */
#include "base/file_bytes.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace oxle {
namespace {

// A file of `size` bytes that takes no room on disk and is never read into memory here.
std::string sparse_file(const testing::ScratchDir& dir, std::uint64_t size) {
    // Writes an empty file, then grows it with ftruncate; the added length is a hole, so a 4 GiB
    // file takes no disk space.
    const std::string path = dir.write("sparse.mk", "");
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(descriptor, 0);
    EXPECT_EQ(::ftruncate(descriptor, static_cast<off_t>(size)), 0);
    ::close(descriptor);
    return path;
}

TEST(FileBytesTest, AFileOfFourGibibytesOrMoreIsRefusedUnread) {
    testing::ScratchDir dir;
    // Both the limit itself and one byte past it must fail, so the limit is exclusive.
    for (std::uint64_t size : {kMaxSourceBytes, kMaxSourceBytes + 1}) {
        SCOPED_TRACE(size);
        auto bytes = read_whole_file(sparse_file(dir, size));
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error(), EFBIG);
    }
}

TEST(FileBytesTest, TheLimitIsFourGibibytes) {
    EXPECT_FALSE(exceeds_source_limit(kMaxSourceBytes - 1));
    EXPECT_TRUE(exceeds_source_limit(kMaxSourceBytes));
    // 4 × 1024 × 1024 × 1024 = 4294967296 bytes.
    EXPECT_EQ(kMaxSourceBytes, std::uint64_t{4} * 1024 * 1024 * 1024);
}

}  // namespace
}  // namespace oxle
