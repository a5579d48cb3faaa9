#pragma once
// The words of a recipe command as a shell would split them, far enough to find the word each
// shell command starts with: quotes, backslash escapes, comments and the separators ';', '&',
// '|' and line feed. Nothing runs; malformed shell text is split as well as it goes, never
// refused.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace oxle::rules {

struct ShellWord {
    std::string text;        // quotes and escaping backslashes removed
    std::size_t start = 0;   // byte offset of its first character (maybe a quote or a backslash)
    std::size_t end = 0;     // byte offset just past it
    bool quoted = false;     // some part was written inside quotes

    bool operator==(const ShellWord&) const = default;
};

// The end of one shell command: ';', '&' or '|' outside quotes (a run of them counts once), or
// an unquoted line feed.
struct ShellSeparator {
    bool operator==(const ShellSeparator&) const = default;
};

using ShellToken = std::variant<ShellWord, ShellSeparator>;

// The tokens of one recipe command (UTF-8) in text order. An empty quoted string is no word,
// and the start and quoting it began end with it at the next blank or separator.
std::vector<ShellToken> tokenize_shell_words(std::string_view command);

// Whether some word of the command could read `word` (not empty, and holding no quote,
// backslash or line feed): false only when none can, so a caller
// looking for one word may skip the tokenizer. A word's text is its bytes less the quotes and
// backslashes the shell removes, so `word` must appear in the command once those are left out.
bool may_hold_word(std::string_view command, std::string_view word);

// The Makefile line and column (1-based, characters) of byte `offset` of a recipe command whose
// first character stands at (`line`, `column`); the offset must lie on a character boundary.
std::pair<std::size_t, std::size_t> line_column_at(std::size_t line, std::size_t column, std::string_view command,
                                                   std::size_t offset);

// Calls `visit` with the command word of every shell command of the tokens, in order: the first
// word of a command that `skip` does not pass over (skipped words are prefixes such as an
// assignment), and after an unquoted command word "if", "then", "else" or "do" the word that
// follows it as well.
template <class Skip, class Visit>
void for_each_command_word(const std::vector<ShellToken>& tokens, Skip skip, Visit visit) {
    bool at_command_start = true;
    for (const ShellToken& token : tokens) {
        const ShellWord* word = std::get_if<ShellWord>(&token);
        if (word == nullptr) {
            at_command_start = true;
            continue;
        }
        if (!at_command_start || skip(*word)) continue;
        visit(*word);
        at_command_start = !word->quoted && (word->text == "if" || word->text == "then" || word->text == "else" ||
                                             word->text == "do");
    }
}

}  // namespace oxle::rules
