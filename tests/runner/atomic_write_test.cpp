/*
 * Tests write_file_atomically, which writes a temporary file beside the target and renames it over
 * the target. It also tests replace_file_if_unchanged, which does the same only while the target
 * still matches a FileIdentity taken earlier. The tests check that permission bits survive, and
 * that owner and group survive where the process may set them. They also check that a symbolic
 * link becomes a regular file and that each failure names its step in the error chain while
 * leaving the target as it was. After each case no ".tmp" file may remain in the directory.
 * Several tests branch on whether they run as root, because root is not bound by file permissions.
 */
#include "runner/atomic_write.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_size_limit.h"
#include "support/scratch_dir.h"

namespace oxle::runner {
namespace {

using testing::FileSizeLimit;
using testing::ScratchDir;

std::string read_file(const std::string& path) {
    // Binary mode keeps every byte as written, so the comparisons see the exact text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct stat stat_of(const std::string& path) {
    struct stat info {};
    // lstat describes a symbolic link itself rather than its target, which lets the link test
    // prove the link became a regular file. EXPECT records a failing path but still returns the
    // zeroed struct.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// Names in the directory that a temporary file would have.
std::vector<std::string> temporary_files(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        // Temporary files are recognized by the ".tmp" prefix, which the /proc error chain below
        // also shows.
        if (name.starts_with(".tmp")) names.push_back(name);
    }
    return names;
}

TEST(AtomicWrite, ReplacesTheContentsAndKeepsThePermissionBits) {
    ScratchDir dir;
    // Each pass rewrites the same Makefile and sets a new mode. 02755 adds a special bit, which is
    // why modes are compared under 07777 rather than 0777.
    for (mode_t mode : {0644, 0755, 0664, 0600, 0640, 02755}) {
        std::string target = dir.write("Makefile", "old\n");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(write_file_atomically(target, "\xEF\xBB\xBF" "new\n").has_value());
        EXPECT_EQ(read_file(target), "\xEF\xBB\xBF" "new\n");
        // std::oct prints a mismatched mode in octal.
        EXPECT_EQ(stat_of(target).st_mode & 07777, mode) << std::oct << mode;
        EXPECT_TRUE(temporary_files(dir.path()).empty());
    }
}

// A fix run as root must hand the file back to its owner; other users may not change owners,
// and the attempt must not make the write fail.
TEST(AtomicWrite, KeepsOwnerAndGroupWherePermitted) {
    ScratchDir dir;
    std::string target = dir.write("Makefile", "old\n");
    // As root, the file is first handed to a different owner and group, so the test proves the
    // write restores them. Without root, the process cannot give files away, so its own ids are
    // expected.
    const uid_t owner = ::geteuid() == 0 ? 65534 : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(target.c_str(), owner, group), 0);
    }
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

    ASSERT_TRUE(write_file_atomically(target, "new\n").has_value());
    struct stat after = stat_of(target);
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(after.st_gid, group);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

TEST(AtomicWrite, BareFileNameUsesTheCurrentDirectory) {
    ScratchDir dir;
    dir.write("Makefile", "old\n");
    // The guard makes the scratch directory the working directory for this scope. A bare name has
    // no directory part, yet the temporary file must still land there and be renamed away.
    testing::CurrentDirGuard in_dir(dir.path());
    ASSERT_TRUE(write_file_atomically("Makefile", "new\n").has_value());
    EXPECT_EQ(read_file(dir / "Makefile"), "new\n");
    EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST(AtomicWrite, SymbolicLinkIsReplacedByAFileWithTheModeOfItsTarget) {
    ScratchDir dir;
    std::string real = dir.write("real.mk", "old\n");
    ASSERT_EQ(::chmod(real.c_str(), 0750), 0);
    std::string link = dir.symlink("real.mk", "link.mk");

    ASSERT_TRUE(write_file_atomically(link, "new\n").has_value());
    struct stat after = stat_of(link);
    EXPECT_TRUE(S_ISREG(after.st_mode));
    // The new file takes the mode of real.mk (0750). real.mk still reads "old\n", so nothing was
    // written through the link.
    EXPECT_EQ(after.st_mode & 07777, 0750u);
    EXPECT_EQ(read_file(link), "new\n");
    EXPECT_EQ(read_file(real), "old\n");
}

TEST(AtomicWrite, FailuresNameTheStepAndLeaveNothingBehind) {
    ScratchDir dir;
    std::string original = "old contents\n";

    {
        // A missing target fails at the first step, inspection, and no file is created.
        auto missing = write_file_atomically(dir / "missing.mk", "new\n");
        ASSERT_FALSE(missing.has_value());
        EXPECT_EQ(missing.error().to_string(),
                  "Failed to inspect file: " + (dir / "missing.mk") + ": No such file or directory (os error 2)");
        EXPECT_FALSE(std::filesystem::exists(dir / "missing.mk"));
    }
    {
        std::string target = dir.write("big.mk", original);
        // The limit makes writing the longer temporary file fail with "File too large", and the
        // original text stays.
        FileSizeLimit limit(4);
        auto too_big = write_file_atomically(target, "a much longer text than four bytes\n");
        ASSERT_FALSE(too_big.has_value());
        EXPECT_EQ(too_big.error().to_string(), "Failed to write temporary file for " + target +
                                                   ": File too large (os error 27)");
        EXPECT_EQ(read_file(target), original);
    }
    {
        // Renaming a file over a directory fails after the temporary file was written.
        std::string target = dir.mkdir("subdir");
        auto over_directory = write_file_atomically(target, "new\n");
        ASSERT_FALSE(over_directory.has_value());
        // Only the outermost message is compared here. The directory stays a directory.
        EXPECT_EQ(over_directory.error().outermost(), "Failed to atomically replace file: " + target);
        EXPECT_TRUE(std::filesystem::is_directory(target));
    }
    // None of the three failures leaves a temporary file behind.
    EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST(AtomicWrite, DirectoryWithoutRoomForATemporaryFile) {
    // /proc refuses new files even to root, who may write /proc/version itself; a read-only
    // directory refuses them to other users.
    if (::geteuid() == 0) {
        // The second entry of the chain names the temporary path that was tried: beside the
        // target, with the ".tmp" prefix.
        auto in_proc = write_file_atomically("/proc/version", "new\n");
        ASSERT_FALSE(in_proc.has_value());
        EXPECT_EQ(in_proc.error().outermost(), "Failed to create temporary file beside /proc/version");
        ASSERT_GE(in_proc.error().chain().size(), 3u);
        EXPECT_TRUE(in_proc.error().chain()[1].starts_with("/proc/.tmp")) << in_proc.error().to_string();
        return;
    }
    ScratchDir dir;
    std::string target = dir.write("locked/Makefile", "old\n");
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
    auto locked = write_file_atomically(target, "new\n");
    ::chmod((dir / "locked").c_str(), 0755);
    ASSERT_FALSE(locked.has_value());
    EXPECT_EQ(locked.error().outermost(), "Failed to create temporary file beside " + target);
    EXPECT_EQ(read_file(target), "old\n");
    EXPECT_TRUE(temporary_files(dir / "locked").empty());
}

// The directory alone would allow the rename; the file's own permission decides, as in an editor.
TEST(AtomicWrite, RefusesATargetTheUserMayNotWrite) {
    ScratchDir dir;
    std::string target = dir.write("Makefile", "old\n");
    // 0444 makes the file read-only for every user, while the directory still permits the rename.
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    auto written = write_file_atomically(target, "new\n");
    if (::geteuid() == 0) {
        // Root may write any file: replaced, its mode kept.
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(read_file(target), "new\n");
        EXPECT_EQ(stat_of(target).st_mode & 07777, 0444u);
    } else {
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().to_string(),
                  "Failed to atomically replace file: " + target + ": Permission denied (os error 13)");
        EXPECT_EQ(read_file(target), "old\n");
    }
    EXPECT_TRUE(temporary_files(dir.path()).empty());
}

// Another program's change between the read and the rename, in each form the identity tells
// apart: the target is left exactly as that program left it, and nothing else stays behind.
TEST(ReplaceFileIfUnchanged, LeavesAFileChangedSinceItWasRead) {
    struct Case {
        const char* name;
        // Simulates another program acting between file_identity and the replace. An empty after
        // means the target no longer exists.
        void (*change)(const std::string& target, const FileIdentity& read_as);
        std::optional<std::string> after;  // the target's text afterwards; none: it is gone
    };
    const Case cases[] = {
        {"unchanged", [](const std::string&, const FileIdentity&) {}, "new\n"},
        {"appended to",
         [](const std::string& target, const FileIdentity&) { std::ofstream(target, std::ios::app) << "more\n"; },
         "old\nmore\n"},
        {"rewritten in place with the same size, within the same second",
         [](const std::string& target, const FileIdentity& read_as) {
             std::ofstream(target, std::ios::binary) << "OLD\n";
             // Only the nanoseconds of the modification time tell this version from the one read.
             const timespec times[2] = {{0, UTIME_OMIT},
                                        {read_as.modified_seconds, (read_as.modified_nanoseconds + 1) % 1000000000}};
             ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
         },
         "OLD\n"},
        {"replaced by another file",
         [](const std::string& target, const FileIdentity&) {
             const std::string other = target + ".saved";
             std::ofstream(other, std::ios::binary) << "old\n";
             // The rename puts a different file at the same path with the same text, so only the
             // identity can tell it apart.
             ASSERT_EQ(::rename(other.c_str(), target.c_str()), 0);
         },
         "old\n"},
        {"removed", [](const std::string& target, const FileIdentity&) { ASSERT_EQ(::unlink(target.c_str()), 0); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string target = dir.write("Makefile", "old\n");
        // The identity is taken right after the write, before any change.
        const std::optional<FileIdentity> read_as = file_identity(target);
        ASSERT_TRUE(read_as.has_value());
        c.change(target, *read_as);

        auto replaced = replace_file_if_unchanged(target, "new\n", *read_as);

        // Declining to replace is still success: TargetChanged is a value, not an error.
        ASSERT_TRUE(replaced.has_value()) << replaced.error().to_string();
        // Only the "unchanged" row expects Replaced.
        const bool unchanged = std::string(c.name) == "unchanged";
        EXPECT_EQ(*replaced, unchanged ? Replacement::Replaced : Replacement::TargetChanged);
        if (c.after) {
            EXPECT_EQ(read_file(target), *c.after);
        } else {
            EXPECT_FALSE(std::filesystem::exists(target));
        }
        EXPECT_TRUE(temporary_files(dir.path()).empty());
    }
}

}  // namespace
}  // namespace oxle::runner
