/*
 * Tests configuration discovery and loading. discover_settings walks up from a file or directory
 * to the first candidate configuration and stops at the repository root. load_settings_file reads
 * one file and every file its extends chain reaches, and builtin_settings is what discovery
 * returns when nothing is found. Each test builds a tree in a scratch directory, then checks the
 * chosen path, the loaded and shadowed files, the merged values, or the nested error chain a
 * failure produces, whose last entry gives the root cause. merge_config_tables is tested on its
 * own with the same overlay rules the extends test shows.
 */
#include "config/loader.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace oxle::config {
namespace {

using oxle::testing::CurrentDirGuard;
using oxle::testing::ScratchDir;
using Chain = std::vector<std::string>;

// Every test works below a directory holding ".git", so no file above the scratch directory
// can take part in discovery.
class LoaderTest : public ::testing::Test {
protected:
    // Marks the scratch directory as a repository root, so every walk up ends there at the latest.
    void SetUp() override { scratch.mkdir(".git"); }
    // Most expectations compare against these absolute paths, because discovery reports an
    // absolute configuration path for an absolute input.
    std::string at(const std::string& relative) const { return scratch / relative; }
    ScratchDir scratch;
};

// Recognises the fallback result: no configuration path, no loaded or shadowed files, and the 17
// rules the default rule settings build.
bool is_builtin(const Settings& settings) {
    return !settings.path && settings.loaded_files.empty() && settings.shadowed_files.empty() &&
           settings.rules.size() == 17;
}

TEST_F(LoaderTest, BuiltinSettingsHaveTheDefaults) {
    Settings settings = builtin_settings();
    EXPECT_TRUE(is_builtin(settings));
    // The fallback carries the default rule settings unchanged.
    EXPECT_EQ(settings.rule_settings, default_rule_settings());
}

TEST_F(LoaderTest, DiscoveryStopsAtTheRepositoryRoot) {
    // No configuration exists below the scratch root, so both a file and its directory as start
    // points give the fallback.
    scratch.write("a/b/Makefile", "");
    EXPECT_TRUE(is_builtin(discover_settings(at("a/b/Makefile")).value()));
    EXPECT_TRUE(is_builtin(discover_settings(at("a/b")).value()));

    // A configuration above the repository root never applies, whether ".git" is a directory or a file.
    scratch.write("outer/.oxle.toml", "global = { disable = [\"MK101\"] }\n");
    // "repo" has a ".git" directory, "worktree" a ".git" file, and "plain" neither.
    scratch.mkdir("outer/repo/.git");
    scratch.write("outer/repo/a/b/Makefile", "");
    scratch.write("outer/worktree/.git", "gitdir: elsewhere\n");
    scratch.write("outer/worktree/a/Makefile", "");
    scratch.write("outer/plain/a/Makefile", "");
    EXPECT_TRUE(is_builtin(discover_settings(at("outer/repo/a/b/Makefile")).value()));
    EXPECT_TRUE(is_builtin(discover_settings(at("outer/worktree/a/Makefile")).value()));
    // "plain" has no ".git" of its own, so its walk climbs into "outer" and takes that
    // configuration before the scratch root ends the walk.
    EXPECT_EQ(discover_settings(at("outer/plain/a/Makefile")).value().path, at("outer/.oxle.toml"));
}

TEST_F(LoaderTest, ConfigurationInTheRepositoryRootIsFound) {
    // The root directory itself is searched before the walk stops, so a file placed there applies.
    scratch.write(".oxle.toml", "global = { disable = [\"MK101\"] }\n");
    scratch.write("a/b/Makefile", "");
    auto settings = discover_settings(at("a/b/Makefile"));
    ASSERT_TRUE(settings) << settings.error().to_string();
    EXPECT_EQ(settings->path, at(".oxle.toml"));
    EXPECT_EQ(settings->loaded_files, Chain{at(".oxle.toml")});
    // Listing a code under global disable clears that rule's enabled flag.
    EXPECT_FALSE(settings->rule_settings.at("MK101").enabled);
}

TEST_F(LoaderTest, MissingPathWalksUpFromItself) {
    scratch.write("a/.oxle.toml", "");
    // The path does not exist, yet its parents are still searched, and "a/.oxle.toml" two levels
    // up is found.
    EXPECT_EQ(discover_settings(at("a/missing/dir")).value().path, at("a/.oxle.toml"));
}

TEST_F(LoaderTest, RelativePathGivesAnAbsoluteConfigurationPath) {
    scratch.write("w/.oxle.toml", "");
    scratch.write("w/x/Makefile", "");
    // From here on, relative inputs resolve against "w".
    CurrentDirGuard in_w(at("w"));
    // The relative input is made absolute against the current directory before the walk, so the
    // reported path is absolute.
    EXPECT_EQ(discover_settings("x/Makefile").value().path, at("w/.oxle.toml"));
    EXPECT_EQ(discover_settings(".").value().path, at("w/./.oxle.toml"));  // joined as written
}

// "sub/../x/Makefile" lives in "x": the configuration of "sub" must not apply to it.
TEST_F(LoaderTest, ParentComponentsAreResolvedBeforeWalkingUp) {
    scratch.write("w/sub/.oxle.toml", "global = { disable = [\"MK101\"] }\n");
    scratch.write("w/x/Makefile", "");
    CurrentDirGuard in_w(at("w"));
    // The walk starts in "x", never in "sub", so the configuration that disables MK101 does not
    // apply and the fallback remains.
    EXPECT_TRUE(is_builtin(discover_settings("sub/../x/Makefile").value()));
    EXPECT_TRUE(is_builtin(discover_settings(at("w/sub/../x")).value()));

    scratch.write("w/x/.oxle.toml", "");
    // Once "x" has its own configuration, that file wins for the same relative input.
    EXPECT_EQ(discover_settings("sub/../x/Makefile").value().path, at("w/x/.oxle.toml"));
}

// Through a symbolic link, ".." leads where the system takes it: above the link's target.
TEST_F(LoaderTest, ParentComponentsFollowSymbolicLinksLikeTheSystem) {
    // A second tree with its own ".git", so a walk that reaches it through the link stops at its
    // root and not at this one.
    ScratchDir elsewhere;
    elsewhere.mkdir(".git");
    elsewhere.mkdir("d");
    elsewhere.write("x/Makefile", "");
    elsewhere.write(".oxle.toml", "");
    scratch.write("w/x/Makefile", "");
    scratch.write("w/.oxle.toml", "global = { disable = [\"MK101\"] }\n");
    // "w/sub" points at "elsewhere/d", so the system resolves "w/sub/.." to "elsewhere", not "w".
    scratch.symlink(elsewhere / "d", "w/sub");
    auto settings = discover_settings(at("w/sub/../x/Makefile"));
    ASSERT_TRUE(settings) << settings.error().to_string();
    // A purely textual collapse of "sub/.." would give "w/x" and the configuration of "w"; the
    // walk follows the link instead.
    EXPECT_EQ(settings->path, elsewhere / ".oxle.toml");
}

// Within one directory the candidates rank ".oxle.toml", "oxle.toml", ".config/oxle.toml", then
// "pyproject.toml".
TEST_F(LoaderTest, FirstCandidateWinsAndLaterOnesAreShadowed) {
    scratch.write("d/.oxle.toml", "");
    scratch.write("d/oxle.toml", "");
    scratch.write("d/.config/oxle.toml", "");
    // This pyproject has no tool.oxle key, so it is not a candidate and is not listed as shadowed.
    scratch.write("d/pyproject.toml", "[project]\nname = \"x\"\n");
    auto settings = discover_settings(at("d"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->path, at("d/.oxle.toml"));
    EXPECT_EQ(settings->shadowed_files, (Chain{at("d/oxle.toml"), at("d/.config/oxle.toml")}));

    // A pyproject whose [tool] table has an oxle key counts as shadowed even when that value is
    // not a table: shadowed files are listed, not validated.
    scratch.write("d/pyproject.toml", "[tool]\noxle = \"not a table\"\n");
    EXPECT_EQ(discover_settings(at("d")).value().shadowed_files,
              (Chain{at("d/oxle.toml"), at("d/.config/oxle.toml"), at("d/pyproject.toml")}));
}

TEST_F(LoaderTest, PyprojectWithoutToolOxleIsPassedOver) {
    scratch.write("up/.oxle.toml", "");
    scratch.write("up/d/pyproject.toml", "[tool.other]\nx = 1\n");
    scratch.write("up/e/pyproject.toml", "");
    // Pyprojects without a tool.oxle table, or empty ones, are passed over, and the walk goes on
    // to "up".
    EXPECT_EQ(discover_settings(at("up/d")).value().path, at("up/.oxle.toml"));
    EXPECT_EQ(discover_settings(at("up/e")).value().path, at("up/.oxle.toml"));
    // Loaded directly, the same file is an error whose chain has a single entry.
    auto direct = load_settings_file(at("up/d/pyproject.toml"));
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().chain(), Chain{"No [tool.oxle] table in " + at("up/d/pyproject.toml")});
}

TEST_F(LoaderTest, PyprojectToolOxleIsReadWithItsKeyPrefix) {
    // The tool.oxle table is read like a standalone configuration, and other tool tables are
    // ignored.
    scratch.write("p/pyproject.toml", "[tool.oxle.global]\ndisable = [\"MK101\"]\n[tool.black]\nx = 1\n");
    auto settings = discover_settings(at("p"));
    ASSERT_TRUE(settings) << settings.error().to_string();
    EXPECT_EQ(settings->path, at("p/pyproject.toml"));
    EXPECT_FALSE(settings->rule_settings.at("MK101").enabled);

    // Unknown keys are reported with the "tool.oxle." prefix they have in the file.
    std::string file = scratch.write("q/pyproject.toml", "[tool.oxle]\nfoo = 1\n");
    EXPECT_EQ(load_settings_file(file).error().chain(),
              (Chain{"Failed to parse config file: " + file, "Invalid configuration in " + file,
                     "Unknown configuration section: tool.oxle.foo"}));
    // A tool.oxle value that is not a table is an error here, though discovery only lists such a
    // file as shadowed.
    file = scratch.write("r/pyproject.toml", "[tool]\noxle = \"x\"\n");
    EXPECT_EQ(load_settings_file(file).error().chain(),
              (Chain{"Failed to parse config file: " + file, "[tool.oxle] must be a TOML table in " + file}));
}

TEST_F(LoaderTest, OnlyRegularFilesAreCandidates) {
    scratch.write("up/.oxle.toml", "");
    // The candidates here are a directory, a dangling link, a link to a regular file, and a FIFO.
    scratch.mkdir("up/a/.oxle.toml");
    scratch.symlink(at("nowhere"), "up/b/.oxle.toml");
    std::string target = scratch.write("real.toml", "");
    scratch.symlink(target, "up/c/.oxle.toml");
    scratch.mkdir("up/f");
    ASSERT_EQ(mkfifo(at("up/f/.oxle.toml").c_str(), 0600), 0);
    EXPECT_EQ(discover_settings(at("up/a")).value().path, at("up/.oxle.toml"));
    EXPECT_EQ(discover_settings(at("up/b")).value().path, at("up/.oxle.toml"));
    // A link is followed, so its regular target is accepted; the other three are passed over in
    // favour of "up/.oxle.toml".
    EXPECT_EQ(discover_settings(at("up/c")).value().path, at("up/c/.oxle.toml"));
    EXPECT_EQ(discover_settings(at("up/f")).value().path, at("up/.oxle.toml"));
}

TEST_F(LoaderTest, AnInvalidCandidateEndsDiscovery) {
    scratch.write("up/.oxle.toml", "");
    std::string file = scratch.write("up/d/.oxle.toml", "MK999 = {}\n");
    scratch.write("up/d/oxle.toml", "");
    // The first candidate is invalid, so discovery fails rather than falling back to "oxle.toml"
    // beside it or to "up".
    EXPECT_EQ(discover_settings(at("up/d")).error().chain(),
              (Chain{"Failed to parse config file: " + file, "Invalid configuration in " + file,
                     "Unknown configuration section: MK999"}));
}

TEST_F(LoaderTest, ExtendsLoadsTheBaseBeneath) {
    scratch.write("base.toml",
                  "global = { exclude = [\"base/**\"], include = [\"src/**\"] }\n[MK101]\nmax = 80\nignore-comments = false\n");
    // The extends path is taken relative to the directory of the extending file, "dir".
    std::string top = scratch.write("dir/.oxle.toml",
                                    "extends = \"../base.toml\"\nglobal = { exclude = [\"top/**\"] }\n[MK101]\nmax = 100\n");
    auto settings = load_settings_file(top);
    ASSERT_TRUE(settings) << settings.error().to_string();
    EXPECT_EQ(settings->path, top);
    // The extending file is listed first, then its base, with the base path joined as written and
    // not normalised.
    EXPECT_EQ(settings->loaded_files, (Chain{top, at("dir/../base.toml")}));
    EXPECT_TRUE(settings->shadowed_files.empty());
    EXPECT_EQ(settings->global.exclude, Chain{"top/**"});  // arrays are replaced, not joined
    EXPECT_EQ(settings->global.include, Chain{"src/**"});  // keys the top file leaves out survive
    EXPECT_EQ(settings->rule_settings.at("MK101").options.at("max"), Value(100));
    EXPECT_EQ(settings->rule_settings.at("MK101").options.at("ignore-comments"), Value(false));
}

TEST_F(LoaderTest, RelativeExtendsFromABareFileName) {
    scratch.write("w/base.toml", "global = { disable = [\"MK101\"] }\n");
    scratch.write("w/top.toml", "extends = \"base.toml\"\n");
    CurrentDirGuard in_w(at("w"));
    // "top.toml" has no directory part, so "base.toml" resolves against the current directory and
    // is listed that way.
    auto settings = load_settings_file("top.toml");
    ASSERT_TRUE(settings) << settings.error().to_string();
    EXPECT_EQ(settings->loaded_files, (Chain{"top.toml", "base.toml"}));
    EXPECT_FALSE(settings->rule_settings.at("MK101").enabled);
}

TEST_F(LoaderTest, ExtendsErrors) {
    // A file extending itself is a cycle whose message lists the files from the start back to the
    // repeat.
    std::string self = scratch.write("self.toml", "extends = \"self.toml\"\n");
    EXPECT_EQ(load_settings_file(self).error().chain(),
              (Chain{"Failed to parse config file: " + self, "Failed to extend configuration from self.toml",
                     "Configuration extends cycle: " + self + " -> " + self}));

    std::string a = scratch.write("a.toml", "extends = \"b.toml\"\n");
    std::string b = scratch.write("b.toml", "extends = \"a.toml\"\n");
    // Each extends step adds one "Failed to extend" entry before the cycle message, which lists a
    // -> b -> a.
    EXPECT_EQ(load_settings_file(a).error().chain(),
              (Chain{"Failed to parse config file: " + a, "Failed to extend configuration from b.toml",
                     "Failed to extend configuration from a.toml",
                     "Configuration extends cycle: " + a + " -> " + b + " -> " + a}));

    std::string bad_base = scratch.write("bad.toml", "nonsense = 1\n");
    std::string top = scratch.write("top.toml", "extends = \"bad.toml\"\n");
    // The base's own validation error is nested under the extends entry that reached it.
    EXPECT_EQ(load_settings_file(top).error().chain(),
              (Chain{"Failed to parse config file: " + top, "Failed to extend configuration from bad.toml",
                     "Invalid configuration in " + bad_base, "Unknown configuration section: nonsense"}));

    std::string integer = scratch.write("int.toml", "extends = 3\n");
    EXPECT_EQ(load_settings_file(integer).error().chain(),
              (Chain{"Failed to parse config file: " + integer, "extends must be a string path"}));

    // Extending a pyproject without tool.oxle is an error, unlike discovery, which skips such a
    // file.
    scratch.write("py/pyproject.toml", "[project]\n");
    std::string to_py = scratch.write("to_py.toml", "extends = \"py/pyproject.toml\"\n");
    EXPECT_EQ(load_settings_file(to_py).error().chain(),
              (Chain{"Failed to parse config file: " + to_py, "No [tool.oxle] table in " + at("py/pyproject.toml")}));

    std::string missing = scratch.write("missing.toml", "extends = \"nothing.toml\"\n");
    // The third of four entries names the resolved path; the last carries the system's reason and
    // is not checked.
    auto error = load_settings_file(missing).error().chain();
    ASSERT_EQ(error.size(), 4u);
    EXPECT_EQ(error[2], "Failed to read config file: " + at("nothing.toml"));
}

TEST_F(LoaderTest, FileErrors) {
    // An invalid UTF-8 byte inside a string fails while the file is read, before TOML parsing.
    std::string invalid_utf8 = scratch.write("bad.toml", "a = \"\xff\"\n");
    auto chain = load_settings_file(invalid_utf8).error().chain();
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[1], "Failed to read config file: " + invalid_utf8);

    std::string syntax = scratch.write("syntax.toml", "a = \n");
    chain = load_settings_file(syntax).error().chain();
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[1], "Invalid TOML in config file: " + syntax);
    // Positions count from one: in "a = \n", column 5 is the newline, where a value was expected.
    EXPECT_TRUE(chain[2].starts_with("TOML syntax error at line 1, column 5: ")) << chain[2];

    std::string not_a_table = scratch.write("nat.toml", "[MK101]\nenabled = 1\n");
    // A wrongly typed rule option nests under an entry naming the rule.
    EXPECT_EQ(load_settings_file(not_a_table).error().chain(),
              (Chain{"Failed to parse config file: " + not_a_table, "Invalid configuration in " + not_a_table,
                     "Invalid MK101 settings", "enabled must be a boolean"}));
}

TEST_F(LoaderTest, EmptyConfigurationIsValid) {
    std::string file = scratch.write("d/.oxle.toml", "");
    auto settings = discover_settings(at("d"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->path, file);
    EXPECT_EQ(settings->loaded_files, Chain{file});
    // An empty file still counts as the configuration and yields the default 17 rules.
    EXPECT_EQ(settings->rules.size(), 17u);
}

// Only regular files are read: a device would be read forever and a FIFO would wait for a writer.
TEST_F(LoaderTest, SpecialFilesAreRefusedWithoutReadingThem) {
    std::string fifo = at("fifo.toml");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A character device and a FIFO, each loaded directly and through extends; both are refused
    // with "Not a regular file" instead of blocking.
    for (const std::string& special : {std::string("/dev/zero"), fifo}) {
        EXPECT_EQ(load_settings_file(special).error().chain(),
                  (Chain{"Failed to parse config file: " + special, "Failed to read config file: " + special,
                         "Not a regular file"}));
        // "top.toml" is rewritten on each pass; the absolute extends path appears in the message
        // exactly as written.
        std::string top = scratch.write("top.toml", "extends = \"" + special + "\"\n");
        EXPECT_EQ(load_settings_file(top).error().chain(),
                  (Chain{"Failed to parse config file: " + top, "Failed to extend configuration from " + special,
                         "Failed to read config file: " + special, "Not a regular file"}));
    }
    std::string directory = scratch.mkdir("dir.toml");
    // A directory is refused the same way.
    EXPECT_EQ(load_settings_file(directory).error().chain().back(), "Not a regular file");
}

TEST_F(LoaderTest, OversizedFilesAreRefused) {
    // 2 + 8388608 + 1 = 8388611 bytes, over the 8 MiB limit of 8388608 bytes.
    std::string big = scratch.write("big.toml", "# " + std::string(8 * 1024 * 1024, 'x') + "\n");
    EXPECT_EQ(load_settings_file(big).error().chain(),
              (Chain{"Failed to parse config file: " + big, "Failed to read config file: " + big,
                     "File is larger than the 8 MiB limit for configuration files"}));
    // 2 + 8388605 + 1 = 8388608 bytes, exactly the limit, which is accepted.
    std::string fits = scratch.write("fits.toml", "# " + std::string(8 * 1024 * 1024 - 3, 'x') + "\n");
    EXPECT_TRUE(load_settings_file(fits));
}

TEST_F(LoaderTest, ExtendsChainsAreBounded) {
    const std::size_t files = kMaxExtendsDepth + 5;
    // c0 through c(kMaxExtendsDepth + 4), each extending the next; the last names a missing file,
    // but the depth limit is hit first.
    for (std::size_t i = 0; i < files; ++i) {
        scratch.write("c" + std::to_string(i) + ".toml", "extends = \"c" + std::to_string(i + 1) + ".toml\"\n");
    }
    auto chain = load_settings_file(at("c0.toml")).error().chain();
    EXPECT_EQ(chain.back(), "Configuration extends chain is longer than 64 files");
    // One parse entry, one "Failed to extend" entry per step, then the limit message.
    EXPECT_EQ(chain.size(), 1 + kMaxExtendsDepth + 1);

    // Emptying c(kMaxExtendsDepth - 1) ends the chain at exactly kMaxExtendsDepth files, which is
    // still accepted.
    scratch.write("c" + std::to_string(kMaxExtendsDepth - 1) + ".toml", "");
    EXPECT_TRUE(load_settings_file(at("c0.toml")));
}

TEST(MergeConfigTables, OverlayWinsAtEveryDepth) {
    Value base(Table{{"a", Value(Table{{"x", Value(1)}, {"y", Value(Array{Value(1)})}})}, {"b", Value(1)}});
    Value overlay(Table{{"a", Value(Table{{"y", Value(Array{Value(2)})}, {"z", Value(3)}})}, {"b", Value(Table{})}});
    // Tables merge key by key at every depth, arrays and scalars are replaced whole, keys found
    // only in the base remain, and a table may replace a scalar, as "b" shows.
    merge_config_tables(base, overlay);
    EXPECT_EQ(base, Value(Table{{"a", Value(Table{{"x", Value(1)}, {"y", Value(Array{Value(2)})}, {"z", Value(3)}})},
                                {"b", Value(Table{})}}));
}

}  // namespace
}  // namespace oxle::config
