#include "rules/phony_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oxle::rules {
namespace {

TEST(LineEndingTest, TerminatorOfTheLineOrTheFilesUsualOne) {
    struct Case {
        std::string text;
        std::uint64_t line;
        std::string ending;
    };
    const std::vector<Case> cases = {
        {"a\nb\n", 1, "\n"},
        {"a\r\nb\r\n", 2, "\r\n"},
        {"a\nb\r\nc\n", 2, "\r\n"},      // each line keeps its own
        {"a\r\nb\n", 2, "\n"},
        {"a\r\nb", 2, "\r\n"},           // last line without terminator: the file uses CRLF
        {"a\nb", 2, "\n"},
        {"a\r\nb\n", 0, "\r\n"},         // line 0 counts as line 1
        {"a\r\nb\n", 7, "\r\n"},         // past the end: same fallback as a last line
        {"a\nb\n", 7, "\n"},
        {"", 1, "\n"},
        {"a\rb\n", 1, "\n"},             // a lone CR is no terminator
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line_ending(c.text, c.line), c.ending) << testing::PrintToString(c.text) << " line " << c.line;
    }
}

TEST(WrapPhonyDeclarationTest, WrapsAtTheWidth) {
    struct Case {
        std::vector<std::string> words;
        std::string comment;
        std::string ending;
        std::uint64_t width;
        std::string wrapped;
    };
    const std::vector<Case> cases = {
        // The first line keeps room for " \"; the last word only for the comment.
        {{"a", "b", "c"}, "", "\n", 12, ".PHONY: a \\\n        b c"},
        {{"a", "b", "c"}, "", "\n", 13, ".PHONY: a b c"},
        {{"a", "b", "c"}, "", "\r\n", 12, ".PHONY: a \\\r\n        b c"},
        {{"a", "b", "c"}, "", "\n", 1, ".PHONY: a \\\n        b \\\n        c"},
        // The comment, with its blanks, counts when the last word is placed.
        {{"a", "b"}, "  # note", "\n", 18, ".PHONY: a \\\n        b  # note"},
        {{"a", "b"}, "  # note", "\n", 19, ".PHONY: a b  # note"},
        // A word longer than the width still gets a line of its own.
        {{"x", "averyveryverylongword", "y"}, "", "\n", 12, ".PHONY: x \\\n        averyveryverylongword \\\n        y"},
        {{"averyveryverylongword"}, "", "\n", 12, ".PHONY: averyveryverylongword"},
        // Widths count characters, not bytes.
        {{"äöü", "b"}, "", "\n", 13, ".PHONY: äöü b"},
        {{}, "", "\n", 10, ".PHONY:"},
        {{}, " # c", "\n", 10, ".PHONY: # c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrap_phony_declaration(c.words, c.comment, c.ending, c.width), c.wrapped)
            << "width " << c.width << " comment " << testing::PrintToString(c.comment);
    }
}

}  // namespace
}  // namespace oxle::rules
