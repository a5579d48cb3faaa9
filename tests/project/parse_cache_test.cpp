/*
 * Tests ParseCache when it is shared by project builds through options.parse_cache. A file that
 * several builds include is parsed once, and the projects hold the very same parsed object. The
 * text first read stays cached even if the file changes. Overlaid files skip the cache. take hands
 * a parse over and forgets it. release keeps only entries another reader asked for. Concurrent
 * builds also share the first parse.
 */
#include "project/parse_cache.h"

#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "project/project.h"
#include "support/scratch_dir.h"

namespace oxle::project {
namespace {

using oxle::testing::ScratchDir;

class ParseCacheTest : public ::testing::Test {
protected:
    // Writes the root file to disk, then builds from the same text, so the root's includes are
    // found relative to its path under the scratch directory.
    Project build(const std::string& root, std::string text) {
        dir.write(root, text);
        auto project = build_project_from_source(dir / root, std::move(text), options);
        EXPECT_TRUE(project);
        return std::move(*project);
    }

    ScratchDir dir;
    ParseCache cache;
    // The lambda sets parse_cache to the fixture's own cache. cache is declared before options, so
    // it exists when its address is taken.
    ProjectOptions options = [this] {
        ProjectOptions shared;
        shared.parse_cache = &cache;
        return shared;
    }();
};

TEST_F(ParseCacheTest, TwoRootsIncludingOneFileSeeOneParse) {
    dir.write("common.mk", "X = 1\n");
    const Project a = build("a/Makefile", "include ../common.mk\n");
    const Project b = build("b/Makefile", "include ../common.mk\n");
    ASSERT_EQ(a.files.size(), 2u);
    ASSERT_EQ(b.files.size(), 2u);
    // Equal addresses show that the two projects share one parsed object and do not each hold a
    // copy.
    EXPECT_EQ(&a.files[1].parsed, &b.files[1].parsed);
    EXPECT_EQ(cache.parse_count(), 1u);
}

TEST_F(ParseCacheTest, AFileChangedDuringTheRunKeepsTheTextFirstRead) {
    dir.write("common.mk", "X = 1\n");
    const Project before = build("Makefile", "include common.mk\n");
    // The file on disk changes, but the second build still gets the cached first reading.
    dir.write("common.mk", "X = 2\n");
    const Project after = build("Makefile", "include common.mk\n");
    EXPECT_EQ(after.files[1].source, "X = 1\n");
    EXPECT_EQ(after.files[1].parsed.assignments.at(0).value, "1");
}

TEST_F(ParseCacheTest, OpenDocumentsBypassTheCache) {
    dir.write("common.mk", "X = 1\n");
    options.overlays.emplace(dir / "common.mk", "X = open\n");
    const Project project = build("Makefile", "include common.mk\n");
    ASSERT_EQ(project.files.size(), 2u);
    EXPECT_EQ(project.files[1].source, "X = open\n");
    EXPECT_EQ(cache.parse_count(), 0u);
}

// A file's own lint takes the parse its includers made; the cache forgets it then, so a build
// after that reads the file as it is now.
TEST_F(ParseCacheTest, TakeHandsOverTheSharedParseAndForgetsIt) {
    dir.write("common.mk", "X = 1\n");
    const Project project = build("Makefile", "include common.mk\n");
    // A key with no second value names the on-disk file; the same key is passed to release further
    // down.
    auto taken = cache.take(SourceKey{dir / "common.mk", std::nullopt});
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->parse.get(), &project.files[1].parsed);
    EXPECT_FALSE(cache.take(SourceKey{dir / "common.mk", std::nullopt}));
    EXPECT_EQ(cache.size(), 0u);

    dir.write("common.mk", "X = 2\n");
    const Project later = build("Makefile", "include common.mk\n");
    EXPECT_EQ(later.files[1].source, "X = 2\n");
    EXPECT_EQ(cache.parse_count(), 2u);
}

// A root's own build asks first; another build that asked meanwhile keeps the parse cached.
TEST_F(ParseCacheTest, ReleaseKeepsOnlyWhatAnotherReaderAskedFor) {
    const std::string alone = dir.write("alone/Makefile", "A = 1\n");
    const std::string shared = dir.write("shared/Makefile", "S = 1\n");
    // alone is asked for once and shared twice. Releasing both drops alone and keeps shared.
    // parse_count stays 2 because the second request for shared reused its parse.
    ASSERT_TRUE(cache.get_file(alone));
    ASSERT_TRUE(cache.get_file(shared));
    ASSERT_TRUE(cache.get_file(shared));
    cache.release(SourceKey{alone, std::nullopt});
    cache.release(SourceKey{shared, std::nullopt});
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.take(SourceKey{shared, std::nullopt}));
    EXPECT_EQ(cache.parse_count(), 2u);
}

TEST_F(ParseCacheTest, DecodingFactsTravelWithTheParse) {
    const std::string path = dir.write("odd.mk", "\xEF\xBB\xBFX = \xFF\n");
    auto cached = cache.get_file(path);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->had_bom);
    // The offset 4 counts within the text after the mark is dropped: "X = " is four bytes, so FF
    // sits at index 4 and not at 7.
    EXPECT_EQ(cached->first_invalid_byte, 4u);
    EXPECT_EQ(cached->parse->text, "X = \xEF\xBF\xBD\n");
}

TEST_F(ParseCacheTest, ConcurrentBuildsShareTheFirstParse) {
    dir.write("common.mk", "X = 1\n");
    dir.write("Makefile", "include common.mk\n");
    std::vector<const syntax::ParsedFile*> seen(4, nullptr);
    std::vector<std::optional<Project>> projects(seen.size());  // alive until every address is compared
    {
        // The jthreads join when this block ends, so every build has finished before the addresses
        // are compared.
        std::vector<std::jthread> builds;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            builds.emplace_back([&, i] {
                auto built = build_project_from_source(dir / "Makefile", "include common.mk\n", options);
                if (built && built->files.size() == 2) seen[i] = &built->files[1].parsed;
                if (built) projects[i].emplace(std::move(*built));
            });
        }
    }
    // All four builds must have seen one address, and the cache must have parsed common.mk once.
    for (const syntax::ParsedFile* parsed : seen) EXPECT_EQ(parsed, seen.front());
    EXPECT_NE(seen.front(), nullptr);
    EXPECT_EQ(cache.parse_count(), 1u);
}

}  // namespace
}  // namespace oxle::project
