#include "rules/line_texts.h"

#include <gtest/gtest.h>

namespace oxle::rules {
namespace {

TEST(LineTexts, LinesEndAtLineFeedsWithTheirCarriageReturn) {
    const LineTexts lines("a\r\nb\rc\n\nlast\r");
    ASSERT_EQ(lines.count(), 4u);
    EXPECT_EQ(lines.line(1), "a");
    EXPECT_EQ(lines.line(2), "b\rc");
    EXPECT_EQ(lines.line(3), "");
    EXPECT_EQ(lines.line(4), "last\r");  // no line feed follows: the return is text
    EXPECT_EQ(LineTexts("x\n").count(), 2u);
    EXPECT_EQ(LineTexts("").line(1), "");
}

// Questions in any order get the same answers as counting from the line's start each time.
TEST(LineRestCursor, RestOfLineFromACharacterColumn) {
    const LineTexts lines("\u00e9t\u00e9 $(a)\nxy\n");
    LineRestCursor cursor(lines);
    struct Question {
        std::size_t line;
        std::size_t column;
        std::optional<std::string_view> rest;
    };
    const Question questions[] = {
        {1, 1, "\u00e9t\u00e9 $(a)"}, {1, 3, "\u00e9 $(a)"}, {1, 5, "$(a)"}, {1, 9, ""}, {1, 40, ""},
        {1, 2, "t\u00e9 $(a)"},  // backwards on the same line
        {2, 2, "y"},           {1, 5, "$(a)"},  // back to an earlier line
        {3, 1, ""},            {4, 1, std::nullopt}, {0, 1, std::nullopt}, {2, 0, std::nullopt},
    };
    for (const Question& q : questions) {
        SCOPED_TRACE(::testing::Message() << q.line << ":" << q.column);
        EXPECT_EQ(cursor.rest(q.line, q.column), q.rest);
    }
}

}  // namespace
}  // namespace oxle::rules
