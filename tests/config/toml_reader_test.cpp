/*
 * Checks parse_toml, which turns TOML text into a Table of Values whose keys iterate in byte
 * order, or into an error with a single message. It also checks two lexical helpers:
 * find_excess_nesting, which scans text for nesting past a limit without parsing, and
 * find_top_level_value, which finds the byte span of a top-level key's value. The 64-level nesting
 * limit is held before parsing and again during conversion, for nesting the lexical scan cannot
 * count.
 */
#include "config/toml_reader.h"

#include <gtest/gtest.h>

#include "config/toml_nesting.h"

namespace oxle::config {
namespace {

// Joins the given number of copies with the separator between them: repeated("a", 3, ".") is
// "a.a.a", and zero copies give an empty string.
std::string repeated(std::string_view piece, std::size_t times, std::string_view separator = "") {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        if (i > 0) out += separator;
        out += piece;
    }
    return out;
}

TEST(ParseToml, ConvertsEveryKindOfValue) {
    auto table = parse_toml(
        "s = \"text\"\ni = -9223372036854775808\nf = 1.5\nb = true\nd = 1979-05-27\n"
        "t = 1979-05-27T07:32:00Z\narr = [1, \"two\"]\n[sub]\nz = 1\na = 2\n");
    ASSERT_TRUE(table) << table.error().to_string();
    EXPECT_EQ(table->at("s"), Value("text"));
    // Written as -9223372036854775807 - 1 because 9223372036854775808 does not fit in int64 before
    // the minus is applied.
    EXPECT_EQ(table->at("i"), Value(std::int64_t{-9223372036854775807 - 1}));
    EXPECT_EQ(table->at("f"), Value(1.5));
    EXPECT_EQ(table->at("b"), Value(true));
    // Dates and times are kept as their text inside DateTime.
    EXPECT_EQ(table->at("d"), Value(DateTime{"1979-05-27"}));
    EXPECT_EQ(table->at("t"), Value(DateTime{"1979-05-27T07:32:00Z"}));
    EXPECT_EQ(table->at("arr"), Value(Array{Value(1), Value("two")}));
    // Keys iterate in byte order, not document order.
    const Table& sub = table->at("sub").as_table();
    EXPECT_EQ(sub.begin()->first, "a");
}

TEST(ParseToml, TableKeysAreInByteOrder) {
    auto table = parse_toml("mk101 = 1\nMK101 = 2\nb = 3\n");
    ASSERT_TRUE(table);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *table) keys.push_back(key);
    // Upper-case letters sort before lower-case ones in byte order, so MK101 comes before b and b
    // before mk101.
    EXPECT_EQ(keys, (std::vector<std::string>{"MK101", "b", "mk101"}));
}

TEST(ParseToml, SyntaxErrorsNameThePositionAndTheProblem) {
    // A duplicate key or a duplicate table header is reported at its second occurrence. For the
    // duplicate key only the line is pinned, not the column.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a = ", "TOML syntax error at line 1, column 5: "},
        {"a = 1\na = 2\n", "TOML syntax error at line 2, column "},
        {"[x]\n[x]\n", "TOML syntax error at line 2, column 1: "},
    };
    for (const auto& [text, start] : cases) {
        auto table = parse_toml(text);
        ASSERT_FALSE(table) << text;
        EXPECT_EQ(table.error().chain().size(), 1u);
        EXPECT_TRUE(table.error().to_string().starts_with(start)) << table.error().to_string();
    }
    // The message carries the problem, never the offending line itself.
    auto error = parse_toml("key = \"a long and unterminated string value").error().to_string();
    EXPECT_EQ(error.find("a long and unterminated"), std::string::npos) << error;
}

TEST(TomlNesting, AcceptsOrdinaryConfigurationDepths) {
    // Five header segments plus two array levels stay well under 64.
    EXPECT_EQ(find_excess_nesting("[tool.oxle.rules.MK101.options]\nmax = [[1], [2]]\n", 64), std::nullopt);
    // At a limit of 4 the inline tables and array reach exactly 4 levels; the header inside the
    // comment and the brackets inside the string are not counted.
    EXPECT_EQ(find_excess_nesting("a = { b = { c = [1, {d = 2}] } }\n# [x.y.z]\ns = \"a.b.c[[{\"\n", 4),
              std::nullopt);
    // The header inside the multi-line literal string is text, so it does not count against a
    // limit of 2.
    EXPECT_EQ(find_excess_nesting("s = '''\n[a.b.c.d.e]\n'''\n", 2), std::nullopt);
    // The dots in floats are not dotted keys: only g's single array level counts.
    EXPECT_EQ(find_excess_nesting("f = 1.5\ng = [1.5, 2.5, 3.5]\n", 1), std::nullopt);
}

TEST(TomlNesting, CountsHeadersDottedKeysInlineTablesAndArrays) {
    struct Case {
        std::string text;
        std::size_t deepest;  // accepted at this limit, refused one below
    };
    const std::vector<Case> cases = {
        {"[a.b.c]\n", 3},
        {"[[a.b]]\n", 3},
        {"a.b.c = 1\n", 2},
        {"[a]\nb.c = 1\n", 2},
        {"x = [[[1]]]\n", 3},
        {"x = {a = {b = 1}}\n", 2},
        {"x = [{a.b = [1]}]\n", 4},
        {"[\"a.b\".c]\n", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_excess_nesting(c.text, c.deepest), std::nullopt) << c.text;
        // Every deepest value here is at least 2, so subtracting one cannot wrap around.
        EXPECT_NE(find_excess_nesting(c.text, c.deepest - 1), std::nullopt) << c.text;
    }
}

// A hostile file of deeply dotted keys or headers must be refused before it is parsed: building
// and tearing down such nesting recursively would overflow the stack.
TEST(ParseToml, RefusesNestingDeeperThanTheLimit) {
    const std::vector<std::string> texts = {
        "[" + repeated("a", 1'000'000, ".") + "]\n",
        repeated("a", 1'000'000, ".") + " = 1\n",
        "x = {" + repeated("a", 1'000'000, ".") + " = 1}\n",
        "x = " + repeated("[", 65) + repeated("]", 65) + "\n",
    };
    for (const std::string& text : texts) {
        auto table = parse_toml(text);
        ASSERT_FALSE(table);
        EXPECT_TRUE(table.error().to_string().starts_with("TOML tables and arrays nested deeper than 64 levels at line 1"))
            << table.error().to_string();
    }
    // The boundary: 64 header segments are accepted and 65 refused.
    EXPECT_TRUE(parse_toml("[" + repeated("a", 64, ".") + "]\n"));
    EXPECT_FALSE(parse_toml("[" + repeated("a", 65, ".") + "]\n"));
}

// Headers through arrays of tables nest twice as deep as their segments show; the lexical pass
// cannot see that, so the conversion holds the limit.
TEST(ParseToml, RefusesDeepArraysOfTablesToo) {
    // Level i is a header of i segments, each an array of tables, so it nests 2i deep: 32 levels
    // give 64 and 33 give 66, while the lexical scan sees only 33 segments.
    auto arrays_of_tables = [](std::size_t levels) {
        std::string text;
        for (std::size_t i = 1; i <= levels; ++i) text += "[[" + repeated("a", i, ".") + "]]\n";
        return text;
    };
    EXPECT_TRUE(parse_toml(arrays_of_tables(32)));  // 64 levels: 32 arrays, each with its table
    auto table = parse_toml(arrays_of_tables(33));
    ASSERT_FALSE(table);
    EXPECT_EQ(table.error().to_string(), "TOML tables and arrays nested deeper than 64 levels at line 33, column 1");
}

// The span is given in bytes however the reader counts columns: characters, a byte-order mark
// left out, CRLF line ends.
TEST(FindTopLevelValue, SpansOfInlineTablesInBytes) {
    struct Case {
        std::string text;
        std::string span;
    };
    const Case cases[] = {
        {"tool = {}\n", "{}"},
        {"tool = { black = { line-length = 88 } }\nname = \"x\"\n", "{ black = { line-length = 88 } }"},
        {"\xEF\xBB\xBFtool = { a = 1 }\n", "{ a = 1 }"},
        {"x = \"\u00e9\u00e9\"\r\ntool = { x = \"\u00e9\U0001F600\" }\r\n", "{ x = \"\u00e9\U0001F600\" }"},
        {"tool = { x = [\n1,\n2] }\n", "{ x = [\n1,\n2] }"},
        {"tool = { x = \"}\" }", "{ x = \"}\" }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto found = find_top_level_value(c.text, "tool");
        ASSERT_TRUE(found) << found.error().to_string();
        ASSERT_TRUE(found->has_value());
        EXPECT_TRUE((*found)->is_table);
        // begin and end are byte offsets into the original text, end excluded.
        EXPECT_EQ(c.text.substr((*found)->begin, (*found)->end - (*found)->begin), c.span);
    }
}

TEST(FindTopLevelValue, OtherShapesAbsenceAndErrors) {
    auto header = find_top_level_value("[tool.black]\nx = 1\n", "tool");
    ASSERT_TRUE(header && header->has_value());
    EXPECT_TRUE((*header)->is_table);
    // A [tool.black] header also counts as a table value, but the span does not start at a brace.
    EXPECT_NE(std::string("[tool.black]\nx = 1\n").at((*header)->begin), '{');

    auto text = find_top_level_value("tool = \"x\"\n", "tool");
    ASSERT_TRUE(text && text->has_value());
    EXPECT_FALSE((*text)->is_table);

    // Under [project], tool is a key of project, not a top-level key, so the result is a success
    // holding nothing.
    auto absent = find_top_level_value("[project]\ntool = 1\n", "tool");
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->has_value());

    // An unterminated inline table is an error, kept apart from absence.
    EXPECT_FALSE(find_top_level_value("tool = {", "tool"));
}

}  // namespace
}  // namespace oxle::config
