/*
 * Tests how paths are matched against configured globs relative to the configuration root.
 * config_root gives the directory a configuration belongs to, with ".config/oxle.toml" belonging
 * to the directory above ".config". relative_to_root expresses a checked path relative to that
 * root. is_path_excluded applies include and then exclude globs to the result, and
 * is_ignored_for_path matches per-file-ignore patterns together with a rule code. with_path sets a
 * configuration path on builtin settings, so no file has to exist.
 */
#include "config/path_filters.h"

#include <gtest/gtest.h>

#include "config/loader.h"
#include "support/scratch_dir.h"

namespace oxle::config {
namespace {

using oxle::testing::CurrentDirGuard;
using oxle::testing::ScratchDir;

// Only the path is replaced; no file is read.
Settings with_path(std::optional<std::string> path) {
    Settings settings = builtin_settings();
    settings.path = std::move(path);
    return settings;
}

TEST(ConfigRoot, IsTheConfigurationDirectory) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"proj/.config/oxle.toml", "proj"},
        {"proj/.oxle.toml", "proj"},
        {"/w/pyproject.toml", "/w"},
        {"oxle.toml", ""},
        {".config/oxle.toml", ""},
    };
    // A bare "oxle.toml" and ".config/oxle.toml" both give the empty root.
    for (const auto& [path, root] : cases) {
        Settings settings = with_path(path);
        EXPECT_EQ(config_root(settings).root(), root) << path;
    }
}

TEST(RelativeToRoot, WithWrittenAndCanonicalRoots) {
    ScratchDir scratch;
    scratch.write("proj/src/a.mk", "");
    scratch.write("other/a.mk", "");
    // With "proj" current, ".config/oxle.toml" places the root at "proj".
    CurrentDirGuard in_proj(scratch / "proj");
    Settings dot_config = with_path(scratch / "proj/.config/oxle.toml");
    EXPECT_EQ(relative_to_root(config_root(dot_config), scratch / "proj/src/a.mk"), "src/a.mk");
    // A path relative to the current directory reaches an absolute root canonically.
    EXPECT_EQ(relative_to_root(config_root(dot_config), "src/a.mk"), "src/a.mk");
    EXPECT_EQ(relative_to_root(config_root(dot_config), "./src/a.mk"), "src/a.mk");
    EXPECT_EQ(relative_to_root(config_root(dot_config), scratch / "proj"), "");
    // Paths outside the root keep their ".." steps.
    EXPECT_EQ(relative_to_root(config_root(dot_config), "../other/a.mk"), "../other/a.mk");
    Settings builtin = with_path(std::nullopt);
    // Without a configuration path, paths come out relative to the current directory, "proj".
    EXPECT_EQ(relative_to_root(config_root(builtin), scratch / "proj/src/a.mk"), "src/a.mk");
    // A bare file name: every path lies under the empty root and is matched as written.
    Settings bare = with_path("oxle.toml");
    EXPECT_EQ(relative_to_root(config_root(bare), scratch / "proj/src/a.mk"), scratch / "proj/src/a.mk");
    EXPECT_EQ(relative_to_root(config_root(bare), "./src/a.mk"), "src/a.mk");
}

TEST(IsPathExcluded, IncludeThenExclude) {
    Settings settings = with_path("/w/.oxle.toml");
    // An empty include list lets every path through.
    EXPECT_FALSE(is_path_excluded(settings, "/w/anything.mk"));
    settings.global.include = {"src/**"};
    // A non-empty include list excludes any path that no pattern matches.
    EXPECT_TRUE(is_path_excluded(settings, "/w/Makefile"));
    EXPECT_FALSE(is_path_excluded(settings, "/w/src/sub/Makefile"));
    settings.global.exclude = {"src/sub/**"};
    // Exclude is applied after include, so it removes part of what include let in.
    EXPECT_TRUE(is_path_excluded(settings, "/w/src/sub/Makefile"));
    EXPECT_FALSE(is_path_excluded(settings, "/w/src/Makefile"));
    settings.global.include.clear();
    settings.global.exclude = {"*.mk"};
    EXPECT_TRUE(is_path_excluded(settings, "/w/a.mk"));
    // "*" does not cross "/", so "dir/a.mk" is not excluded.
    EXPECT_FALSE(is_path_excluded(settings, "/w/dir/a.mk"));
    EXPECT_FALSE(is_path_excluded(settings, "/elsewhere/a.mk"));  // matched as written, absolute
}

TEST(IsIgnoredForPath, NeedsTheCodeAndAMatchingPattern) {
    Settings settings = with_path("/w/.oxle.toml");
    EXPECT_FALSE(is_ignored_for_path(settings, "/w/a.mk", "MK101"));
    settings.per_file_ignores = {{"*.mk", {"MK101"}}, {"**/*.mk", {"MK102"}}, {"gen/*", {"MK103"}}};
    EXPECT_TRUE(is_ignored_for_path(settings, "/w/a.mk", "MK101"));
    EXPECT_FALSE(is_ignored_for_path(settings, "/w/sub/a.mk", "MK101"));
    EXPECT_TRUE(is_ignored_for_path(settings, "/w/sub/a.mk", "MK102"));
    EXPECT_TRUE(is_ignored_for_path(settings, "/w/a.mk", "MK102"));
    EXPECT_FALSE(is_ignored_for_path(settings, "/w/a.mk", "MK103"));  // pattern lacks the code's match
    // The pattern matches, but its code list lacks MK101.
    EXPECT_FALSE(is_ignored_for_path(settings, "/w/gen/a.mk", "MK101"));
    EXPECT_FALSE(is_ignored_for_path(settings, "/w/a.mk", "mk101"));  // codes compare exactly
}

}  // namespace
}  // namespace oxle::config
