/*
 * Tests the search that decides whether a name may have an input for built-in implicit rules, such
 * as a same-stem source or a source-control file. Pure helpers are checked first: file_stem,
 * folded name records and listing_has_builtin_input on in-memory listings. The InputSearchOnDisk
 * fixture then runs has_builtin_implicit_input against scratch directories through a
 * CountingFileSystem. This lets the tests count how often each directory is listed and each path
 * probed, and show that a full listing cache, a spent entry budget and the probe limit all answer
 * yes.
 */
#include "rules/prerequisites/input_search.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "rules/prerequisites/counting_file_system.h"
#include "support/scratch_dir.h"

namespace oxle::rules::prerequisites {
namespace {

using oxle::testing::ScratchDir;
using testing::CountingFileSystem;

// insert_folded_name may already have marked the record incomplete, so the extra flag is ORed in
// rather than overwriting it.
FoldedNames folded(std::initializer_list<std::string_view> names, bool incomplete = false) {
    FoldedNames record;
    for (std::string_view name : names) insert_folded_name(record, name);
    record.incomplete = record.incomplete || incomplete;
    return record;
}

// Only the last extension is dropped, and a leading dot is not taken as one: "a.b.c" gives "a.b",
// ".a.b" gives ".a", "a." gives "a", while ".profile" and ".." stay whole.
TEST(InputSearch, FileStems) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"foo.c", "foo"}, {"a.b.c", "a.b"}, {".profile", ".profile"}, {"foo", "foo"},
        {"..", ".."},     {"a.", "a"},      {".a.b", ".a"},
    };
    for (const auto& [name, stem] : cases) EXPECT_EQ(file_stem(name), stem) << name;
}

// Names are stored lowercased; a name with non-ASCII bytes is not stored but marks the record
// incomplete, so two names remain.
TEST(InputSearch, FoldedNamesKeepAsciiOnly) {
    FoldedNames record = folded({"Foo.C", "BAR"});
    EXPECT_EQ(record.names, (std::set<std::string, std::less<>>{"bar", "foo.c"}));
    EXPECT_FALSE(record.incomplete);
    insert_folded_name(record, "caf\xC3\xA9");
    EXPECT_TRUE(record.incomplete);
    EXPECT_EQ(record.names.size(), 2u);
}

// A listing matches case-insensitively on the bare stem, an "s." file, another same-stem source
// such as foo.y, the name itself or its ",v" file. Names that merely share a prefix do not count,
// and the excluded name is ignored. An incomplete listing answers true, and so does a non-ASCII
// name whenever the listing is non-empty.
TEST(InputSearch, ListingsThatHoldABuiltinInput) {
    struct Case {
        FoldedNames listing;
        std::string_view name;
        std::optional<std::string_view> excluded;
        bool expected;
    };
    const std::vector<Case> cases = {
        {folded({"foo"}), "Foo.c", {}, true},
        {folded({"s.foo.c"}), "Foo.c", {}, true},
        {folded({"foo.y"}), "Foo.c", {}, true},
        {folded({"FOO.L"}), "foo.c", {}, true},
        {folded({"foo.c"}), "foo.c", {}, true},
        {folded({"foo.c,v"}), "foo.c", {}, true},
        {folded({"bar.c", "foobar.c", "fo.c"}), "foo.c", {}, false},
        {folded({}), "foo.c", {}, false},
        {folded({"foo.o"}), "foo.c", "foo.o", false},
        {folded({"foo.o", "foo.h"}), "foo.c", "foo.o", true},
        {folded({"foo"}), "foo.c", "foo", false},
        {folded({}, true), "foo.c", {}, true},
        {folded({"x"}), "caf\xC3\xA9.c", {}, true},
        {folded({}), "caf\xC3\xA9.c", {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listing_has_builtin_input(c.listing, c.name, c.excluded), c.expected) << c.name;
    }
}

// Each test owns a ScratchDir and a CountingFileSystem; state builds an InputSearchState from
// declared names and per-directory folded records that queries that file system.
class InputSearchOnDisk : public ::testing::Test {
protected:
    InputSearchState state(std::set<std::string, std::less<>> declared = {},
                           std::map<std::string, FoldedNames, PathLess> folded_declared = {}) {
        return InputSearchState(std::move(declared), std::move(folded_declared), file_system);
    }

    // The only search directory is the scratch root with "/." appended; subdirectories in a name
    // are looked up beneath it.
    std::vector<std::string> directories() const { return {dir.path() + "/."}; }

    ScratchDir dir;
    CountingFileSystem file_system;
};

TEST_F(InputSearchOnDisk, SameStemFilesAndSourceControl) {
    struct Case {
        std::vector<std::string> files;
        std::string name;
        std::optional<std::string> static_pattern_target;
        bool expected;
    };
    // Either an RCS or an SCCS entry is enough, and a non-ASCII file makes the listing incomplete
    // and so answers true. A missing directory answers false. The static-pattern target hides a
    // file only by its full path, so "foo.o" does not hide "sub/foo.o".
    const std::vector<Case> cases = {
        {{}, "foo.c", {}, false},
        {{"foo.y"}, "foo.c", {}, true},
        {{"FOO.Y"}, "foo.c", {}, true},
        {{"s.foo.c"}, "foo.c", {}, true},
        {{"foo.c,v"}, "foo.c", {}, true},
        {{"foo"}, "foo.c", {}, true},
        {{"RCS/other"}, "foo.c", {}, true},
        {{"SCCS"}, "foo.c", {}, true},
        {{"foo.o"}, "foo.c", "foo.o", false},
        {{"foo.o", "foo.h"}, "foo.c", "foo.o", true},
        {{"sub/foo.o"}, "sub/foo.c", "sub/foo.o", false},
        {{"sub/foo.o"}, "sub/foo.c", "foo.o", true},
        {{}, "missing/foo.c", {}, false},
        {{"caf\xC3\xA9"}, "foo.c", {}, true},
        {{}, "sub/..", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        for (const std::string& file : c.files) scratch.write(file, "");
        // A fresh state per case, because a state keeps listings and probes from earlier calls.
        InputSearchState search(std::set<std::string, std::less<>>{}, {}, file_system);
        const std::vector<std::string> where = {scratch.path() + "/."};
        EXPECT_EQ(has_builtin_implicit_input(search, c.name, where, c.static_pattern_target), c.expected);
    }
}

// The folded record under "gen" counts "foo.y" as listed there with nothing on disk; the root has
// no such record, so foo.c there stays false.
TEST_F(InputSearchOnDisk, DeclaredNamesCountAsListings) {
    std::map<std::string, FoldedNames, PathLess> declared;
    insert_folded_name(declared["gen"], "foo.y");
    InputSearchState search = state({"gen/foo.y"}, std::move(declared));
    EXPECT_TRUE(has_builtin_implicit_input(search, "gen/foo.c", directories(), std::nullopt));
    EXPECT_FALSE(has_builtin_implicit_input(search, "foo.c", directories(), std::nullopt));
}

// Each directory is listed and each path probed once per analysis, however often it is asked.
TEST_F(InputSearchOnDisk, EachDirectoryListedOnce) {
    // Only "src" holds a file, and a.y matches none of the asked stems; the root and "src" are the
    // only two directories listed across all three rounds.
    dir.write("src/a.y", "");
    InputSearchState search = state();
    for (int round = 0; round < 3; ++round) {
        for (std::string_view name : {"x.c", "y.c", "src/z.c", "src/w.c"}) {
            EXPECT_FALSE(has_builtin_implicit_input(search, name, directories(), std::nullopt));
        }
    }
    for (const auto& [path, count] : file_system.listings) EXPECT_EQ(count, 1) << path;
    for (const auto& [path, count] : file_system.probes) EXPECT_EQ(count, 1) << path;
    EXPECT_EQ(file_system.listings.size(), 2u);
}

// Each of the kMaxListings absent directories is listed and answers false; the next new directory
// is not listed at all and answers true.
TEST_F(InputSearchOnDisk, ListingsBeyondTheCacheAnswerYes) {
    InputSearchState search = state();
    for (std::size_t i = 0; i < kMaxListings; ++i) {
        const std::string name = "d" + std::to_string(i) + "/x.c";
        EXPECT_FALSE(has_builtin_implicit_input(search, name, directories(), std::nullopt)) << name;
    }
    EXPECT_TRUE(has_builtin_implicit_input(search, "one-more/x.c", directories(), std::nullopt));
    EXPECT_EQ(file_system.listings.size(), kMaxListings);
}

// Three entries exist but the budget is 2, so listing "a" spends all of it and "b" cannot be read
// and answers true, while a directory that does not exist gives an empty listing and stays false.
TEST_F(InputSearchOnDisk, EntryBudgetSharedByAllListings) {
    dir.write("a/one", "");
    dir.write("a/two", "");
    dir.write("b/three", "");
    InputSearchState search = state();
    search.entry_budget = 2;
    EXPECT_FALSE(has_builtin_implicit_input(search, "a/x.c", directories(), std::nullopt));
    EXPECT_EQ(search.entry_budget, 0u);
    EXPECT_TRUE(has_builtin_implicit_input(search, "b/x.c", directories(), std::nullopt));
    EXPECT_FALSE(has_builtin_implicit_input(search, "c/x.c", directories(), std::nullopt));  // not found: empty
}

// Existing files and dangling symlinks answer true, an absent path false, and a path below a
// regular file true because that error is not "not found". Repeated paths are answered from
// memory, and after kMaxPathProbes distinct paths a new one answers true without a probe.
TEST_F(InputSearchOnDisk, ProbesAreAnsweredOnceAndBounded) {
    PathProbes probes(file_system);
    dir.write("here", "");
    dir.symlink("nowhere", "dangling");
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(probes.may_exist(dir / "here"));
        EXPECT_TRUE(probes.may_exist(dir / "dangling"));
        EXPECT_FALSE(probes.may_exist(dir / "absent"));
        EXPECT_TRUE(probes.may_exist(dir / "here/below"));  // not a directory: not "not found"
    }
    for (const auto& [path, count] : file_system.probes) EXPECT_EQ(count, 1) << path;
    // Fills the probe cache up to its limit with fresh paths.
    for (std::size_t i = file_system.probes.size(); i < kMaxPathProbes; ++i) {
        probes.may_exist(dir / ("p" + std::to_string(i)));
    }
    EXPECT_EQ(file_system.probes.size(), kMaxPathProbes);
    EXPECT_TRUE(probes.may_exist(dir / "absent-too"));
    EXPECT_EQ(file_system.probes.size(), kMaxPathProbes);
}

}  // namespace
}  // namespace oxle::rules::prerequisites
