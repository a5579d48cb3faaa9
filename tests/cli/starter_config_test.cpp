/*
 * These tests build the starter configuration text and check how it is merged into an existing
 * pyproject.toml. For pyproject.toml the template's tables get a "tool.oxle." prefix, and for
 * other file names they get none. The tables are then either appended after a separator or placed
 * as an entry inside an existing inline `tool` table. Every successful result is parsed again to
 * check that the settings lie under tool.oxle. Refusals are checked by the start of their error
 * message.
 */
#include "cli/starter_config.h"

#include <gtest/gtest.h>

#include "config/settings.h"
#include "config/toml_reader.h"

namespace oxle::cli {
namespace {

// The template with the pyproject prefix; kTablesCrlf is the same text with CR LF line ends.
constexpr std::string_view kTables =
    "[tool.oxle.global]\nrespect-gitignore = true\n\n[tool.oxle.MK101]\nline-length = 120\n";
constexpr std::string_view kTablesCrlf =
    "[tool.oxle.global]\r\nrespect-gitignore = true\r\n\r\n[tool.oxle.MK101]\r\nline-length = 120\r\n";
// The inline form is written with a space on each side, because it goes between the existing
// braces.
constexpr std::string_view kInline =
    " oxle = { global = { respect-gitignore = true }, MK101 = { line-length = 120 } } ";

// Turns the string_view constants into std::string so they can be joined with + in the case table.
std::string str(std::string_view text) { return std::string(text); }

// The starter configuration is where the loader finds it.
void expect_starter_under_tool_oxle(const std::string& text) {
    // ASSERT stops only this helper, and the calling test goes on to its next case.
    auto document = config::parse_toml(text);
    ASSERT_TRUE(document) << document.error().to_string();
    const config::Table& oxle = document->at("tool").as_table().at("oxle").as_table();
    EXPECT_EQ(oxle.at("global").as_table().at("respect-gitignore"), config::Value(true));
    EXPECT_EQ(oxle.at("MK101").as_table().at("line-length"), config::Value(120));
}

// The prefix is chosen only by the file name being exactly "pyproject.toml", in any folder; the
// match is case-sensitive, and a longer name gets no prefix.
TEST(StarterConfig, TemplateAndPrefix) {
    EXPECT_EQ(starter_config_text(""), "[global]\nrespect-gitignore = true\n\n[MK101]\nline-length = 120\n");
    EXPECT_EQ(starter_config_text("tool.oxle."), kTables);
    EXPECT_EQ(starter_table_prefix("pyproject.toml"), "tool.oxle.");
    EXPECT_EQ(starter_table_prefix("sub/pyproject.toml"), "tool.oxle.");
    EXPECT_EQ(starter_table_prefix(".oxle.toml"), "");
    EXPECT_EQ(starter_table_prefix("Pyproject.toml"), "");
    EXPECT_EQ(starter_table_prefix("pyproject.toml.bak"), "");
}

// Every original byte stays; only the tables (after a separator) or the inline entry are added.
TEST(AddStarterToPyproject, KeepsEveryByteOfEachShape) {
    struct Case {
        std::string name;
        std::string existing;
        std::string expected;
    };
    const std::string project = "[project]\nname = \"x\"";
    // The separator adds only what is missing before one blank line. No final newline gives
    // "\n\n", one newline gives "\n", and an existing blank line gives nothing. A single CR LF
    // anywhere makes the added text use CR LF. With an inline `tool`, a comma follows existing
    // keys, and a '}' inside a string is not taken as the closing brace.
    const Case cases[] = {
        {"empty", "", str(kTables)},
        {"no final newline", project, project + "\n\n" + str(kTables)},
        {"one final newline", project + "\n", project + "\n\n" + str(kTables)},
        {"blank line at the end", project + "\n\n", project + "\n\n" + str(kTables)},
        {"trailing comment", project + "\n# end", project + "\n# end\n\n" + str(kTables)},
        {"crlf", "[project]\r\nname = \"x\"\r\n", "[project]\r\nname = \"x\"\r\n\r\n" + str(kTablesCrlf)},
        {"crlf without final newline", "a = 1\r\nb = 2", "a = 1\r\nb = 2\r\n\r\n" + str(kTablesCrlf)},
        {"crlf blank line at the end", "a = 1\r\n\r\n", "a = 1\r\n\r\n" + str(kTablesCrlf)},
        {"crlf anywhere decides", "a = 1\r\nb = 2\n", "a = 1\r\nb = 2\n\r\n" + str(kTablesCrlf)},
        {"other tool table", "[tool.black]\nline-length = 88\n", "[tool.black]\nline-length = 88\n\n" + str(kTables)},
        {"tool header", "[tool]\nx = 1\n", "[tool]\nx = 1\n\n" + str(kTables)},
        {"dotted tool keys", "tool.black.x = 1\n", "tool.black.x = 1\n\n" + str(kTables)},
        {"byte-order mark", "\xEF\xBB\xBF" "a = 1\n", "\xEF\xBB\xBF" "a = 1\n\n" + str(kTables)},
        {"empty inline tool", "tool = {}\n", "tool = {" + str(kInline) + "}\n"},
        {"inline tool with keys", "tool = { black = { line-length = 88 } }\n[project]\nname = \"x\"\n",
         "tool = { black = { line-length = 88 } ," + str(kInline) + "}\n[project]\nname = \"x\"\n"},
        {"inline tool, crlf, no final newline", "a = 1\r\ntool = {a=1}", "a = 1\r\ntool = {a=1," + str(kInline) + "}"},
        {"inline tool after a mark and wide characters", "\xEF\xBB\xBFtool = { n = \"\u00e9\U0001F600}\" }\n",
         "\xEF\xBB\xBFtool = { n = \"\u00e9\U0001F600}\" ," + str(kInline) + "}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = add_starter_to_pyproject(c.existing);
        ASSERT_TRUE(result) << result.error().to_string();
        EXPECT_EQ(*result, c.expected);
        expect_starter_under_tool_oxle(*result);
    }
}

TEST(AddStarterToPyproject, RefusesWhatItCannotConfigure) {
    struct Case {
        std::string existing;
        std::string error_start;
    };
    const Case cases[] = {
        {"tool = \"x\"\n", "tool must be a TOML table"},
        {"tool = [1, 2]\n", "tool must be a TOML table"},
        // Appended tables would land in the last element of the array, where nothing reads them.
        {"[[tool]]\nx = 1\n", "tool must be a TOML table"},
        {"[tool.oxle.global]\nrespect-gitignore = false\n", "[tool.oxle] already exists in pyproject.toml"},
        {"[tool.oxle]\n", "[tool.oxle] already exists in pyproject.toml"},
        {"tool = { oxle = 1 }\n", "[tool.oxle] already exists in pyproject.toml"},
        {"name = \n", "Invalid TOML in pyproject.toml: TOML syntax error at line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing);
        auto result = add_starter_to_pyproject(c.existing);
        ASSERT_FALSE(result) << *result;
        // rfind(prefix, 0) can only match at position 0, so this checks that the message starts
        // with the prefix.
        EXPECT_EQ(result.error().to_string().rfind(c.error_start, 0), 0u) << result.error().to_string();
    }
}

}  // namespace
}  // namespace oxle::cli
