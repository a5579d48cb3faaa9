#include "config/toml_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "config/toml_reader.h"

namespace oxle::config {
namespace {

// Reads `text` back as the value of one key, through the TOML reader.
Value read_back(const std::string& text) {
    // A parse failure is reported through EXPECT, and an empty Value is returned so the caller's
    // own comparison still runs.
    auto table = parse_toml("v = " + text + "\n");
    EXPECT_TRUE(table) << text << ": " << table.error().to_string();
    return table ? table->at("v") : Value();
}

TEST(TomlQuotedString, EscapesWhatTomlRequiresAndWhatWouldHide) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {std::string("nul\0end", 7), R"("nul\u0000end")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {"\x01\x1b\x1f\x7f", R"("\u0001\u001B\u001F\u007F")"},
        {"\u0085", R"("\u0085")"},                                  // C1 control
        {"\u200b\u200e\u2028\u2029\u202e\u2066\ufeff", R"("\u200B\u200E\u2028\u2029\u202E\u2066\uFEFF")"},
        {"\U000E0001", R"("\U000E0001")"},                          // invisible beyond U+FFFF
        {"caf\u00e9 \u65e5\u672c \U0001F600", "\"caf\u00e9 \u65e5\u672c \U0001F600\""},  // printable stays
        {"'single' $(VAR)", R"x("'single' $(VAR)")x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(toml_quoted_string(c.text), c.quoted);
        EXPECT_EQ(read_back(c.quoted), Value(c.text));
    }
}

TEST(TomlQuotedString, EveryCharacterBelowU00A0ReadsBack) {
    std::string all;
    // Encodes every code point below U+00A0 as UTF-8: one byte below 0x80, and 0xC2 followed by
    // the code point's own byte from 0x80 to 0x9F.
    for (char32_t c = 0; c < 0xA0; ++c) {
        if (c < 0x80) {
            all.push_back(static_cast<char>(c));
        } else {
            all += "\xC2";
            all.push_back(static_cast<char>(c));
        }
    }
    EXPECT_EQ(read_back(toml_quoted_string(all)), Value(all));
}

TEST(TomlKey, BareOnlyWhenTomlAllowsIt) {
    // Bare keys may hold only ASCII letters, digits, underscore and hyphen. An empty, dotted,
    // spaced or non-ASCII key is quoted.
    EXPECT_EQ(toml_key("line-length"), "line-length");
    EXPECT_EQ(toml_key("A_b-9"), "A_b-9");
    EXPECT_EQ(toml_key(""), R"("")");
    EXPECT_EQ(toml_key("a.b"), R"("a.b")");
    EXPECT_EQ(toml_key("a b"), R"("a b")");
    EXPECT_EQ(toml_key("\u00e9"), "\"\u00e9\"");
}

TEST(TomlValueText, EveryKindInTomlFormAndBack) {
    // The nested table holds a key that needs quotes, an escaped quote and an empty subtable, and
    // is written in key order.
    Table nested{{"a", Value(1)}, {"b c", Value("x\"y")}, {"d", Value(Table{})}};
    struct Case {
        Value value;
        std::string text;
    };
    const Case cases[] = {
        {Value("upper-case"), R"("upper-case")"},
        {Value(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808"},
        {Value(120), "120"},
        {Value(1.0), "1.0"},
        {Value(-0.5), "-0.5"},
        {Value(1e20), "1e+20"},
        {Value(std::numeric_limits<double>::infinity()), "inf"},
        {Value(-std::numeric_limits<double>::infinity()), "-inf"},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value(DateTime{"1979-05-27T07:32:00Z"}), "1979-05-27T07:32:00Z"},
        {Value(DateTime{"07:32:00"}), "07:32:00"},
        {Value(Array{}), "[]"},
        {Value(Array{Value("all"), Value("clean"), Value("test")}), R"(["all", "clean", "test"])"},
        {Value(Array{Value(1), Value(Array{Value("\t")})}), R"([1, ["\t"]])"},
        {Value(Table{}), "{}"},
        {Value(nested), R"({ a = 1, "b c" = "x\"y", d = {} })"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(toml_value_text(c.value), c.text);
        EXPECT_EQ(read_back(c.text), c.value);
    }
    // NaN never equals itself, so it is checked with isnan after the round trip.
    Value nan = read_back(toml_value_text(Value(std::nan(""))));
    ASSERT_TRUE(nan.is_float());
    EXPECT_TRUE(std::isnan(nan.as_float()));
}

TEST(TomlValueDisplay, StringsBareEverythingElseInTomlForm) {
    // Display text is for messages: strings come out bare with nothing escaped, and everything
    // else in TOML form.
    EXPECT_EQ(toml_value_display(Value("upper-case")), "upper-case");
    EXPECT_EQ(toml_value_display(Value("a\"b")), "a\"b");
    EXPECT_EQ(toml_value_display(Value(120)), "120");
    EXPECT_EQ(toml_value_display(Value(true)), "true");
    EXPECT_EQ(toml_value_display(Value(Array{Value("all"), Value("clean")})), R"(["all", "clean"])");
}

TEST(DisplayForms, ArraysAndInlineTablesOfStrings) {
    EXPECT_EQ(display_toml_array({}), "[]");
    EXPECT_EQ(display_toml_array({"MK101", "a\\b"}), R"(["MK101", "a\\b"])");
    EXPECT_EQ(display_inline_table({}), "{}");
    // Unlike toml_value_text, keys here are always quoted and there are no spaces inside the
    // braces.
    EXPECT_EQ(display_inline_table({{"CC", "gcc"}}), R"({"CC" = "gcc"})");
    const std::map<std::string, std::string> odd{{"C\"C", "g\x01"}, {"CFLAGS", "-O2 -g"}, {"\u00e9", "\n"}};
    const std::string text = display_inline_table(odd);
    // The map iterates in byte order, so the key C"C comes before CFLAGS and the non-ASCII key
    // comes last.
    EXPECT_EQ(text, "{\"C\\\"C\" = \"g\\u0001\", \"CFLAGS\" = \"-O2 -g\", \"\u00e9\" = \"\\n\"}");
    Table expected;
    for (const auto& [key, value] : odd) expected.emplace(key, Value(value));
    EXPECT_EQ(read_back(text), Value(expected));
}

}  // namespace
}  // namespace oxle::config
