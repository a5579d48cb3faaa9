/*
 * Tests the runner's configuration layer, which turns command-line options (SharedArgs) into
 * changes on config::Settings and caches one Settings per directory. apply_cli_overrides edits a
 * Settings in place and fails on unknown rule codes. ConfigCache takes the root, a base Settings,
 * the same options, an unsafe-fixes choice and a discovery flag. get_or_load gives a pointer per
 * directory spelling. config_for_path gives the Settings for a file's directory, with the
 * overrides already applied to anything loaded.
 */
#include "runner/config_cache.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/loader.h"
#include "config/settings.h"
#include "lint/lint_rule.h"
#include "support/scratch_dir.h"

namespace oxle::runner {
namespace {

using oxle::testing::CurrentDirGuard;
using oxle::testing::ScratchDir;

// Keeps the order of settings.rules, so the comparisons below also check order.
std::vector<std::string> active_codes(const config::Settings& settings) {
    std::vector<std::string> codes;
    for (const auto& rule : settings.rules) codes.emplace_back(rule->code());
    return codes;
}

TEST(SplitCommaList, TrimsAndDropsEmptyPieces) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {" MK101 , , MK102,", {"MK101", "MK102"}},
        {"", {}},
        {",,", {}},
        {"a\u00a0,\u3000b", {"a", "b"}},  // Unicode white space is trimmed too
        {"mk101", {"mk101"}},              // letter case is kept
    };
    for (const Case& c : cases) EXPECT_EQ(split_comma_list(c.text), c.pieces) << c.text;
}

TEST(ApplyCliOverrides, RuleSelectionFollowsTheOrderOfTheOptions) {
    using Option = std::optional<std::string>;
    struct Case {
        const char* name;
        Option enable, disable, extend_enable, extend_disable;
        std::vector<std::string> active;
    };
    // Fields in order: enable, disable, extend-enable, extend-disable. In "extend-disable last",
    // enable sets {MK101, MK001}, MK102 is added and then removed again. The result lists MK001
    // first, following rule order rather than option order.
    const Case cases[] = {
        {"enable alone", "MK101", {}, {}, {}, {"MK101"}},
        {"lower-case code", "mk101", {}, {}, {}, {"MK101"}},
        {"enable then disable", "MK101", "MK101", {}, {}, {}},
        {"disable then extend-enable", "MK001", "MK101", "MK101", {}, {"MK001", "MK101"}},
        {"empty enable", "", {}, {}, {}, {}},
        {"extend-disable last", "MK101,MK001", {}, "MK102", "MK102", {"MK001", "MK101"}},
    };
    for (const Case& c : cases) {
        SharedArgs shared;
        shared.enable = c.enable;
        shared.disable = c.disable;
        shared.extend_enable = c.extend_enable;
        shared.extend_disable = c.extend_disable;
        // A fresh Settings for each case, since apply_cli_overrides edits it in place.
        config::Settings settings = config::builtin_settings();
        ASSERT_TRUE(apply_cli_overrides(settings, shared, UnsafeFixesChoice::Configured)) << c.name;
        EXPECT_EQ(active_codes(settings), c.active) << c.name;
        // The configuration's own lists stay as they were.
        EXPECT_FALSE(settings.global.enable.has_value()) << c.name;
    }
}

TEST(ApplyCliOverrides, DisableAndExtendEnableOfOneCodeLeaveItOn) {
    // Unlike enable, disable only removes from the built-in set; extend-enable then puts MK101
    // back, so the set is unchanged.
    SharedArgs shared;
    shared.disable = "MK101";
    shared.extend_enable = "MK101";
    config::Settings settings = config::builtin_settings();
    ASSERT_TRUE(apply_cli_overrides(settings, shared, UnsafeFixesChoice::Configured));
    EXPECT_EQ(active_codes(settings), active_codes(config::builtin_settings()));
}

TEST(ApplyCliOverrides, UnknownCodesFail) {
    SharedArgs cases[3];
    cases[0].enable = "MK999";
    cases[1].fixable = "MK999";
    // "mk101" is accepted after upper-casing, so the error names only MK999.
    cases[2].unfixable = "mk101,MK999";
    for (const SharedArgs& shared : cases) {
        config::Settings settings = config::builtin_settings();
        auto applied = apply_cli_overrides(settings, shared, UnsafeFixesChoice::Configured);
        ASSERT_FALSE(applied);
        EXPECT_EQ(applied.error().to_string(), "Unknown rule: MK999");
    }
}

TEST(ApplyCliOverrides, ListsReplaceTheConfiguration) {
    config::Settings settings = config::builtin_settings();
    settings.global.include = {"a/**"};
    settings.global.exclude = {"b/**"};
    SharedArgs shared;
    shared.fixable = "mk101, mk001";
    shared.unfixable = "mk102";
    shared.exclude = "c";
    shared.include = "d, e";
    shared.no_exclude = true;
    shared.respect_gitignore = false;
    ASSERT_TRUE(apply_cli_overrides(settings, shared, UnsafeFixesChoice::Configured));
    // A list from the options replaces the configured one rather than adding to it. Codes are
    // upper-cased and trimmed.
    EXPECT_EQ(settings.global.include, (std::vector<std::string>{"d", "e"}));
    EXPECT_TRUE(settings.global.exclude.empty());  // --no-exclude wins over --exclude and the file
    EXPECT_FALSE(settings.global.respect_gitignore);
    EXPECT_EQ(settings.global.fixable, (std::vector<std::string>{"MK101", "MK001"}));
    EXPECT_EQ(settings.global.unfixable, (std::vector<std::string>{"MK102"}));

    // Fresh options against the already-changed settings: --exclude alone replaces the list again.
    shared = SharedArgs{};
    shared.exclude = "x,y";
    ASSERT_TRUE(apply_cli_overrides(settings, shared, UnsafeFixesChoice::Configured));
    EXPECT_EQ(settings.global.exclude, (std::vector<std::string>{"x", "y"}));
}

TEST(ApplyCliOverrides, UnsafeChoice) {
    for (bool configured : {false, true}) {
        config::Settings settings = config::builtin_settings();
        settings.global.unsafe_fixes = configured;
        // All three choices are applied to the same settings in turn: Configured keeps the value,
        // Forbid clears it and Allow sets it.
        ASSERT_TRUE(apply_cli_overrides(settings, {}, UnsafeFixesChoice::Configured));
        EXPECT_EQ(settings.global.unsafe_fixes, configured);
        ASSERT_TRUE(apply_cli_overrides(settings, {}, UnsafeFixesChoice::Forbid));
        EXPECT_FALSE(settings.global.unsafe_fixes);
        ASSERT_TRUE(apply_cli_overrides(settings, {}, UnsafeFixesChoice::Allow));
        EXPECT_TRUE(settings.global.unsafe_fixes);
    }
}

TEST(ShadowedConfigsWarning, NamesTheUsedAndTheIgnoredFiles) {
    config::Settings settings = config::builtin_settings();
    // Without a used file there is no warning at all.
    EXPECT_EQ(shadowed_configs_warning(settings), "");
    settings.path = "/p/.oxle.toml";
    settings.shadowed_files = {"/p/oxle.toml", std::string("/p/bad\xff.toml")};
    // A byte that is not valid UTF-8 shows as U+FFFD.
    EXPECT_EQ(shadowed_configs_warning(settings),
              "[config warning] using /p/.oxle.toml; ignoring /p/oxle.toml, /p/bad\uFFFD.toml\n");
}

TEST(ConfigCache, SpellingsOfOneDirectoryShareAnEntry) {
    ScratchDir dir;
    dir.write(".git/HEAD", "");
    dir.write("sub/oxle.toml", "[global]\nunsafe-fixes = true\n");
    CurrentDirGuard in(dir.path());
    config::Settings base = config::builtin_settings();
    SharedArgs shared;
    shared.silent = true;
    // The last argument turns discovery on; compare the test with false below.
    ConfigCache cache(dir.path(), base, shared, UnsafeFixesChoice::Configured, true);
    // Nothing has been loaded yet, so no configuration has asked for unsafe fixes.
    EXPECT_FALSE(cache.any_configured_unsafe_fixes());

    auto plain = cache.get_or_load("sub");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(cache.any_configured_unsafe_fixes());
    // Each spelling normalises to "sub", so they all return the same pointer as the first load.
    for (const std::string& spelling : std::vector<std::string>{"sub/", "./sub", "sub/.", dir.path() + "/sub"}) {
        auto again = cache.get_or_load(spelling);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *plain) << spelling;
    }
    auto dotted = cache.get_or_load("sub/../sub");
    ASSERT_TRUE(dotted);
    EXPECT_NE(*dotted, *plain);  // ".." stays a component: an entry of its own
    // The separate entry still loaded the same file.
    EXPECT_EQ((*dotted)->path, (*plain)->path);

    // A file's configuration is the one of its directory.
    EXPECT_EQ(&cache.config_for_path("sub/Makefile"), *plain);
    EXPECT_EQ(&cache.config_for_path("./sub/x.mk"), *plain);
    EXPECT_EQ(cache.config_for_path("Makefile").path, std::nullopt);  // the root has no file
    EXPECT_TRUE(cache.config_for_path("sub/Makefile").global.unsafe_fixes);
}

TEST(ConfigCache, OverridesApplyToLoadedConfigurations) {
    ScratchDir dir;
    dir.write(".git/HEAD", "");
    dir.write("oxle.toml", "[global]\nunsafe-fixes = true\nexclude = [\"gen/**\"]\n");
    CurrentDirGuard in(dir.path());
    config::Settings base = config::builtin_settings();
    SharedArgs shared;
    shared.enable = "MK101";
    shared.no_exclude = true;
    ConfigCache cache(dir.path(), base, shared, UnsafeFixesChoice::Forbid, true);
    auto loaded = cache.get_or_load(".");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(active_codes(**loaded), std::vector<std::string>{"MK101"});
    EXPECT_TRUE((*loaded)->global.exclude.empty());
    EXPECT_FALSE((*loaded)->global.unsafe_fixes);
    // Forbid wins in the result, yet the cache still records that the file asked for unsafe fixes.
    EXPECT_TRUE(cache.any_configured_unsafe_fixes());
}

TEST(ConfigCache, WithoutDiscoveryEveryDirectoryGetsTheBase) {
    ScratchDir dir;
    dir.write("oxle.toml", "not toml at all [");
    CurrentDirGuard in(dir.path());
    config::Settings base = config::builtin_settings();
    SharedArgs shared;
    // With discovery off, the broken file is not parsed and every directory gets the base object
    // itself.
    ConfigCache cache(dir.path(), base, shared, UnsafeFixesChoice::Configured, false);
    auto loaded = cache.get_or_load(".");
    ASSERT_TRUE(loaded);  // the broken file is never read
    EXPECT_EQ(*loaded, &base);
    EXPECT_EQ(&cache.config_for_path("a/b/Makefile"), &base);
}

TEST(ConfigCache, LoadingErrorsLeaveNoEntry) {
    ScratchDir dir;
    dir.write(".git/HEAD", "");
    // A string where a boolean is expected makes loading fail.
    dir.write("bad/oxle.toml", "[global]\nunsafe-fixes = \"yes\"\n");
    CurrentDirGuard in(dir.path());
    config::Settings base = config::builtin_settings();
    SharedArgs shared;
    ConfigCache cache(dir.path(), base, shared, UnsafeFixesChoice::Configured, true);
    EXPECT_FALSE(cache.get_or_load("bad"));
    EXPECT_FALSE(cache.get_or_load("bad"));  // tried again, fails again: nothing was stored
}

}  // namespace
}  // namespace oxle::runner
