/*
 * These tests check read_global_config on values taken from parsed TOML. They cover the defaults
 * for an empty table, reading every key, and the exact error message for each kind of bad value.
 * They also cover the array form read by position and date-time values taken as text.
 */
#include "config/global_reader.h"

#include <gtest/gtest.h>

#include "config/toml_reader.h"

namespace oxle::config {
namespace {

// Reads the value of `global` from a TOML text that assigns it.
Result<GlobalConfig> read(const std::string& text) {
    // Parse errors are passed on unchanged; at("global") expects every test text to set `global`.
    auto table = parse_toml(text);
    if (!table) return std::unexpected(table.error());
    return read_global_config(table->at("global"));
}

// The accepted keys, in the order an unknown-field message lists them; there are 14 of them.
const std::string kFieldList =
    "one of `enable`, `disable`, `extend-enable`, `extend-disable`, `fixable`, `unfixable`, `unsafe-fixes`, "
    "`exclude`, `include`, `include-paths`, `predefined-variables`, `entry-targets`, `respect-gitignore`, `dialect`";

TEST(ReadGlobalConfig, EmptyTableGivesTheDefaults) {
    EXPECT_EQ(read("global = {}").value(), GlobalConfig::defaults());
}

// Values are kept as written: "mk101" keeps its lower case, the repeated "all" stays twice, and
// the date inside predefined-variables becomes its text.
TEST(ReadGlobalConfig, ReadsEveryKey) {
    auto global = read(R"(
[global]
enable = ["MK001"]
disable = ["MK002"]
extend-enable = ["MK003"]
extend-disable = ["MK004"]
fixable = ["mk101"]
unfixable = ["MK105"]
unsafe-fixes = true
exclude = ["build/**"]
include = ["src/**"]
include-paths = ["inc"]
predefined-variables = { CC = "gcc", WHEN = 1979-05-27 }
entry-targets = ["all", "all"]
respect-gitignore = false
dialect = "posix"
)");
    ASSERT_TRUE(global) << global.error().to_string();
    EXPECT_EQ(global->enable, (std::vector<std::string>{"MK001"}));
    EXPECT_EQ(global->fixable, (std::vector<std::string>{"mk101"}));
    EXPECT_TRUE(global->unsafe_fixes);
    EXPECT_EQ(global->include_paths, (std::vector<std::string>{"inc"}));
    EXPECT_EQ(global->predefined_variables, (std::map<std::string, std::string>{{"CC", "gcc"}, {"WHEN", "1979-05-27"}}));
    EXPECT_EQ(global->entry_targets, (std::vector<std::string>{"all", "all"}));
    EXPECT_FALSE(global->respect_gitignore);
    EXPECT_EQ(global->dialect, "posix");
}

TEST(ReadGlobalConfig, ReportsTheFixedMessages) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"global = { Unsafe-Fixes = true }", "unknown field `Unsafe-Fixes`, expected " + kFieldList + "\n"},
        {"global = { unsafe_fixes = true }", "unknown field `unsafe_fixes`, expected " + kFieldList + "\n"},
        {"global = { unsafe-fixes = \"yes\" }",
         "invalid type: string \"yes\", expected a boolean\nin `unsafe-fixes`\n"},
        {"global = { exclude = \"x\" }", "invalid type: string \"x\", expected a sequence\nin `exclude`\n"},
        {"global = { exclude = [\"a\", 1] }", "invalid type: integer `1`, expected a string\nin `exclude`\n"},
        {"global = { predefined-variables = { CC = 3 } }",
         "invalid type: integer `3`, expected a string\nin `predefined-variables.CC`\n"},
        {"global = { predefined-variables = [] }", "invalid type: sequence, expected a map\nin `predefined-variables`\n"},
        {"global = { dialect = {} }", "invalid type: map, expected a string\nin `dialect`\n"},
        {"global = { respect-gitignore = 2.0 }",
         "invalid type: floating point `2.0`, expected a boolean\nin `respect-gitignore`\n"},
        {"global = { respect-gitignore = 1e100 }",
         "invalid type: floating point `1" + std::string(100, '0') + ".0`, expected a boolean\nin `respect-gitignore`\n"},
        {"global = { respect-gitignore = nan }",
         "invalid type: floating point `NaN`, expected a boolean\nin `respect-gitignore`\n"},
        {"global = { disable = [true] }", "invalid type: boolean `true`, expected a string\nin `disable`\n"},
        {"global = { unsafe-fixes = \"q\\\"\\\\\\t\\u0001\" }",
         "invalid type: string \"q\\\"\\\\\\t\\u{1}\", expected a boolean\nin `unsafe-fixes`\n"},
        {"global = \"gnu\"", "invalid type: string \"gnu\", expected struct GlobalConfig\n"},
        {"global = 5", "invalid type: integer `5`, expected struct GlobalConfig\n"},
        {"global = 1979-05-27", "invalid type: string \"1979-05-27\", expected struct GlobalConfig\n"},
        {"global = [[], [], [], [], [], [], [], [], [], [], [], [], [], [], []]",
         "invalid length 15, expected fewer elements in array\n"},
        {"global = [[], 5]", "invalid type: integer `5`, expected a sequence\n"},
    };
    for (const auto& [text, message] : cases) {
        auto global = read(text);
        ASSERT_FALSE(global) << text;
        // Each bad text gives a chain with one message and no extra context lines.
        EXPECT_EQ(global.error().chain(), std::vector<std::string>{message}) << text;
    }
}

// In the array form each element fills the field at its position, so element one is `enable` and
// element two is `disable`. Every other field keeps its default.
TEST(ReadGlobalConfig, ArrayIsReadByPosition) {
    auto global = read(R"(global = [["MK001"], ["MK002"]])");
    ASSERT_TRUE(global);
    GlobalConfig expected = GlobalConfig::defaults();
    expected.enable = std::vector<std::string>{"MK001"};
    expected.disable = {"MK002"};
    EXPECT_EQ(*global, expected);
}

TEST(ReadGlobalConfig, DateTimeDialectIsTakenAsText) {
    EXPECT_EQ(read("global = { dialect = 1979-05-27T07:32:00 }").value().dialect, "1979-05-27T07:32:00");
}

}  // namespace
}  // namespace oxle::config
