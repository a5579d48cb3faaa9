#pragma once
// The physical lines of one text, cut once per file so that rules which look at the line of each
// finding never split the whole text again per finding. Borrows the text.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace oxle::rules {

// Lines end at each line feed; a carriage return just before it belongs to the terminator. A
// text of n line feeds has n + 1 lines, the last possibly empty.
class LineTexts {
public:
    explicit LineTexts(std::string_view text);

    std::size_t count() const { return starts_.size(); }

    // 1-based `number`, at most count(); without its terminator.
    std::string_view line(std::size_t number) const;

private:
    std::string_view text_;
    std::vector<std::size_t> starts_;  // 0, then one past each line feed
};

// The text of a line from a character column on. Asked at ascending (line, column) positions, as
// a walk over a file's references asks, it counts only the characters between one question and
// the next, so many positions on one long line cost one pass over it; any other order is
// answered correctly from the line's start. Borrows the lines.
class LineRestCursor {
public:
    explicit LineRestCursor(const LineTexts& lines) : lines_(lines) {}

    // None for line 0 or a line past the last; empty when the line has fewer characters than
    // column - 1.
    std::optional<std::string_view> rest(std::size_t line, std::size_t column);

private:
    const LineTexts& lines_;
    std::size_t line_ = 0;    // the last answer's line, 0 before the first
    std::size_t column_ = 1;  // ... its column
    std::size_t offset_ = 0;  // ... and the byte offset of that column in the line
};

}  // namespace oxle::rules
