#include "rules/shell_words.h"

#include <ostream>

#include <gtest/gtest.h>

namespace oxle::rules {

void PrintTo(const ShellToken& token, std::ostream* out) {
    if (const auto* word = std::get_if<ShellWord>(&token)) {
        *out << "word \"" << word->text << "\" " << word->start << "-" << word->end << (word->quoted ? " quoted" : "");
    } else {
        *out << "separator";
    }
}

namespace {

ShellToken word(std::string text, std::size_t start, std::size_t end, bool quoted = false) {
    return ShellWord{std::move(text), start, end, quoted};
}
const ShellToken sep = ShellSeparator{};

TEST(TokenizeShellWords, WordsSeparatorsQuotesEscapesAndComments) {
    struct Case {
        std::string command;
        std::vector<ShellToken> tokens;
    };
    const std::vector<Case> cases = {
        {"a  b", {word("a", 0, 1), word("b", 3, 4)}},
        {"cd x && make", {word("cd", 0, 2), word("x", 3, 4), sep, word("make", 8, 12)}},
        {"a;\nb", {word("a", 0, 1), sep, sep, word("b", 3, 4)}},
        {"a || b ;; c", {word("a", 0, 1), sep, word("b", 5, 6), sep, word("c", 10, 11)}},
        {"a|b&c", {word("a", 0, 1), sep, word("b", 2, 3), sep, word("c", 4, 5)}},
        // A line feed always ends a command; ';', '&' and '|' never repeat a separator.
        {";a", {sep, word("a", 1, 2)}},
        {"a\n;b", {word("a", 0, 1), sep, word("b", 3, 4)}},
        {"a\n\nb", {word("a", 0, 1), sep, sep, word("b", 3, 4)}},
        {"echo 'a # b' # c", {word("echo", 0, 4), word("a # b", 5, 12, true)}},
        {"x#y", {word("x#y", 0, 3)}},
        {"a #c\nb", {word("a", 0, 1), sep, word("b", 5, 6)}},
        {"#only", {}},
        // Quotes join pieces into one word; the start is the opening quote.
        {"pre\"mid dle\"post", {word("premid dlepost", 0, 16, true)}},
        {"\"a;b|c\" d", {word("a;b|c", 0, 7, true), word("d", 8, 9)}},
        {"'a\\b'", {word("a\\b", 0, 5, true)}},
        {"\"a\\\"b\"", {word("a\"b", 0, 6, true)}},
        // An escape keeps the next character, blank or separator, in the word.
        {"a\\ b", {word("a b", 0, 4)}},
        {"\\;x", {word(";x", 0, 3)}},
        {"\\#x", {word("#x", 0, 3)}},
        // A line continuation vanishes inside a word and before one.
        {"ma\\\nke", {word("make", 0, 6)}},
        {"\\\nmake", {word("make", 2, 6)}},
        {"make\\", {word("make\\", 0, 5)}},
        // Unterminated quotes keep what they collected.
        {"echo 'abc", {word("echo", 0, 4), word("abc", 5, 9, true)}},
        // $, parentheses and backquotes are ordinary word characters.
        {"$(MAKE) -C (cd `x`)", {word("$(MAKE)", 0, 7), word("-C", 8, 10), word("(cd", 11, 14), word("`x`)", 15, 19)}},
        // Any Unicode white space separates words; offsets count bytes.
        {"a\u00a0b\u3000c", {word("a", 0, 1), word("b", 3, 4), word("c", 7, 8)}},
        {"\u00e9t\u00e9 x", {word("\u00e9t\u00e9", 0, 5), word("x", 6, 7)}},
        {"", {}},
        {"  \t ", {}},
        {"'' ''", {}},
        // An empty quoted string leaves nothing behind: the next word starts at its own first
        // character, is not quoted (so it can be a keyword), and a '#' after the blank is a comment.
        {"'' if", {word("if", 3, 5)}},
        {"\"\" #c", {}},
        {"a '' b", {word("a", 0, 1), word("b", 5, 6)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(tokenize_shell_words(c.command), c.tokens);
    }
}

// The quick answer never says no to a command whose words hold the word once the shell has
// removed quotes and escapes.
TEST(MayHoldWord, NoOnlyWhenNoWordCanHoldIt) {
    struct Case {
        std::string_view command;
        std::string_view word;
        bool expected;
    };
    const Case cases[] = {
        {"make all", "make", true},
        {"m'a'k\"e\" all", "make", true},
        {"ma\\\nke all", "make", true},
        {"$(MAKE) -C sub", "make", false},
        {"echo 'done' && c\\d ..", "cd", true},
        {"echo \"a c d\"", "cd", false},
        {"ls; rm -rf out", "cd", false},
        // A failed match starts again at the next place of the first character.
        {"mm'a'ke", "make", true},
        {"a'a'a\\b", "aab", true},
        {"a'b'a\\c", "aab", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(may_hold_word(c.command, c.word), c.expected) << c.command;
        bool held = false;
        for (const ShellToken& token : tokenize_shell_words(c.command)) {
            const auto* word = std::get_if<ShellWord>(&token);
            held = held || (word != nullptr && word->text.find(c.word) != std::string::npos);
        }
        if (held) {
            EXPECT_TRUE(may_hold_word(c.command, c.word)) << c.command;
        }
    }
}

TEST(LineColumnAt, OffsetsInsideACommandBecomeMakefilePositions) {
    EXPECT_EQ(line_column_at(4, 2, "cd x && make", 0), (std::pair<std::size_t, std::size_t>{4, 2}));
    EXPECT_EQ(line_column_at(4, 2, "cd x && make", 8), (std::pair<std::size_t, std::size_t>{4, 10}));
    // Columns count characters, not bytes.
    EXPECT_EQ(line_column_at(1, 1, "\u00e9\u00e9 make", 5), (std::pair<std::size_t, std::size_t>{1, 4}));
    // After a line feed the column restarts at 1 on a later line.
    EXPECT_EQ(line_column_at(4, 9, "a \\\n\tb \\\n  make", 11), (std::pair<std::size_t, std::size_t>{6, 3}));
    EXPECT_EQ(line_column_at(4, 9, "a\n", 2), (std::pair<std::size_t, std::size_t>{5, 1}));
}

TEST(ForEachCommandWord, FirstWordsAfterSeparatorsAndKeywords) {
    struct Case {
        std::string command;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"a b; c d | e", {"a", "c", "e"}},
        {"if a; then b; else c; fi", {"if", "a", "then", "b", "else", "c", "fi"}},
        {"for x in y; do z; done", {"for", "do", "z", "done"}},
        // Only an unquoted keyword opens a command.
        {"'if' a", {"if"}},
        // Skipped words leave the next one at a command's start.
        {"X=1 Y=2 make all", {"make"}},
        {"X=1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::vector<std::string> got;
        for_each_command_word(
            tokenize_shell_words(c.command), [](const ShellWord& w) { return w.text.find('=') != std::string::npos; },
            [&](const ShellWord& w) { got.push_back(w.text); });
        EXPECT_EQ(got, c.words);
    }
}

}  // namespace
}  // namespace oxle::rules
