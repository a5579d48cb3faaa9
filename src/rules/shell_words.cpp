/*
 * Splits a shell command into words and separators, following backslash escapes, single and double
 * quotes, '#' comments, and the separators ';', '&', '|' and newline. Each word keeps its unquoted
 * text, its byte start and end in the command, and whether it held a quote. may_hold_word is a
 * cheap test of whether a word could appear once quotes, backslashes and newlines are dropped.
 * line_column_at turns a byte offset into a line and column.
 */
#include "rules/shell_words.h"

#include <algorithm>
#include <optional>

#include "base/utf8.h"
#include "base/white_space.h"

namespace oxle::rules {
namespace {

class ShellTokenizer {
public:
    explicit ShellTokenizer(std::string_view command) : command_(command) {}

    // Decodes one UTF-8 code point per step, so multi-byte characters are appended whole. A
    // backslash at the very end has nothing to escape and is kept as text before the last word is
    // emitted.
    std::vector<ShellToken> run() {
        for (std::size_t offset = 0; offset < command_.size();) {
            const utf8::Decoded decoded = utf8::decode_at(command_, offset);
            take(decoded.code_point, offset, command_.substr(offset, decoded.length));
            offset += decoded.length;
        }
        if (escape_pending_) text_ += '\\';
        emit_word(command_.size());
        return std::move(tokens_);
    }

private:
    // `c` stands at byte `offset`; `bytes` is its encoding.
    void take(char32_t c, std::size_t offset, std::string_view bytes) {
        // Everything up to the newline is dropped, and that newline still becomes a separator.
        if (in_comment_) {
            if (c == U'\n') {
                tokens_.emplace_back(ShellSeparator{});
                in_comment_ = false;
            }
            return;
        }
        // An escaped character is added without its backslash. An escaped newline is a line
        // continuation and adds nothing; for example, "\\\nfoo" gives the word "foo" starting at
        // 'f', because the start set at the backslash is cleared.
        if (escape_pending_) {
            escape_pending_ = false;
            if (c != U'\n') {
                text_ += bytes;
            } else if (text_.empty() && !quoted_) {
                start_.reset();  // a line continuation before the word began
            }
            return;
        }
        // Inside single quotes a backslash is literal; unquoted or in double quotes it escapes
        // whatever follows.
        if (c == U'\\') {
            if (quote_ == U'\'') {
                text_ += '\\';
                return;
            }
            escape_pending_ = true;
            begin_at(offset);
            return;
        }
        // Inside quotes, everything but the matching quote is literal, white space and separators
        // included; the quote characters themselves never enter the text.
        if (quote_ != 0) {
            if (c == quote_) {
                quote_ = 0;
            } else {
                text_ += bytes;
            }
            return;
        }
        take_unquoted(c, offset, bytes);
    }

    void take_unquoted(char32_t c, std::size_t offset, std::string_view bytes) {
        // Each newline adds its own separator, so blank lines can give separators in a row.
        if (is_white_space(c)) {
            emit_word(offset);
            if (c == U'\n') tokens_.emplace_back(ShellSeparator{});
            return;
        }
        switch (c) {
            case U'"':
            case U'\'':
                quote_ = c;
                quoted_ = true;
                begin_at(offset);
                return;
            case U'#':
                // '#' opens a comment only where no word has begun; inside a word, or after an
                // empty quoted string, it is literal.
                if (!start_) {
                    in_comment_ = true;
                    return;
                }
                break;
            case U';':
            case U'&':
            case U'|':
                // A run such as "&&" or "|" after a newline yields one separator, since none is
                // added right after another.
                emit_word(offset);
                if (tokens_.empty() || !std::holds_alternative<ShellSeparator>(tokens_.back())) {
                    tokens_.emplace_back(ShellSeparator{});
                }
                return;
            default:
                break;
        }
        begin_at(offset);
        text_ += bytes;
    }

    void begin_at(std::size_t offset) {
        if (!start_) start_ = offset;
    }

    // Ends the current word at `end`; only a word with text is kept. An empty quoted string
    // leaves nothing behind, not even its start.
    void emit_word(std::size_t end) {
        // A word made only of an empty quoted string has no text and is dropped, its start and
        // quoted flag included.
        if (!text_.empty()) tokens_.emplace_back(ShellWord{std::move(text_), start_.value_or(end), end, quoted_});
        text_.clear();
        start_.reset();
        quoted_ = false;
    }

    std::string_view command_;
    std::vector<ShellToken> tokens_;
    std::string text_;
    // Byte offset of the word's first character, which is its opening quote or backslash when it
    // begins with one.
    std::optional<std::size_t> start_;
    bool quoted_ = false;
    char32_t quote_ = 0;  // the open quote character, 0 for none
    bool escape_pending_ = false;
    bool in_comment_ = false;
};

}  // namespace

std::vector<ShellToken> tokenize_shell_words(std::string_view command) { return ShellTokenizer(command).run(); }

bool may_hold_word(std::string_view command, std::string_view word) {
    // A plain substring match answers true at once, which includes an empty word.
    if (command.find(word) != std::string_view::npos) return true;
    constexpr std::string_view kRemovable = "\\\"'\n";
    // Without a backslash, quote or newline the command has nothing to drop, so a failed substring
    // match is final.
    if (std::ranges::none_of(kRemovable, [&](char c) { return command.find(c) != std::string_view::npos; })) {
        return false;
    }
    const auto removable = [](char c) { return c == '\\' || c == '"' || c == '\'' || c == '\n'; };
    // Tried from each place of the word's first character (found with memchr), leaving the
    // removable characters out of the match.
    for (std::size_t start = command.find(word.front()); start != std::string_view::npos;
         start = command.find(word.front(), start + 1)) {
        // The first character matched at `start`; the rest must follow in order, skipping
        // removable characters. For example, "rm" matches r"m" as r, skipped '"', m.
        std::size_t matched = 1;
        for (std::size_t i = start + 1; i < command.size() && matched < word.size(); ++i) {
            if (removable(command[i])) continue;
            if (command[i] != word[matched]) break;
            ++matched;
        }
        if (matched == word.size()) return true;
    }
    return false;
}

// The command starts at (line, column). Without a newline before the offset, only the column
// advances. Otherwise lines advance by the newline count, and the column restarts at 1 after the
// last one. For example, "a\nbc" at offset 3, starting at (5, 10), gives (6, 2).
std::pair<std::size_t, std::size_t> line_column_at(std::size_t line, std::size_t column, std::string_view command,
                                                   std::size_t offset) {
    const std::string_view prefix = command.substr(0, offset);
    const std::size_t last_feed = prefix.rfind('\n');
    if (last_feed == std::string_view::npos) return {line, column + utf8::char_count(prefix)};
    const auto feeds = static_cast<std::size_t>(std::ranges::count(prefix, '\n'));
    return {line + feeds, 1 + utf8::char_count(prefix.substr(last_feed + 1))};
}

}  // namespace oxle::rules
