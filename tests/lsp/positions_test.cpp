/*
 * Tests conversions between LSP positions, made of a line and a UTF-16 code unit, and byte
 * offsets. position_to_offset validates and clamps positions, while lsp_position and lsp_range go
 * from offsets back to positions. diagnostic_range maps a lint diagnostic's 1-based line and
 * column span to a range, and code_action_range reads an optional range from request params as
 * byte offsets.
 */
#include "lsp/positions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oxle::lsp {
namespace {

// Signed values let cases pass negative lines.
json position(std::int64_t line, std::int64_t character) { return json{{"line", line}, {"character", character}}; }

std::string offset_or_error(std::string_view text, const json& at) {
    auto offset = position_to_offset(text, at);
    return offset ? std::to_string(*offset) : offset.error().outermost();
}

// a, U+1F600 (4 bytes, 2 code units), b; then a line ending in CR LF; a final empty line.
const std::string kAstral = "a\xF0\x9F\x98\x80" "b";

TEST(Positions, ProtocolPositionToByteOffset) {
    struct Case {
        std::string text;
        json at;
        std::string expected;
    };
    // In kAstral, character 3 lies after "a" (one unit) and the astral character (two units),
    // which is byte 5. A character past the line end clamps to the end before any carriage return,
    // as in "ab\r\r\n", where it clamps to 2. A line must be a non-negative integer, or it is
    // "Missing line"; a bad or absent character gives "Missing character".
    const std::vector<Case> cases = {
        {kAstral, position(0, 0), "0"},
        {kAstral, position(0, 1), "1"},
        {kAstral, position(0, 3), "5"},
        {kAstral, position(0, 2), "Position splits a UTF-16 surrogate pair"},
        {kAstral, position(0, 9), "6"},  // past the line end: clamped
        {"ab\r\n", position(0, 5), "2"},  // the carriage return is not part of the line
        {"ab\r\r\n", position(0, 3), "2"},
        {"ab\r\n", position(1, 0), "4"},  // the line after the final line feed exists
        {"ab\r\n", position(2, 0), "Line outside buffer"},
        {"", position(0, 7), "0"},
        {"", position(1, 0), "Line outside buffer"},
        {"\xEF\xBB\xBFx", position(0, 1), "3"},  // a byte-order mark is one code unit
        {"\xEF\xBB\xBFx", position(0, 2), "4"},
        {"x\n\xC3\xA9z", position(1, 1), "4"},
        {"x", position(-1, 0), "Missing line"},
        {"x", json{{"line", 1.5}, {"character", 0}}, "Missing line"},
        {"x", json::array({0, 0}), "Missing line"},
        {"x", json{{"line", 0}}, "Missing character"},
        {"x", json{{"line", 0}, {"character", -1}}, "Missing character"},
        {"x", json{{"line", 0}, {"character", "0"}}, "Missing character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " " + c.at.dump());
        EXPECT_EQ(offset_or_error(c.text, c.at), c.expected);
    }
}

TEST(Positions, ByteOffsetToProtocolPosition) {
    EXPECT_EQ(lsp_position(kAstral, 5), position(0, 3));
    EXPECT_EQ(lsp_position(kAstral, 6), position(0, 4));
    EXPECT_EQ(lsp_position("ab\r\ncd", 3), position(0, 3));
    EXPECT_EQ(lsp_position("ab\r\ncd", 6), position(1, 2));
    EXPECT_EQ(lsp_position("\xEF\xBB\xBF" "a", 3), position(0, 1));
    EXPECT_EQ(lsp_range("a\nb", 0, 3), (json{{"start", position(0, 0)}, {"end", position(1, 1)}}));
}

TEST(Positions, FindingSpans) {
    struct Case {
        std::string text;
        std::uint64_t line, column;
        std::optional<std::uint64_t> end_line, end_column;
        json start, end;
    };
    // Diagnostic columns count characters from 1. In "a", then the astral character, then "b",
    // column 3 is "b", which is UTF-16 character 3. A byte-order mark is skipped, so column 1
    // becomes character 1. A line past the file maps to its start, after any mark. An end line
    // before the start is read as the start's line, and a reversed column pair then collapses to
    // the start of the text.
    const std::vector<Case> cases = {
        {"all:\n\techo\n", 2, 2, 2, 6, position(1, 1), position(1, 5)},
        {"\xEF\xBB\xBF" "all:\n", 1, 1, std::nullopt, std::nullopt, position(0, 1), position(0, 1)},
        {"a\xF0\x9F\x98\x80" "b\n", 1, 3, 1, 4, position(0, 3), position(0, 4)},
        {"ab\r\n", 1, 1, 1, 99, position(0, 0), position(0, 2)},  // an end past the line stops before CR
        {"all:\n", 9, 1, std::nullopt, std::nullopt, position(0, 0), position(0, 0)},  // past the end of the file
        {"\xEF\xBB\xBF" "all:\n", 9, 1, std::nullopt, std::nullopt, position(0, 1), position(0, 1)},
        {"abcdef\n", 1, 2, 0, 5, position(0, 1), position(0, 4)},  // an end line before the line: its own line
        {"abcdef\n", 1, 5, 0, 2, position(0, 0), position(0, 0)},  // then reversed: the start of the text
        {"abc\n", 0, 0, std::nullopt, std::nullopt, position(0, 0), position(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.line) + ":" + std::to_string(c.column));
        lint::Diagnostic diagnostic;
        diagnostic.line = c.line;
        diagnostic.column = c.column;
        diagnostic.end_line = c.end_line;
        diagnostic.end_column = c.end_column;
        EXPECT_EQ(diagnostic_range(c.text, diagnostic), (json{{"start", c.start}, {"end", c.end}}));
    }
}

TEST(Positions, CodeActionRanges) {
    // Params that are absent, an empty object or null mean no range rather than an error.
    EXPECT_EQ(code_action_range("a\nb\n", json::object()).value(), std::nullopt);
    EXPECT_EQ(code_action_range("a\nb\n", nullptr).value(), std::nullopt);
    auto range = code_action_range("a\nb\n", json{{"range", {{"start", position(0, 1)}, {"end", position(1, 1)}}}});
    // 0:1 is byte 1, and 1:1 is byte 3 in "a\nb\n".
    EXPECT_EQ(range.value(), (OffsetRange{1, 3}));
    auto reversed = code_action_range("a\nb\nc", json{{"range", {{"start", position(2, 0)}, {"end", position(1, 0)}}}});
    EXPECT_EQ(reversed.error().outermost(), "Reversed code action range");
    EXPECT_EQ(code_action_range("a", json{{"range", nullptr}}).error().outermost(), "Missing line");
    // A range without an end fails on the missing end position.
    EXPECT_EQ(code_action_range("a", json{{"range", {{"start", position(0, 0)}}}}).error().outermost(), "Missing line");
}

}  // namespace
}  // namespace oxle::lsp
