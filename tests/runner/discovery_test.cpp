// Makefile discovery on temporary trees, run from inside the tree so that paths stay short and
// patterns are matched relative to it.

#include "runner/discovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "config/loader.h"
#include "driver/file_context.h"
#include "support/scratch_dir.h"

namespace oxle::runner {
namespace {

using oxle::testing::CurrentDirGuard;
using oxle::testing::ScratchDir;

// Settings per directory (as asked, compared like discovery compares paths); every other
// directory gets `fallback`. Records every directory asked for.
struct SettingsTable {
    // Returned for every directory without an entry in by_directory; tests change it before
    // calling files or discover.
    config::Settings fallback = config::builtin_settings();
    // Keyed with PathLess so an entry is found under the same path comparison discovery uses; keys
    // are spelled as discovery asks for them, relative to the scratch directory.
    std::map<std::string, config::Settings, PathLess> by_directory;
    std::vector<std::string> asked;

    // The closure captures this, so the table must outlive discovery's use of it. Each call is
    // recorded in asked, and a directory without an entry gets a pointer to fallback, never an
    // error.
    DirectorySettings lookup() {
        return [this](std::string_view directory) -> Result<const config::Settings*> {
            asked.emplace_back(directory);
            auto it = by_directory.find(directory);
            return it == by_directory.end() ? &fallback : &it->second;
        };
    }
};

class DiscoveryTest : public ::testing::Test {
protected:
    // dir_ is declared before guard_, so the scratch directory exists before the guard changes
    // into it. The guard is also destroyed first, leaving the directory before it is removed.
    DiscoveryTest() : guard_(dir_.path()) { dir_.mkdir("home"); }

    Result<DiscoveredFiles> discover(const std::vector<std::string>& paths) {
        // Git's user directories point into the scratch tree's home, so no global excludes file of
        // whoever runs the tests applies.
        return discover_files(paths, dir_.path(), table_.lookup(), GitUserDirs{dir_ / "home", dir_ / "home/xdg"});
    }
    std::vector<std::string> files(const std::vector<std::string>& paths) {
        Result<DiscoveredFiles> found = discover(paths);
        // On failure the error text is printed and an empty list returned, so the test goes on and
        // the failure also shows as a mismatch.
        EXPECT_TRUE(found.has_value()) << (found ? "" : found.error().to_string());
        return found ? found->files : std::vector<std::string>{};
    }

    ScratchDir dir_;
    CurrentDirGuard guard_;
    SettingsTable table_;
};

using Files = std::vector<std::string>;

}  // namespace

// Lets gtest print a WalkError in a failed comparison as its path and errno; it sits in
// oxle::runner so argument-dependent lookup finds it.
void PrintTo(const WalkError& error, std::ostream* out) { *out << error.path << " (errno " << error.error_number << ")"; }

namespace {

TEST_F(DiscoveryTest, NameTestHiddenEntriesAndAscendingOrder) {
    for (const char* name : {"GNUmakefile", "Makefile", "makefile", "rules.mk", "build.make", "MAKEFILE", "x.MK",
                             "mk", "notes.txt", "a.b.mk"}) {
        dir_.write(std::string("t/") + name, "");
    }
    dir_.write("t/a/Makefile", "");
    dir_.write("t/a/deep/er/x.mk", "");
    dir_.write("t/.hidden/Makefile", "");
    dir_.write("t/.hidden.mk", "");
    dir_.write("t/a.b.make", "");
    // Only the names GNUmakefile, Makefile and makefile and the endings .mk and .make count,
    // case-sensitively, so MAKEFILE, x.MK and mk stay out. Order is by path component: "a" sorts
    // before "a.b.make", so everything under t/a comes first, although byte by byte '.' sorts
    // before '/'.
    EXPECT_EQ(files({"t"}), (Files{"t/GNUmakefile", "t/Makefile", "t/a/Makefile", "t/a/deep/er/x.mk", "t/a.b.make",
                                   "t/a.b.mk", "t/build.make", "t/makefile", "t/rules.mk"}));
    // A hidden directory named on the command line is searched; a file is taken whatever its name.
    EXPECT_EQ(files({"t/.hidden", "t/notes.txt"}), (Files{"t/.hidden/Makefile", "t/notes.txt"}));
}

TEST_F(DiscoveryTest, SymbolicLinksAreNotFollowedWhileSearching) {
    dir_.write("real/Makefile", "");
    dir_.symlink(dir_ / "real/Makefile", "t/link.mk");
    dir_.symlink(dir_ / "real", "t/linked-dir");
    // Inside a searched directory, links are skipped whether they point to a file or to a
    // directory; when named on the command line, each is followed.
    EXPECT_EQ(files({"t"}), Files{});
    EXPECT_EQ(files({"t/link.mk", "t/linked-dir"}), (Files{"t/link.mk", "t/linked-dir/Makefile"}));
}

// Each file's canonical path (what it is read from) comes with it; below a directory reached
// through a link, both the paths and the ignore files of the link's target count.
TEST_F(DiscoveryTest, CanonicalPathsAndIgnoreFilesBehindLinks) {
    dir_.write("real/Makefile", "");
    dir_.write("real/skip.mk", "");
    dir_.write("real/.ignore", "skip.mk\n");
    dir_.write("real/sub/x.mk", "");
    dir_.write("real/sub/y.mk", "");
    dir_.write("real/sub/.ignore", "y.mk\n");
    dir_.symlink(dir_ / "real", "alias");
    dir_.symlink(dir_ / "real/Makefile", "named.mk");
    // skip.mk and y.mk stay hidden by the .ignore files of real and real/sub even when reached
    // through alias. The x.mk in real/sub is found three times, under spellings that share one
    // canonical path.
    Result<DiscoveredFiles> found = discover({"alias", "named.mk", "alias/../real/sub", "real/sub/"});
    ASSERT_TRUE(found.has_value()) << found.error().to_string();
    const std::string real = canonicalize_or_keep(dir_ / "real");
    // ".." sorts before "Makefile" as a component, so the file reached through alias/../real/sub
    // comes first.
    EXPECT_EQ(found->files, (Files{"alias/../real/sub/x.mk", "alias/Makefile", "alias/sub/x.mk", "named.mk",
                                   "real/sub/x.mk"}));
    EXPECT_EQ(found->canonical_paths, (Files{real + "/sub/x.mk", real + "/Makefile", real + "/sub/x.mk",
                                             real + "/Makefile", real + "/sub/x.mk"}));
    // canonical_paths runs parallel to files, index by index.
    for (std::size_t i = 0; i < found->files.size(); ++i) {
        EXPECT_EQ(found->canonical_paths[i], canonicalize_or_keep(found->files[i])) << found->files[i];
    }
}

TEST_F(DiscoveryTest, SameDirectoryInSeveralSpellingsIsSearchedOnce) {
    dir_.write("sub/a.mk", "");
    // All four spellings name one directory, so it is searched once; the last one named, plain
    // "sub", gives the spelling in the output.
    EXPECT_EQ(files({"sub//", "./sub/.", "sub/", "sub"}), Files{"sub/a.mk"});
    // The last one named is searched first, so its spelling wins for files reached twice.
    EXPECT_EQ(files({".", "sub"}), Files{"sub/a.mk"});
    // Here "." is named last and searched first, so a.mk is first reached as ./sub/a.mk and keeps
    // that spelling.
    EXPECT_EQ(files({"sub", "."}), Files{"./sub/a.mk"});
    // A bare name and the same name behind "./" are different members.
    EXPECT_EQ(files({"sub/a.mk", "./sub/a.mk"}), (Files{"./sub/a.mk", "sub/a.mk"}));
}

TEST_F(DiscoveryTest, CommandLinePathErrors) {
    dir_.symlink(dir_ / "missing-target", "dangling");
    // A FIFO is neither a regular file nor a directory, which the third row needs.
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    struct Row {
        const char* path;
        const char* message;
    };
    const Row rows[] = {
        {"nothing", "Path 'nothing' does not exist"},
        {"dangling", "Path 'dangling' is a symbolic link to '{}', which does not exist"},
        {"pipe", "Path 'pipe' is neither a file nor a directory"},
    };
    for (const Row& row : rows) {
        Result<DiscoveredFiles> found = discover({row.path});
        ASSERT_FALSE(found.has_value()) << row.path;
        // Only the dangling-link message has a placeholder, filled with the link's target; fmt
        // ignores the extra argument for the other rows. fmt::runtime is needed because the format
        // is not a compile-time string.
        EXPECT_EQ(found.error().to_string(), fmt::format(fmt::runtime(row.message), dir_ / "missing-target"));
    }
}

TEST_F(DiscoveryTest, IncludeAndExcludePatterns) {
    dir_.write("t/Makefile", "");
    dir_.write("t/keep.mk", "");
    dir_.write("t/gen/out.mk", "");
    dir_.write("t/skip.mk", "");
    table_.fallback.global.exclude = {"t/gen/**", "**/skip.mk"};
    EXPECT_EQ(files({"t"}), (Files{"t/Makefile", "t/keep.mk"}));
    // Exclude patterns apply to named files too; include patterns do not.
    table_.fallback.global.include = {"**/Makefile"};
    EXPECT_EQ(files({"t", "t/keep.mk", "t/skip.mk"}), (Files{"t/Makefile", "t/keep.mk"}));
}

TEST_F(DiscoveryTest, ExcludeByDirectoryPatternMatchesTheDirectoryItself) {
    config::Settings settings = config::builtin_settings();
    settings.global.exclude = {"t\\gen\\**"};
    EXPECT_TRUE(excluded_by_dir_patterns(settings, "t/gen"));
    EXPECT_FALSE(excluded_by_dir_patterns(settings, "t/other"));
    settings.global.exclude = {"**", "t/gen"};
    EXPECT_FALSE(excluded_by_dir_patterns(settings, "t/gen"));  // too short, or no "/**" ending
    // Matched as a plain path rather than as a directory prefix, t/gen is excluded by these same
    // patterns.
    EXPECT_TRUE(excluded_by_patterns(settings, "t/gen"));
}

TEST_F(DiscoveryTest, UnreadableDirectoriesBecomeOneWalkErrorEach) {
    // Root bypasses permission bits, so no EACCES would ever appear.
    if (::geteuid() == 0) GTEST_SKIP() << "running as root: permission bits cannot make a directory unreadable";
    dir_.write("t/ok.mk", "");
    dir_.write("t/locked/a.mk", "");
    dir_.write("t/gen/b.mk", "");
    ASSERT_EQ(::chmod((dir_ / "t/locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod((dir_ / "t/gen").c_str(), 0), 0);
    table_.fallback.global.exclude = {"t/gen/**"};
    // Reached twice: named, and from "t", which is searched first (the last one named).
    Result<DiscoveredFiles> found = discover({"./t", "t/locked", "t"});
    ::chmod((dir_ / "t/locked").c_str(), 0700);
    ::chmod((dir_ / "t/gen").c_str(), 0700);
    // Permissions are restored before any assertion can return, so the scratch tree can still be
    // removed.
    ASSERT_TRUE(found.has_value()) << found.error().to_string();
    EXPECT_EQ(found->files, (Files{"t/ok.mk"}));
    // t/locked is reported once though it is reached twice. t/gen gives no error because its
    // exclude pattern drops it before it is opened, and "./t" is the same directory as "t".
    EXPECT_EQ(found->walk_errors, (std::vector<WalkError>{{"t/locked", EACCES}}));
}

TEST_F(DiscoveryTest, EmptyDirectoryYieldsNothing) {
    dir_.mkdir("empty");
    Result<DiscoveredFiles> found = discover({"empty"});
    // An empty directory gives neither files nor walk errors.
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->files.empty());
    EXPECT_TRUE(found->walk_errors.empty());
}

TEST_F(DiscoveryTest, IgnoreFilesFollowEachDirectorysSetting) {
    dir_.mkdir("repo/.git");
    dir_.write("repo/.gitignore", "ignored/\n*.gen.mk\n");
    dir_.write("repo/ignored/Makefile", "");
    dir_.write("repo/a.gen.mk", "");
    dir_.write("repo/Makefile", "");
    dir_.write("repo/own/.gitignore", "*.mk\n");
    dir_.write("repo/own/x.gen.mk", "");
    dir_.write("repo/own/y.mk", "");
    dir_.write("plain/.gitignore", "a.mk\n");
    dir_.write("plain/.ignore", "b.mk\n");
    dir_.write("plain/a.mk", "");
    dir_.write("plain/b.mk", "");
    // "own" has a configuration of its own that switches ignore files off.
    table_.by_directory["repo/own"] = config::builtin_settings();
    // The key is spelled the way discovery asks for the directory, relative to the current
    // directory.
    table_.by_directory["repo/own"].global.respect_gitignore = false;
    // In repo, .gitignore hides ignored/ and a.gen.mk. Under own's settings neither its own *.mk
    // nor repo's *.gen.mk applies, so both of its files stay. plain has no .git, so its .gitignore
    // is not read and only .ignore hides b.mk.
    EXPECT_EQ(files({"repo", "plain"}), (Files{"plain/a.mk", "repo/Makefile", "repo/own/x.gen.mk", "repo/own/y.mk"}));

    // With the fallback switched off as well, nothing in repo is hidden.
    table_.fallback.global.respect_gitignore = false;
    EXPECT_EQ(files({"repo"}), (Files{"repo/Makefile", "repo/a.gen.mk", "repo/ignored/Makefile", "repo/own/x.gen.mk",
                                      "repo/own/y.mk"}));
}

TEST_F(DiscoveryTest, ConfigurationErrorsEndDiscovery) {
    dir_.write("t/sub/a.mk", "");
    DirectorySettings failing = [](std::string_view directory) -> Result<const config::Settings*> {
        return std::unexpected(Error::format("bad config for {}", directory));
    };
    // The first lookup, for t, fails, and its error is returned unchanged instead of any files.
    Result<DiscoveredFiles> found = discover_files({"t"}, dir_.path(), failing, GitUserDirs{});
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error().to_string(), "bad config for t");
}

TEST(DiscoveryNamesTest, CanonicalizeOrKeep) {
    ScratchDir dir;
    dir.write("real/Makefile", "");
    dir.symlink(dir / "real", "link");
    // The link is resolved; a path that does not exist comes back exactly as given.
    EXPECT_EQ(canonicalize_or_keep(dir / "link/Makefile"), dir / "real/Makefile");
    EXPECT_EQ(canonicalize_or_keep("no/such/file"), "no/such/file");
}

}  // namespace
}  // namespace oxle::runner
