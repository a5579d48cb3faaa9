/*
 * Tests path helpers that work on text alone: splitting into components, ordering, parent, join,
 * prefix stripping and lexical normalisation. It also tests helpers that consult the file system
 * in a scratch directory. display_path shows paths relative to the current directory, resolution
 * follows symbolic links, and lenient_canonicalize handles partly missing paths. Invalid UTF-8 and
 * NUL bytes are covered too. Tests that depend on the working directory set it through
 * CurrentDirGuard.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace oxle::project {
namespace {

using oxle::testing::CurrentDirGuard;
using oxle::testing::ScratchDir;

TEST(PathSyntax, ComponentsFollowThePathModel) {
    struct Case {
        std::string path;
        std::vector<std::string> components;
    };
    // Repeated slashes collapse, "." is dropped except as the first component, ".." is kept, and a
    // leading "/" is a component of its own.
    const std::vector<Case> cases = {
        {"", {}},
        {"/", {"/"}},
        {"//a//b/", {"/", "a", "b"}},
        {"./a/./b/.", {".", "a", "b"}},
        {"a/../b", {"a", "..", "b"}},
        {"/./x", {"/", "x"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const PathComponent& component : path_components(c.path)) got.emplace_back(component.text);
        EXPECT_EQ(got, c.components) << c.path;
    }
}

// Every path of up to five bytes over the bytes that matter ("/", ".", one below "/" and one
// above), alone and after a long shared prefix: the order agrees with comparing the component
// lists, whatever byte decides it.
TEST(PathSyntax, OrderIsThatOfTheComponentLists) {
    // Builds the tails length by length: [begin, end) holds the tails of the previous length, each
    // extended by the four bytes, giving 1+4+16+64+256+1024 = 1365 tails.
    std::vector<std::string> tails{""};
    for (std::size_t begin = 0, length = 1; length <= 5; ++length) {
        const std::size_t end = tails.size();
        for (std::size_t i = begin; i < end; ++i) {
            // '-' (0x2D) sorts below both '.' and '/', and 'a' sorts above them. Raw bytes put
            // "a-b" before "a/b", but components put "a/b" first, because "a" precedes "a-b".
            for (char c : {'/', '.', '-', 'a'}) tails.push_back(tails[i] + c);
        }
        begin = end;
    }
    // After the long prefix, the byte that decides the order lies deep in the string.
    for (std::string_view prefix : {"", "/src/corpus/pkg"}) {
        std::vector<std::string> paths;
        std::vector<std::vector<std::string_view>> components;
        for (const std::string& tail : tails) paths.push_back(std::string(prefix) + tail);
        for (const std::string& path : paths) {
            auto& list = components.emplace_back();
            for (const PathComponent& component : path_components(path)) list.push_back(component.text);
        }
        for (std::size_t i = 0; i < paths.size(); ++i) {
            for (std::size_t j = 0; j < paths.size(); ++j) {
                // Checks compare_paths against the three-way lexicographic comparison of the
                // component lists. With 1365 paths that is about 1.86 million pairs per prefix, so
                // the test stops at the first mismatch.
                if (compare_paths(paths[i], paths[j]) != (components[i] <=> components[j])) {
                    ADD_FAILURE() << "'" << paths[i] << "' vs '" << paths[j] << "'";
                    return;
                }
            }
        }
    }
}

TEST(PathSyntax, ParentJoinStripAndFileName) {
    // parent_path works on text: ".." is not folded, so the parent of "/w/sub/../x" is
    // "/w/sub/..", while a "." component is skipped.
    EXPECT_EQ(parent_path("/w/sub/../x"), "/w/sub/..");
    EXPECT_EQ(parent_path("/a"), "/");
    EXPECT_EQ(parent_path("a"), "");
    EXPECT_EQ(parent_path("a/b/"), "a");
    EXPECT_EQ(parent_path("/w/./x"), "/w");
    // The root and the empty path have no parent.
    EXPECT_EQ(parent_path("/"), std::nullopt);
    EXPECT_EQ(parent_path(""), std::nullopt);

    EXPECT_EQ(join_path("/a", "b"), "/a/b");
    EXPECT_EQ(join_path("/a/", "b"), "/a/b");
    // An absolute second argument replaces the first.
    EXPECT_EQ(join_path("/a", "/b"), "/b");
    EXPECT_EQ(join_path("", "b"), "b");

    EXPECT_EQ(strip_path_prefix("/a/b", "/a"), "b");
    EXPECT_EQ(strip_path_prefix("/a", "/a"), "");
    // The prefix must end at a component boundary, so "/ab" is not below "/a".
    EXPECT_EQ(strip_path_prefix("/ab", "/a"), std::nullopt);
    // Components are compared, so doubled and trailing slashes do not matter.
    EXPECT_EQ(strip_path_prefix("/a//b/c", "/a/b/"), "c");

    EXPECT_EQ(file_name("dir/pyproject.toml"), "pyproject.toml");
    // ".." and the root have no file name.
    EXPECT_EQ(file_name("dir/.."), std::nullopt);
    EXPECT_EQ(file_name("/"), std::nullopt);
    EXPECT_TRUE(same_path("/a//b/", "/a/b"));
    EXPECT_FALSE(same_path("/a/b", "/a/b/c"));
}

TEST(StripDotSlash, RemovesEveryLeadingCurrentDirectory) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"a.mk", "a.mk"}, {"./a.mk", "a.mk"},     {"././a.mk", "a.mk"}, {".//a.mk", "a.mk"}, {"./", ""},
        {".", "."},       {"../a.mk", "../a.mk"}, {"/a.mk", "/a.mk"},   {"a/./b", "a/./b"},
    };
    // Only leading "." components with their slashes go; a lone "." stays, and so does a "./"
    // inside the path.
    for (const auto& [name, stripped] : cases) EXPECT_EQ(strip_dot_slash(name), stripped) << name;
}

TEST(NormalizePathLexically, FoldsDotsWithoutTheFileSystem) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a/..", ""},        {"../../x", "../../x"}, {"/../x", "/../x"}, {"a//b", "a/b"},
        {"./a/./b/", "a/b"}, {"a/../../b", "../b"},  {"/a/..", "/"},     {"/", "/"},
    };
    // A ".." folds with a real component before it; with nothing before it to cancel, it stays,
    // even right after "/".
    for (const auto& [input, expected] : cases) EXPECT_EQ(normalize_path_lexically(input), expected) << input;
}

class PathsInScratch : public ::testing::Test {
protected:
    ScratchDir scratch;
};

TEST_F(PathsInScratch, DisplayPathIsRelativeToTheCurrentDirectory) {
    std::string w = scratch.mkdir("w");
    scratch.write("w/a/b.mk", "");
    std::string other = scratch.write("other/x.mk", "");
    CurrentDirGuard in_w(w);
    EXPECT_EQ(display_path(w + "/a/b.mk"), "a/b.mk");
    EXPECT_EQ(display_path(w), "");
    EXPECT_EQ(display_path(other), other);
    EXPECT_EQ(display_path(w + "/new.mk"), "new.mk");  // missing, still made relative
    EXPECT_EQ(display_path("./new.mk"), "new.mk");
    EXPECT_EQ(display_path("../new.mk"), "../new.mk");
    EXPECT_EQ(display_relative_to(w, w + "x/y.mk"), w + "x/y.mk");  // "/wx" is not below "/w"
    EXPECT_EQ(display_relative_to(std::nullopt, "./x.mk"), "x.mk");
}

TEST_F(PathsInScratch, SymbolicLinksAreResolvedForDisplayAndResolution) {
    std::string w = scratch.mkdir("w");
    std::string target = scratch.write("data/f.mk", "");
    std::string link = scratch.symlink(target, "w/link");
    CurrentDirGuard in_w(w);
    // The link resolves to a target outside w, so the path is shown absolute.
    EXPECT_EQ(display_path(link), target);
    EXPECT_EQ(resolve_path(link).value(), target);
}

TEST_F(PathsInScratch, ResolvePathNormalisesMissingPathsLexically) {
    std::string w = scratch.mkdir("w");
    scratch.write("w/x.mk", "");
    CurrentDirGuard in_w(w);
    // "missing" does not exist; "missing/.." folds lexically, and the result is made absolute from
    // w.
    EXPECT_EQ(resolve_path("missing/../x.mk").value(), w + "/x.mk");
    EXPECT_EQ(resolve_path(scratch / "none/./b/").value(), scratch / "none/b");
}

TEST_F(PathsInScratch, LenientCanonicalizeResolvesTheLongestExistingAncestor) {
    std::string real = scratch.mkdir("real");
    std::string link = scratch.symlink(real, "link");
    // Only "link" exists: it resolves to the real directory, and the missing rest is appended
    // unchanged.
    EXPECT_EQ(lenient_canonicalize(link + "/new/dir/f.mk").value(), real + "/new/dir/f.mk");
    EXPECT_EQ(lenient_canonicalize(link).value(), real);
    // A ".." after a missing component folds lexically rather than through the file system.
    EXPECT_EQ(lenient_canonicalize(link + "/new/../g.mk").value(), real + "/g.mk");
}

TEST_F(PathsInScratch, InvalidUtf8IsResolvedByteForByteAndShownWithReplacement) {
    std::string name = "bad\xff.mk";
    std::string file = scratch.write(name, "");
    EXPECT_EQ(resolve_path(file).value(), file);
    // Resolution keeps the 0xFF byte as it is; display replaces it with U+FFFD, encoded as EF BF
    // BD.
    EXPECT_EQ(display_relative_to(scratch.path(), file), "bad\xEF\xBF\xBD.mk");
}

TEST(ResolvePath, ErrorsCarryTheirContext) {
    // current_dir_error builds a two-message chain from an errno: a fixed outer message, then the
    // system text for that errno.
    EXPECT_EQ(current_dir_error(ENOENT).chain(),
              (std::vector<std::string>{"Failed to determine current directory", "No such file or directory"}));
    // A NUL byte can never name a file: it is refused, not truncated.
    EXPECT_FALSE(real_path(std::string("/tmp\0x", 6)).has_value());
    EXPECT_FALSE(path_exists(std::string("/\0", 2)));
}

}  // namespace
}  // namespace oxle::project
