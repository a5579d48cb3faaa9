#pragma once
// Positions of the protocol (lines from 0, characters in UTF-16 code units) and byte offsets of a
// document's text. The text is the document as stored: a leading byte-order mark is part of it and
// counts as one code unit on line 0. Pure functions.

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "lint/diagnostic.h"
#include "lint/fix_apply.h"
#include "lsp/json_body.h"

namespace oxle::lsp {

struct OffsetRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const OffsetRange&) const = default;
};

// 3 when the text begins with a UTF-8 byte-order mark (and is at least that long), else 0.
std::size_t byte_order_mark_length(std::string_view text);

// The span of a finding as an edit: its line and column, its end line (never before its line) and
// end column when given, else the same place; every value at least 1.
lint::TextEdit finding_span(const lint::Diagnostic& diagnostic);

// The conversions into protocol positions for many places of one text (borrowed): its lines are
// found once, so each conversion walks only the line it lands on.
class TextPositions {
public:
    explicit TextPositions(std::string_view text);

    json position(std::size_t offset) const;
    json range(std::size_t start, std::size_t end) const;
    json diagnostic_range(const lint::Diagnostic& diagnostic) const;

private:
    std::string_view text_;
    std::size_t mark_;
    lint::LineIndex lines_;
    lint::LineIndex unmarked_lines_;  // what findings count in
};

// {"line", "character"} of a byte offset on a character boundary.
json lsp_position(std::string_view text, std::size_t offset);

// {"start", "end"} of two byte offsets.
json lsp_range(std::string_view text, std::size_t start, std::size_t end);

// The range of a finding's span (1-based lines, columns in characters, counted in the text
// without its byte-order mark); a span that does not fit the text becomes the empty range at the
// start of the text after the mark.
json diagnostic_range(std::string_view text, const lint::Diagnostic& diagnostic);

// The byte offset of a position. A character past the line end stops at the line end, before
// any carriage returns that end the line. Fails with "Missing line", "Missing character",
// "Line outside buffer" or "Position splits a UTF-16 surrogate pair".
Result<std::size_t> position_to_offset(std::string_view text, const json& position);

// The byte range of a codeAction request's params.range; none without a range. Fails as
// position_to_offset, or with "Reversed code action range".
Result<std::optional<OffsetRange>> code_action_range(std::string_view text, const json& params);

}  // namespace oxle::lsp
