/*
 * Tests how include operands become loaded files. The steps covered are: splitting words on
 * unescaped blanks, building candidate paths from the root and include directories, matching * and
 * ?, and expanding wildcards against a scratch directory. They also cover loading a word into a
 * ProjectBuilder, which assigns file indexes, applies file and visit limits and records cycles,
 * and reading sources, which strips a byte order mark and replaces invalid bytes. The fixture
 * roots the builder in a fresh directory per test.
 */
#include "project/include_resolution.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/file_bytes.h"
#include "support/scratch_dir.h"

namespace oxle::project {
namespace {

using oxle::testing::ScratchDir;

// Turns string literals into the vector type the functions return, so results compare with
// EXPECT_EQ.
std::vector<std::string> words_of(std::initializer_list<const char*> words) { return {words.begin(), words.end()}; }

TEST(SplitEscapedWords, BackslashesEscapeBlanks) {
    struct Case {
        std::string text;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"  \t ", {}},
        {"a\\ b.mk", {"a b.mk"}},
        {"a\\ b c", {"a b", "c"}},
        {"a\\\\ b", {"a\\", "b"}},
        {"a\\\\\\ b", {"a\\ b"}},
        {"a\\b c\\", {"a\\b", "c\\"}},
        {"  x   y  ", {"x", "y"}},
        {"x\xC2\xA0y", {"x", "y"}},          // U+00A0 is white space
        {"x\\\xC2\xA0y", {"x\xC2\xA0y"}},    // and can be escaped
        {"\xC3\xA9.mk", {"\xC3\xA9.mk"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_escaped_words(c.text), c.words) << c.text;
}

// The root-joined path comes first, then each include directory in order, with relative
// directories placed under the root and absolute ones used as they are. An absolute word gives
// only itself. "." and ".." are resolved. An empty root leaves a relative word unchanged.
TEST(IncludeCandidates, RootThenIncludeDirectories) {
    const std::vector<std::string> directories = {"inc", "/abs"};
    EXPECT_EQ(include_candidates("/p", "m/a.mk", directories),
              words_of({"/p/m/a.mk", "/p/inc/m/a.mk", "/abs/m/a.mk"}));
    EXPECT_EQ(include_candidates("/p", "/x/../y.mk", directories), words_of({"/y.mk"}));
    EXPECT_EQ(include_candidates("", "a.mk", {}), words_of({"a.mk"}));
    EXPECT_EQ(include_candidates("/p", "./a/../b.mk", {}), words_of({"/p/b.mk"}));
}

// * matches any run, including an empty one, ? matches exactly one character, and matching is
// case-sensitive.
TEST(WildcardMatch, StarAndQuestionMarkOnly) {
    struct Case {
        std::string pattern;
        std::string name;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"*.mk", "a.mk", true},      {"*.mk", "a.mkx", false}, {"?.mk", "a.mk", true},
        {"?.mk", "ab.mk", false},    {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXcYb", false},   {"*", "", true},           {"?", "", false},
        {".*", ".", true},           {"*.mk", ".", false},      {"a.mk", "a.mk", true},
        {"A.mk", "a.mk", false},
    };
    for (const Case& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

class IncludeResolutionTest : public ::testing::Test {
protected:
    // The builder is built from options, and tests change options after construction, such as
    // max_files and overlays, and expect the builder to see the change.
    IncludeResolutionTest() : builder(options) { builder.root = dir.path(); }

    ProjectOptions options;
    ScratchDir dir;
    ProjectBuilder builder;
};

TEST_F(IncludeResolutionTest, WildcardsExpandInTheLastComponent) {
    dir.write("sub/b.mk", "");
    dir.write("sub/a.mk", "");
    dir.write("sub/.h.mk", "");
    dir.write("sub/notes.txt", "");
    EXPECT_EQ(expand_include_wildcards(builder, words_of({"sub/*.mk", "x.mk", "sub/.*.mk"})),
              words_of({"sub/a.mk", "sub/b.mk", "x.mk", "sub/.h.mk"}));
    EXPECT_EQ(expand_include_wildcards(builder, words_of({"sub/?.mk"})), words_of({"sub/a.mk", "sub/b.mk"}));
}

TEST_F(IncludeResolutionTest, WordsThatStayUnchanged) {
    dir.write("sub/a.mk", "");
    dir.write("dir1/x.mk", "");
    dir.write("a1.mk", "");
    // Each of these words must come back exactly as written.
    for (const char* word : {"*.txt", "dir*/x.mk", "a[1].mk", "**.mk", "*", "?", "??", ".*", "sub/*.mk/",
                             "~/*.mk", "sub/{a}*.mk", "$(X)*.mk", "sub\\*.mk", "missing/*.mk"}) {
        EXPECT_EQ(expand_include_wildcards(builder, words_of({word})), words_of({word})) << word;
    }
}

// Although a.mk alone would match, a matching name that is not ASCII makes the whole pattern stay
// unexpanded.
TEST_F(IncludeResolutionTest, ANonAsciiNameKeepsThePattern) {
    dir.write("\xC3\xA9.mk", "");
    dir.write("a.mk", "");
    EXPECT_EQ(expand_include_wildcards(builder, words_of({"*.mk"})), words_of({"*.mk"}));
}

// With max_files at 2, two matches expand. A third match makes the pattern stay as written.
TEST_F(IncludeResolutionTest, MatchesBeyondTheFileLimitKeepThePattern) {
    options.max_files = 2;
    dir.write("a.mk", "");
    dir.write("b.mk", "");
    EXPECT_EQ(expand_include_wildcards(builder, words_of({"*.mk"})), words_of({"a.mk", "b.mk"}));
    dir.write("c.mk", "");
    EXPECT_EQ(expand_include_wildcards(builder, words_of({"*.mk"})), words_of({"*.mk"}));
}

// The only match, "a*.mk", itself holds a wildcard, so expanding would give back a pattern; the
// word stays unchanged.
TEST_F(IncludeResolutionTest, AMatchHoldingAWildcardKeepsThePattern) {
    dir.write("a*.mk", "");
    EXPECT_EQ(expand_include_wildcards(builder, words_of({"a*.mk"})), words_of({"a*.mk"}));
}

// An overlay path counts as an existing file for wildcards and loading, although new.mk is never
// written to disk. Its text comes from the overlay, and as the first loaded file it gets index 0
// and walk 0.
TEST_F(IncludeResolutionTest, OpenDocumentsCountAsFiles) {
    options.overlays.emplace(dir / "new.mk", "X = 1\n");
    dir.write("old.mk", "");
    EXPECT_EQ(expand_include_wildcards(builder, words_of({"*.mk"})), words_of({"new.mk", "old.mk"}));

    IncludeLoad load = load_include_word(builder, "new.mk", 1);
    EXPECT_EQ(load.status.loaded_file(), 0u);
    EXPECT_EQ(load.walk, 0u);
    ASSERT_EQ(builder.files.size(), 1u);
    EXPECT_EQ(builder.files[0].path, dir / "new.mk");
    EXPECT_EQ(builder.files[0].source, "X = 1\n");
}

// A word with % is Unresolved before any lookup. A directory is NotFound and lists every candidate
// tried, root first. The found file gets index 0 and is indexed under its full path inside inc.
TEST_F(IncludeResolutionTest, LoadingRecordsEachOutcome) {
    dir.mkdir("folder");
    dir.write("inc/a.mk", "A = 1\n");
    options.include_paths = {"inc"};

    IncludeLoad blocked = load_include_word(builder, "%.mk", 1);
    EXPECT_EQ(blocked.status, IncludeStatus{IncludeStatus::Unresolved{}});

    IncludeLoad directory = load_include_word(builder, "folder", 1);
    EXPECT_EQ(directory.status, (IncludeStatus{IncludeStatus::NotFound{{dir / "folder", dir / "inc/folder"}}}));
    EXPECT_FALSE(directory.walk);

    IncludeLoad found = load_include_word(builder, "a.mk", 1);
    EXPECT_EQ(found.status, IncludeStatus{IncludeStatus::Loaded{0}});
    EXPECT_EQ(found.walk, 0u);
    EXPECT_EQ(builder.path_index.at(dir / "inc/a.mk"), 0u);

    // Found again through another spelling: the same file, walked again.
    IncludeLoad again = load_include_word(builder, "inc/../inc/a.mk", 2);
    EXPECT_EQ(again.status, IncludeStatus{IncludeStatus::Loaded{0}});
    EXPECT_EQ(again.walk, 0u);
    EXPECT_EQ(builder.files.size(), 1u);
}

// include_stack {0, 1} marks a.mk then b.mk as being walked. Loading a.mk now gives Loaded{0} with
// no walk, and records the chain {0, 1, 0} with the third argument, 7.
TEST_F(IncludeResolutionTest, AFileOnTheIncludeStackClosesACycle) {
    dir.write("a.mk", "");
    dir.write("b.mk", "");
    ASSERT_EQ(load_include_word(builder, "a.mk", 1).walk, 0u);
    ASSERT_EQ(load_include_word(builder, "b.mk", 1).walk, 1u);
    builder.include_stack = {0, 1};
    IncludeLoad cycle = load_include_word(builder, "a.mk", 7);
    EXPECT_EQ(cycle.status, IncludeStatus{IncludeStatus::Loaded{0}});
    EXPECT_FALSE(cycle.walk);
    load_include_word(builder, "a.mk", 9);  // the same chain again is not recorded twice
    EXPECT_EQ(builder.include_cycles, (std::vector<IncludeCycle>{{{0, 1, 0}, 7}}));
}

// With max_files at 1, the new file b.mk gets LimitExceeded, but a.mk, already loaded, still
// resolves to index 0.
TEST_F(IncludeResolutionTest, TheFileLimitStopsOnlyNewFiles) {
    options.max_files = 1;
    dir.write("a.mk", "");
    dir.write("b.mk", "");
    EXPECT_EQ(load_include_word(builder, "a.mk", 1).walk, 0u);
    IncludeLoad refused = load_include_word(builder, "b.mk", 1);
    EXPECT_EQ(refused.status, IncludeStatus{IncludeStatus::LimitExceeded{}});
    EXPECT_FALSE(refused.walk);
    EXPECT_EQ(load_include_word(builder, "a.mk", 1).status, IncludeStatus{IncludeStatus::Loaded{0}});
}

// Setting file_visits to the limit directly makes the next walk of an already loaded file refused.
TEST_F(IncludeResolutionTest, TheVisitLimitStopsFurtherWalks) {
    options.max_file_visits = 3;
    dir.write("a.mk", "");
    ASSERT_EQ(load_include_word(builder, "a.mk", 1).walk, 0u);
    builder.file_visits = 3;
    IncludeLoad refused = load_include_word(builder, "a.mk", 2);
    EXPECT_EQ(refused.status, IncludeStatus{IncludeStatus::LimitExceeded{}});
    EXPECT_FALSE(refused.walk);
}

// The FIFO is not accepted as an include candidate, and reading it directly fails instead of
// blocking. Reading a directory also fails.
TEST_F(IncludeResolutionTest, AFifoIsNeitherFoundNorRead) {
    std::string fifo = dir / "pipe.mk";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    IncludeLoad load = load_include_word(builder, "pipe.mk", 1);
    EXPECT_EQ(load.status, IncludeStatus{IncludeStatus::NotFound{{fifo}}});
    // Read directly (as after a race with the metadata check): refused at once, no wait for a writer.
    auto read = read_project_source(fifo, {});
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().outermost(), "Not a regular file");
    EXPECT_FALSE(read_project_source(dir.path(), {}));
}

TEST_F(IncludeResolutionTest, AnUnreadableFileIsAReadError) {
    // Permission bits do not stop root from reading, so the test cannot fail the read as root and
    // is skipped.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    std::string path = dir.write("a.mk", "A = 1\n");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    IncludeLoad load = load_include_word(builder, "a.mk", 1);
    // The status carries the path and the system's error text, and the failed read adds no file.
    EXPECT_EQ(load.status, (IncludeStatus{IncludeStatus::ReadError{path, "Permission denied"}}));
    EXPECT_TRUE(builder.files.empty());
}

// The leading EF BB BF mark is dropped and the invalid byte FF becomes EF BF BD (U+FFFD). Overlay
// text gets the same treatment. An overlay holding only the first two mark bytes is kept as it is.
// A missing file gives an error.
TEST_F(IncludeResolutionTest, ReadingDropsTheMarkAndReplacesBadBytes) {
    std::string path = dir.write("a.mk", "\xEF\xBB\xBFX = \xFF\n");
    EXPECT_EQ(read_project_source(path, {}), "X = \xEF\xBF\xBD\n");
    std::map<std::string, std::string, std::less<>> overlays = {{path, "\xEF\xBB\xBFY = 1\n"}};
    EXPECT_EQ(read_project_source(path, overlays), "Y = 1\n");
    EXPECT_EQ(read_project_source(dir / "short.mk", {{dir / "short.mk", "\xEF\xBB"}}), "\xEF\xBB");
    EXPECT_FALSE(read_project_source(dir / "missing.mk", {}));
}

// The undefined DIR expands to nothing, so the word becomes "/a.mk" and is listed as missing. The
// result is empty for the shell call and for a plain word with no reference. In the mixed operand,
// $(X) adds no word, present.mk is not missing, and %.mk is kept among the words but not listed as
// missing.
TEST_F(IncludeResolutionTest, LenientOperands) {
    auto lenient = expand_include_operand(builder, "$(DIR)/a.mk");
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->undefined_reads, (std::vector<UndefinedRead>{{"DIR", 0}}));
    EXPECT_EQ(lenient->words, words_of({"/a.mk"}));
    EXPECT_EQ(lenient->missing_words, words_of({"/a.mk"}));
    EXPECT_FALSE(expand_include_operand(builder, "$(shell ls)"));
    EXPECT_FALSE(expand_include_operand(builder, "a.mk"));

    dir.write("present.mk", "");
    auto mixed = expand_include_operand(builder, "present.mk $(X) gone.mk %.mk");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->words, words_of({"present.mk", "gone.mk", "%.mk"}));
    EXPECT_EQ(mixed->missing_words, words_of({"gone.mk"}));
}

}  // namespace
}  // namespace oxle::project

namespace oxle::project {
namespace {

TEST(ReadProjectSourceLimit, AFileOfFourGibibytesIsRefusedWithAClearError) {
    oxle::testing::ScratchDir dir;
    const std::string path = dir.write("huge.mk", "");
    // A file of exactly kMaxSourceBytes is refused, so a size equal to the limit already counts as
    // too large.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMaxSourceBytes)), 0);  // sparse: nothing is stored
    auto text = read_project_source(path, {});
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().outermost(), "File too large");
}

}  // namespace
}  // namespace oxle::project
