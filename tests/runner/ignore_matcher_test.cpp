// The ignore matcher against git itself: every table row becomes a real repository in a
// temporary directory, and `git check-ignore` (with HOME and XDG_CONFIG_HOME pointed into that
// directory, so no personal setting leaks in) says which paths are ignored.

#include "runner/ignore_matcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/scratch_dir.h"

namespace oxle::runner {
namespace {

using oxle::testing::ScratchDir;

// Wraps text in single quotes for the shell and turns each quote inside into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A repository below scratch/repo, with git's user directories inside the scratch directory.
class Repo {
public:
    // Creates repo, home and xdg inside the scratch directory, then runs git init so that repo is
    // a real repository.
    Repo() {
        std::filesystem::create_directories(root());
        std::filesystem::create_directories(scratch_ / "home");
        std::filesystem::create_directories(scratch_ / "xdg");
        git("init -q .");
    }
    // Every git command runs here, and the matcher's answers are checked for paths relative to it.
    std::string root() const { return scratch_ / "repo"; }
    // The same home and xdg the git commands see, so the matcher and git read the same global
    // excludes file.
    GitUserDirs user_dirs() const { return {scratch_ / "home", scratch_ / "xdg"}; }
    const ScratchDir& scratch() const { return scratch_; }

    // Runs git in the repository; returns its standard output.
    std::string git(const std::string& arguments, const std::string& input_file = {}) const {
        // HOME and XDG_CONFIG_HOME point into the scratch directory and GIT_CONFIG_NOSYSTEM=1
        // keeps the system config out, so only files the test writes affect git; -C runs git
        // inside the repository.
        std::string command = "env HOME=" + shell_quote(scratch_ / "home") +
                              " XDG_CONFIG_HOME=" + shell_quote(scratch_ / "xdg") +
                              " GIT_CONFIG_NOSYSTEM=1 git -C " + shell_quote(root()) + " " + arguments;
        // Input is redirected from a file, since popen opens the pipe for reading only.
        if (!input_file.empty()) command += " < " + shell_quote(input_file);
        std::string output;
        FILE* pipe = ::popen(command.c_str(), "r");
        // If the shell cannot be started, the empty output makes git_ignored return an empty set,
        // which the test's check for an empty answer reports.
        if (pipe == nullptr) return output;
        char buffer[4096];
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
        ::pclose(pipe);
        return output;
    }

    // The paths (relative to the repository) that git reports as ignored.
    std::set<std::string> git_ignored(const std::vector<std::string>& paths) const {
        std::string list;
        // Each path is ended by a NUL for -z, so spaces, quotes, backslashes and trailing spaces
        // reach git unchanged.
        for (const std::string& path : paths) list += path + '\0';
        std::string input = scratch_.write("check-ignore-input", list);
        // --no-index judges paths by the rules alone, tracked or not; --stdin -z reads the
        // NUL-ended list and writes the ignored paths NUL-ended.
        std::string output = git("check-ignore --no-index --stdin -z", input);
        std::set<std::string> ignored;
        // Splits git's output at each NUL; an empty output leaves the set empty.
        for (std::size_t start = 0; start < output.size();) {
            std::size_t end = output.find('\0', start);
            ignored.insert(output.substr(start, end - start));
            start = end + 1;
        }
        return ignored;
    }

private:
    ScratchDir scratch_;
};

// What discovery's walk concludes: a path is hidden when it or any directory above it (below
// the repository's top) is ignored, each step asked of the rules of its own directory.
bool matcher_ignores(IgnoreMatcher& matcher, const std::string& root, const std::string& relative) {
    std::string directory = root;
    std::size_t start = 0;
    // After the last component, start becomes size + 1 and the loop ends.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string name = relative.substr(start, end - start);
        std::string full = directory + "/" + name;
        // For "build/sub/a.mk" this asks rules_for(root) about "build" as a directory, then
        // rules_for(root/build) about "sub", then rules_for(root/build/sub) about "a.mk", stopping
        // at the first yes. That stop keeps a negation from re-including anything below an
        // excluded directory. Whether a name is a directory is read from disk.
        if (matcher.rules_for(directory).is_ignored(name, std::filesystem::is_directory(full))) return true;
        directory = full;
        start = end + 1;
    }
    return false;
}

struct OracleCase {
    const char* label;
    std::vector<std::pair<std::string, std::string>> ignore_files;  // path -> content
    std::vector<std::string> paths;  // a trailing "/" makes a directory
};

// Ignore-file paths are written below scratch/repo, so "../home" and "../xdg" land in git's user
// directories beside the repository.
const std::vector<OracleCase> kOracleCases = {
    {"negation cannot re-include below an excluded directory",
     {{".gitignore", "build/\n!build/keep.mk\n!build/sub/\n"}},
     {"build/keep.mk", "build/x.mk", "build/sub/a.mk", "other.mk"}},
    {"negation re-includes when only the contents are excluded",
     {{".gitignore", "dir/*\n!dir/keep.mk\n"}},
     {"dir/keep.mk", "dir/drop.mk", "dir/sub/a.mk"}},
    {"a middle slash anchors, a bare name matches at any level",
     {{".gitignore", "doc/frotz\n/top.mk\nany.mk\n"}},
     {"doc/frotz", "a/doc/frotz", "top.mk", "sub/top.mk", "any.mk", "x/y/any.mk"}},
    {"a trailing slash matches directories only",
     {{".gitignore", "out/\nlib/gen/\n"}},
     {"out/a.mk", "sub/out", "more/out/b.mk", "lib/gen/c.mk", "file/lib/gen", "other/lib/gen/d.mk"}},
    {"double-star forms",
     {{".gitignore", "**/foo\na/**/b\nabc/**\nx**y\n**/deep/*.mk\n"}},
     {"foo", "p/foo", "p/q/foo", "a/b", "a/x/b", "a/x/y/b", "abc/one", "abc/two/three", "abcd/one", "xzzy",
      "xz/zy", "deep/a.mk", "m/deep/b.mk", "m/deep/n/c.mk"}},
    {"character classes and ranges",
     {{".gitignore", "[abc].mk\n[d-f]x.mk\n[!g]y.mk\n[^h]z.mk\n[[:digit:]]n.mk\n[]]w.mk\n[a-]v.mk\nk[z\n"
                     "[[:bogus:]]b.mk\n[[:upper:][:punct:]]u.mk\n"}},
     {"a.mk", "d.mk", "ex.mk", "gx.mk", "gy.mk", "qy.mk", "hz.mk", "iz.mk", "7n.mk", "xn.mk", "]w.mk",
      "-v.mk", "av.mk", "bv.mk", "k[z", "kz", "Qb.mk", "Qu.mk", "!u.mk", "qu.mk"}},
    {"question marks and stars stay within one component",
     {{".gitignore", "?.mk\nsrc/*.mk\n"}},
     {"a.mk", "ab.mk", "src/x.mk", "src/sub/y.mk"}},
    {"escaped hash and bang, comments, negation order",
     {{".gitignore", "#comment.mk\n\\#hash.mk\n\\!bang.mk\n*.make\n!keep.make\n"}},
     {"#comment.mk", "#hash.mk", "!bang.mk", "a.make", "keep.make"}},
    {"trailing spaces are dropped unless escaped; CRLF lines",
     {{".gitignore", "trail.mk   \nsp.mk\\ \r\ncr.mk\r\nlone\\\n"}},
     {"trail.mk", "sp.mk ", "sp.mk", "cr.mk", "lone", "lone\\"}},
    {"deeper .gitignore files win, patterns are relative to their directory",
     {{".gitignore", "*.mk\n"}, {"sub/.gitignore", "!a.mk\n/b.mk\n"}, {"sub/inner/.gitignore", "a.mk\n"}},
     {"a.mk", "sub/a.mk", "sub/b.mk", "sub/c.mk", "sub/inner/a.mk", "sub/inner/b.mk", "sub/deeper/a.mk"}},
    {"the repository's exclude file and the global excludes file",
     {{".git/info/exclude", "excluded.mk\n!global-back.mk\n"}, {"../xdg/git/ignore", "global.mk\nglobal-back.mk\n"},
      {".gitignore", "!excluded-back.mk\n"}, {"sub/.gitignore", "excluded-back.mk\n"}},
     {"excluded.mk", "global.mk", "global-back.mk", "sub/excluded-back.mk", "excluded-back.mk"}},
    {"core.excludesFile in ~/.gitconfig overrides the XDG default",
     {{"../home/.gitconfig", "[core]\n\texcludesFile = ~/my-ignore\n"}, {"../home/my-ignore", "mine.mk\n"},
      {"../xdg/git/ignore", "xdg.mk\n"}},
     {"mine.mk", "xdg.mk"}},
};

// gtest uses this to name a failing row by its label.
void PrintTo(const OracleCase& row, std::ostream* out) { *out << row.label; }

class IgnoreOracleTest : public ::testing::TestWithParam<OracleCase> {};

TEST_P(IgnoreOracleTest, AgreesWithGitCheckIgnore) {
    const OracleCase& row = GetParam();
    Repo repo;
    for (const auto& [path, content] : row.ignore_files) repo.scratch().write("repo/" + path, content);
    std::vector<std::string> queried;
    for (const std::string& path : row.paths) {
        // A trailing slash makes an empty directory; the slash is dropped from the query so it
        // matches how git reports the path and how matcher_ignores splits it.
        if (path.ends_with('/')) {
            repo.scratch().mkdir("repo/" + path);
            queried.push_back(path.substr(0, path.size() - 1));
        } else {
            repo.scratch().write("repo/" + path, "");
            queried.push_back(path);
        }
    }
    // Every directory on the way is asked about as well.
    for (const std::string& path : std::vector<std::string>(queried)) {
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            queried.push_back(path.substr(0, slash));
        }
    }
    std::set<std::string> expected = repo.git_ignored(queried);
    // Every row has at least one path that git ignores, so an empty answer means git did not run
    // as expected.
    ASSERT_FALSE(expected.empty()) << row.label << ": git reported nothing; is it working?";
    // Built with the same user directories the git commands were given.
    IgnoreMatcher matcher(repo.user_dirs());
    for (const std::string& path : queried) {
        // Each path, including the directories on the way, must be hidden by the matcher exactly
        // when git reports it.
        EXPECT_EQ(matcher_ignores(matcher, repo.root(), path), expected.contains(path))
            << row.label << ": " << path;
    }
}

INSTANTIATE_TEST_SUITE_P(GitRules, IgnoreOracleTest, ::testing::ValuesIn(kOracleCases));

// --- What git's tool cannot show: ".ignore" files and the repository boundary ---------------

TEST(IgnoreMatcherTest, OutsideARepositoryOnlyDotIgnoreFilesApply) {
    ScratchDir dir;
    dir.write("tree/.gitignore", "git.mk\n");
    dir.write("tree/.ignore", "plain.mk\n");
    IgnoreMatcher matcher(GitUserDirs{dir / "home", dir / "xdg"});
    dir.write("xdg/git/ignore", "global.mk\n");
    DirectoryIgnores rules = matcher.rules_for(dir / "tree");
    // No .git exists at or above tree, so neither its .gitignore nor the global excludes file in
    // xdg has any effect; only .ignore hides plain.mk.
    EXPECT_FALSE(rules.is_ignored("git.mk", false));
    EXPECT_FALSE(rules.is_ignored("global.mk", false));
    EXPECT_TRUE(rules.is_ignored("plain.mk", false));
}

TEST(IgnoreMatcherTest, DotIgnoreWinsOverGitSourcesAndGitignoreStopsAtTheRepositoryTop) {
    ScratchDir dir;
    dir.write(".gitignore", "above.mk\n");  // above the repository: not git's business
    dir.mkdir("repo/.git");
    dir.write("repo/.gitignore", "*.mk\n");
    dir.write("repo/sub/.ignore", "!back.mk\nhidden/\n");
    IgnoreMatcher matcher(GitUserDirs{dir / "home", dir / "xdg"});
    DirectoryIgnores rules = matcher.rules_for(dir / "repo/sub");
    // The .ignore in sub re-includes back.mk against repo's *.mk, and its hidden/ rule applies to
    // directories only.
    EXPECT_FALSE(rules.is_ignored("back.mk", false));
    EXPECT_TRUE(rules.is_ignored("other.mk", false));
    EXPECT_TRUE(rules.is_ignored("hidden", true));
    EXPECT_FALSE(rules.is_ignored("hidden", false));
    EXPECT_FALSE(matcher.rules_for(dir / "repo").is_ignored("above", false));
    // The scratch directory lies above the repository and has no .git, so its .gitignore is not
    // read there.
    EXPECT_FALSE(matcher.rules_for(dir.path()).is_ignored("above.mk", false));
}

TEST(IgnoreMatcherTest, EachFileIsReadOncePerRun) {
    ScratchDir dir;
    dir.mkdir("repo/.git");
    dir.write("repo/.gitignore", "first.mk\n");
    IgnoreMatcher matcher(GitUserDirs{dir / "home", dir / "xdg"});
    EXPECT_TRUE(matcher.rules_for(dir / "repo").is_ignored("first.mk", false));
    dir.write("repo/.gitignore", "second.mk\n");
    // The second content is not seen: the rules read for repo on the first call are reused.
    EXPECT_TRUE(matcher.rules_for(dir / "repo").is_ignored("first.mk", false));
    EXPECT_FALSE(matcher.rules_for(dir / "repo").is_ignored("second.mk", false));
}

TEST(IgnoreMatcherTest, OnlyTheIgnoreFilesTheListingShowedAreRead) {
    ScratchDir dir;
    dir.mkdir("repo/.git");
    dir.write("repo/.gitignore", "git.mk\n");
    dir.write("repo/sub/.gitignore", "sub-git.mk\n");
    dir.write("repo/sub/.ignore", "plain.mk\n");
    IgnoreMatcher matcher(GitUserDirs{dir / "home", dir / "xdg"});
    // The listing of sub showed ".gitignore" only; its ancestors are asked as always.
    DirectoryIgnores rules = matcher.rules_for(dir / "repo/sub", ListedIgnoreFiles{false, true, false});
    // Only sub's .gitignore is read, so the .ignore beside it is left out although it exists,
    // while repo's .gitignore still applies as an ancestor's.
    EXPECT_TRUE(rules.is_ignored("sub-git.mk", false));
    EXPECT_TRUE(rules.is_ignored("git.mk", false));
    EXPECT_FALSE(rules.is_ignored("plain.mk", false));
}

TEST(IgnoreMatcherTest, WorktreeGitFileLeadsToTheCommonExcludeFile) {
    ScratchDir dir;
    dir.write("main/.git/info/exclude", "shared.mk\n");
    dir.write("main/.git/worktrees/wt/commondir", "../..\n");
    dir.write("wt/.git", "gitdir: ../main/.git/worktrees/wt\n");
    IgnoreMatcher matcher(GitUserDirs{dir / "home", dir / "xdg"});
    // wt/.git is a file naming main/.git/worktrees/wt, whose commondir "../.." leads back to
    // main/.git; that directory's info/exclude then applies to the worktree.
    EXPECT_TRUE(matcher.rules_for(dir / "wt").is_ignored("shared.mk", false));
}

// --- git's configuration, read only as far as core.excludesFile ------------------------------

TEST(GitConfigTest, ExcludesFileSetting) {
    struct Row {
        const char* text;
        std::optional<std::string> expected;
    };
    // Section and key names match case-insensitively, ';' and '#' start comments, quotes keep
    // spaces, a backslash at the end of a line continues the value, and \t becomes a tab. A
    // subsection or another section does not count, the last setting wins, CR before LF is
    // dropped, and an empty value gives "" rather than nullopt.
    const Row rows[] = {
        {"[core]\n\texcludesfile = /a/b\n", "/a/b"},
        {"[Core]\nExcludesFile=/a/b ; comment\n", "/a/b"},
        {"[core]\n  excludesFile = \"/with space/x\" # note\n", "/with space/x"},
        {"[core]\nexcludesFile = /a\\\n/b\n", "/a/b"},
        {"[core]\nexcludesFile = \"tab\\there\"\n", "tab\there"},
        {"[core \"sub\"]\nexcludesFile = /no\n", std::nullopt},
        {"[user]\nexcludesFile = /no\n", std::nullopt},
        {"[core] excludesFile = /same-line\n", "/same-line"},
        {"[core]\nexcludesFile = /first\n[other]\nx = 1\n[core]\nexcludesFile = /second\n", "/second"},
        {"[core]\r\nexcludesFile = /crlf\r\n", "/crlf"},
        {"[core]\nexcludesFile =\n", ""},
        {"# nothing here\n", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(excludes_file_setting(row.text), row.expected) << row.text;
}

TEST(GitConfigTest, GlobalExcludesPathFollowsGitsLookup) {
    ScratchDir dir;
    GitUserDirs dirs{dir / "home", dir / "xdg"};
    // With no config, the XDG directory's git/ignore is the default; without an XDG directory,
    // home's .config/git/ignore; with neither, there is none.
    EXPECT_EQ(global_excludes_path(dirs), dir / "xdg/git/ignore");
    EXPECT_EQ(global_excludes_path(GitUserDirs{dir / "home", std::nullopt}), dir / "home/.config/git/ignore");
    EXPECT_EQ(global_excludes_path(GitUserDirs{}), std::nullopt);

    dir.write("xdg/git/config", "[core]\nexcludesFile = /from/xdg\n");
    // core.excludesFile in the XDG config replaces the default path.
    EXPECT_EQ(global_excludes_path(dirs), "/from/xdg");
    dir.write("home/.gitconfig", "[core]\nexcludesFile = ~/from-home\n");
    // ~/.gitconfig overrides the XDG config, with ~ expanded to the home directory.
    EXPECT_EQ(global_excludes_path(dirs), dir / "home/from-home");
    dir.write("home/.gitconfig", "[core]\nexcludesFile =\n");
    // An empty value in ~/.gitconfig switches global excludes off instead of falling back to the
    // default path.
    EXPECT_EQ(global_excludes_path(dirs), std::nullopt);
}

}  // namespace
}  // namespace oxle::runner
