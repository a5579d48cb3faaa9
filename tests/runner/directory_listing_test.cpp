/*
 * Checks list_directory and ListingPrefetcher on scratch trees. A Listing says whether the
 * directory opened and gives the errno when it did not. It also holds the entries with their names
 * and d_type, and records which of .ignore, .gitignore and .git it saw. The tests check that
 * dot-names are kept out of the entries but still noted in those flags. They also take prefetched
 * listings back in a shuffled order and compare each with a fresh list_directory of the same path.
 */
#include "runner/directory_listing.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace oxle::runner {
namespace {

using testing::ScratchDir;

// readdir returns entries in no fixed order, so names are sorted before any comparison; the entry
// types are dropped.
std::vector<std::string> sorted_names(const Listing& listing) {
    std::vector<std::string> names;
    for (const Listing::Entry& entry : listing.entries) names.push_back(entry.name);
    std::ranges::sort(names);
    return names;
}

TEST(DirectoryListing, KeepsVisibleEntriesAndNotesTheIgnoreFiles) {
    ScratchDir dir;
    dir.write("tree/Makefile", "");
    dir.mkdir("tree/sub");
    dir.write("tree/.gitignore", "x\n");
    dir.mkdir("tree/.git");
    dir.write("tree/.hidden.mk", "");
    const Listing listing = list_directory(dir / "tree");
    EXPECT_TRUE(listing.opened);
    EXPECT_EQ(listing.error_number, 0);
    EXPECT_EQ(sorted_names(listing), (std::vector<std::string>{"Makefile", "sub"}));
    EXPECT_FALSE(listing.ignore_files.ignore);
    EXPECT_TRUE(listing.ignore_files.gitignore);
    EXPECT_TRUE(listing.ignore_files.git);
    for (const Listing::Entry& entry : listing.entries) {
        // DT_UNKNOWN is accepted because some file systems leave d_type unset; a known type must
        // be DT_DIR for sub and DT_REG for Makefile.
        if (entry.type != DT_UNKNOWN) {
            EXPECT_EQ(entry.type, entry.name == "sub" ? DT_DIR : DT_REG) << entry.name;
        }
    }

    // A missing directory is a result, not a failure: opened is false, error_number is ENOENT and
    // there are no entries.
    const Listing missing = list_directory(dir / "missing");
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(missing.error_number, ENOENT);
    EXPECT_TRUE(missing.entries.empty());
}

TEST(DirectoryListing, PrefetchedListingsMatchTheWalksOwnInAnyOrder) {
    ScratchDir dir;
    std::vector<std::string> paths;
    // Directory di gets i % 5 + 1 files, so d7 holds f0.mk to f2.mk and the listings differ in
    // size.
    for (int i = 0; i < 60; ++i) {
        const std::string name = "d" + std::to_string(i);
        for (int j = 0; j <= i % 5; ++j) dir.write(name + "/f" + std::to_string(j) + ".mk", "");
        paths.push_back(dir / name);
    }
    paths.push_back(dir / "missing");
    ListingPrefetcher prefetcher(3);
    for (const std::string& path : paths) prefetcher.request(path);
    prefetcher.request(paths.front());  // a second request for one directory is one listing
    // Taken in an order of their own, some surely before a thread reached them.
    for (std::size_t k = 0; k < paths.size(); ++k) {
        // paths holds 61 entries and 61 is prime, so k * 7 % 61 visits each index once. For
        // example, k = 9 gives 63 % 61 = 2, which is d2, and the missing path at index 60 comes at
        // k = 26, since 182 % 61 = 60.
        const std::string& path = paths[(k * 7) % paths.size()];
        SCOPED_TRACE(path);
        const Listing taken = prefetcher.take(path);
        const Listing own = list_directory(path);
        EXPECT_EQ(taken.opened, own.opened);
        EXPECT_EQ(taken.error_number, own.error_number);
        EXPECT_EQ(sorted_names(taken), sorted_names(own));
    }
    // Never requested: listed by the caller.
    EXPECT_EQ(sorted_names(prefetcher.take(dir / "d3")), sorted_names(list_directory(dir / "d3")));
}

TEST(DirectoryListing, APrefetcherLeftWithRequestsStopsCleanly) {
    ScratchDir dir;
    ListingPrefetcher prefetcher(2);
    // No take is ever called, so the test passes only if the destructor returns with up to 200
    // requests still outstanding.
    for (int i = 0; i < 200; ++i) prefetcher.request(dir.mkdir("d" + std::to_string(i)));
}

}  // namespace
}  // namespace oxle::runner
