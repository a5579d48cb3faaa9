/*
 * Bounds TOML nesting with one forward scan that tracks depth without parsing. A header sets a
 * base depth, dotted key segments before "=" add levels, and each "[" or "{" in a value pushes an
 * entry one level below the current base, which the matching bracket pops. Comments and strings
 * are skipped whole, so brackets, dots and quotes inside them count for nothing. check records
 * only the first position past the limit, and run stops there; line feeds are counted everywhere,
 * inside multi-line strings included, so the reported line and column match the text.
 */
#include "config/toml_nesting.h"

#include <vector>

#include "base/utf8.h"

namespace oxle::config {
namespace {

class NestingScanner {
public:
    NestingScanner(std::string_view text, std::size_t limit) : text_(text), limit_(limit) {}

    std::optional<NestingPosition> run() {
        while (pos_ < text_.size() && !excess_) step(text_[pos_]);
        return excess_;
    }

private:
    struct Open {
        char kind;          // '[' for an array, '{' for an inline table
        std::size_t depth;  // levels below the root
    };

    // Comments, strings and line feeds consume their own bytes, so pos_ is advanced only after
    // they are dispatched; blanks change no key or value state.
    void step(char c) {
        if (c == '#') return skip_comment();
        if (c == '"' || c == '\'') return skip_string(c);
        if (c == '\n') return end_line();
        ++pos_;
        if (c == ' ' || c == '\t' || c == '\r') return;
        if (in_key_) return key_byte(c);
        value_byte(c);
    }

    void key_byte(char c) {
        // A "[" counts as a table header only at the start of a top-level statement; elsewhere in
        // key position it is ignored here.
        if (c == '[' && stack_.empty() && at_statement_start_) return read_header();
        at_statement_start_ = false;
        if (c == '.') {
            ++key_segments_;
        } else if (c == '=') {
            // "a.b.c = v" opens the tables a and b below the current one.
            value_base_ = current_depth() + key_segments_ - 1;
            // Example: under "[a]" (header depth 1), "b.c = {" has two segments, so value_base_ =
            // 1 + 2 - 1 = 2 and the inline table opens at depth 3.
            check(value_base_, pos_ - 1);
            in_key_ = false;
        } else if (c == '}') {
            close('{');
        } else if (c == ',') {
            key_segments_ = 1;
        }
    }

    void value_byte(char c) {
        // An array becomes the base for its own items, one level deeper each; an inline table
        // switches back to reading keys, whose dotted segments add to its depth when "=" is
        // reached.
        if (c == '[' || c == '{') {
            std::size_t depth = value_base_ + 1;
            check(depth, pos_ - 1);
            stack_.push_back({c, depth});
            if (c == '[') {
                value_base_ = depth;
            } else {
                start_key();
            }
        } else if (c == ']') {
            close('[');
        } else if (c == '}') {
            close('{');
        } else if (c == ',' && !stack_.empty() && stack_.back().kind == '{') {
            start_key();
        }
    }

    // "[a.b]" puts the following keys two levels down; "[[a.b]]" three, the array adding one.
    void read_header() {
        // Points at the opening "[", so an excess is reported at the header's first column; the
        // loop stops at the first "]" or line feed, and the closing brackets then reach
        // value_byte, whose close finds no matching entry and only resets value_base_.
        std::size_t start = pos_ - 1;
        bool array_of_tables = pos_ < text_.size() && text_[pos_] == '[';
        std::size_t segments = 1;
        while (pos_ < text_.size() && text_[pos_] != ']' && text_[pos_] != '\n') {
            char c = text_[pos_];
            if (c == '"' || c == '\'') {
                skip_string(c);
                continue;
            }
            if (c == '.') ++segments;
            ++pos_;
        }
        header_depth_ = segments + (array_of_tables ? 1 : 0);
        check(header_depth_, start);
        // The rest of the header line holds no keys.
        in_key_ = false;
        value_base_ = header_depth_;
    }

    // A bracket that does not match the innermost open one is not popped; the parser reports such
    // text. After a close the scan is in value position again, so the base returns to the
    // enclosing container's depth, or the header's.
    void close(char kind) {
        if (!stack_.empty() && stack_.back().kind == kind) stack_.pop_back();
        in_key_ = false;
        value_base_ = stack_.empty() ? header_depth_ : stack_.back().depth;
    }

    void start_key() {
        in_key_ = true;
        key_segments_ = 1;
        at_statement_start_ = false;
    }

    // Inside an open array or inline table a line feed starts no new statement; at top level it
    // does, and the next "=" recomputes value_base_.
    void end_line() {
        ++pos_;
        ++line_;
        line_start_ = pos_;
        if (stack_.empty()) {
            start_key();
            at_statement_start_ = true;
        }
    }

    void skip_comment() {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    }

    // Single-quoted strings have no escapes. A one-line string stops before a line feed without
    // consuming it, so end_line still counts that line.
    void skip_string(char quote) {
        bool escapes = quote == '"';
        if (text_.substr(pos_, 3) == std::string(3, quote)) return skip_multi_line_string(quote, escapes);
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '\n') {
            char c = text_[pos_++];
            if (escapes && c == '\\') {
                if (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else if (c == quote) {
                break;
            }
        }
        at_statement_start_ = false;
    }

    void skip_multi_line_string(char quote, bool escapes) {
        const std::string closing(3, quote);
        pos_ += 3;
        while (pos_ < text_.size()) {
            if (escapes && text_[pos_] == '\\') {
                pos_ += 1;
                // A backslash hides the next byte, which may itself be a line feed of a
                // line-ending backslash and must still be counted.
                if (pos_ < text_.size()) count_newline_at(pos_++);
                continue;
            }
            if (text_.substr(pos_, 3) == closing) {
                pos_ += 3;
                // Up to two more quotes belong to the content: """a""""" ends after five.
                for (int extra = 0; extra < 2 && pos_ < text_.size() && text_[pos_] == quote; ++extra) ++pos_;
                break;
            }
            count_newline_at(pos_++);
        }
        at_statement_start_ = false;
    }

    void count_newline_at(std::size_t at) {
        if (text_[at] == '\n') {
            ++line_;
            line_start_ = at + 1;
        }
    }

    std::size_t current_depth() const { return stack_.empty() ? header_depth_ : stack_.back().depth; }

    // The column is the number of UTF-8 characters from the line start to the opening byte, plus
    // one: "é[" reports column 2.
    void check(std::size_t depth, std::size_t at) {
        if (depth <= limit_ || excess_) return;
        std::size_t column = utf8::char_count(text_.substr(line_start_, at - line_start_)) + 1;
        excess_ = NestingPosition{line_, column};
    }

    std::string_view text_;
    std::size_t limit_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t line_start_ = 0;
    // The scan starts at the beginning of a statement in root key position: header depth 0, and no
    // value container open.
    bool in_key_ = true;
    bool at_statement_start_ = true;
    std::size_t key_segments_ = 1;
    std::size_t header_depth_ = 0;
    std::size_t value_base_ = 0;
    std::vector<Open> stack_;
    std::optional<NestingPosition> excess_;
};

}  // namespace

std::optional<NestingPosition> find_excess_nesting(std::string_view text, std::size_t limit) {
    return NestingScanner(text, limit).run();
}

}  // namespace oxle::config
