#pragma once
// Fixes are stored as lines and columns; this turns them into byte offsets of one text and
// applies the fixes of a list of findings in one pass, never letting two fixes overlap.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lint/diagnostic.h"

namespace oxle::lint {

// A 1-based line and character column.
struct LineColumn {
    std::uint64_t line = 0;
    std::uint64_t column = 0;

    bool operator==(const LineColumn&) const = default;
};

// The byte offset of every line start of one text (borrowed): 0, then one past every line feed.
class LineIndex {
public:
    explicit LineIndex(std::string_view text);

    // The position of a byte offset that lies on a character boundary, at most the text's length:
    // the line holding it and the characters before it on that line, plus one. Here a carriage
    // return is a character like any other.
    LineColumn line_column(std::size_t offset) const;

    // The offset of a 1-based line and character column; none for line or column 0 or a line past
    // the last. A column past the end of its line gives the line's end, before any CR and LF.
    std::optional<std::size_t> offset(std::uint64_t line, std::uint64_t column) const;

    std::string_view text() const { return text_; }
    std::size_t line_count() const { return line_starts_.size(); }

private:
    std::string_view text_;
    std::vector<std::size_t> line_starts_;
};

// One edit placed in a text; the replacement is borrowed from its TextEdit.
struct ByteEdit {
    std::string_view replacement;
    std::size_t start = 0;
    std::size_t end = 0;  // start <= end

    bool operator==(const ByteEdit&) const = default;
};

struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const ByteRange&) const = default;
};

// The edits of one fix placed in a text: by descending start (then descending end), none
// overlapping another, and the span they cover together.
struct PlacedFix {
    std::vector<ByteEdit> edits;
    std::size_t span_start = 0;
    std::size_t span_end = 0;
};

struct FixApplication {
    std::string text;
    std::vector<std::uint64_t> applied;  // positions in the given list, ascending
};

// The byte range of one edit in `text`, or none when it cannot be placed.
std::optional<ByteRange> edit_byte_range(std::string_view text, const TextEdit& edit);
// The same for a text already indexed, so that placing many edits reads the text once.
std::optional<ByteRange> edit_byte_range(const LineIndex& index, const TextEdit& edit);

// None for a fix without edits, an edit that cannot be placed, or edits that overlap each other.
std::optional<PlacedFix> fix_byte_edits(const LineIndex& index, const std::vector<TextEdit>& edits);

// Applies the fixes of the fixable findings that can be placed; of two overlapping fixes the one
// that starts later (at the same start: ends later) wins and the other waits. Never fails.
FixApplication apply_fixes(std::string_view text, const std::vector<Diagnostic>& diagnostics);

}  // namespace oxle::lint
