/*
 * Converts between byte offsets of a UTF-8 text and protocol positions whose characters count
 * UTF-16 code units. Offsets go out through TextPositions, which finds lines once with
 * lint::LineIndex and measures the start of the landing line in UTF-16. Positions come in through
 * position_to_offset, which walks the code points of one line until the requested unit count is
 * reached. Findings are located in the text without its byte-order mark, and their offsets are
 * shifted back by the mark's length.
 */
#include "lsp/positions.h"

#include <algorithm>
#include <cstdint>

#include "base/utf8.h"
#include "lint/fix_apply.h"
#include "lsp/protocol.h"

namespace oxle::lsp {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A code point above U+FFFF takes a surrogate pair of two units, and any other takes one; for
// example U+1F600 counts 2.
std::size_t utf16_units(char32_t code_point) { return code_point > 0xFFFF ? 2 : 1; }

// Advancing by at least one byte keeps the loop moving even when a decoded length is 0.
std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const utf8::Decoded decoded = utf8::decode_at(text, at);
        units += utf16_units(decoded.code_point);
        at += std::max<std::size_t>(decoded.length, 1);
    }
    return units;
}

// A non-negative JSON integer member of an object.
std::optional<std::uint64_t> natural_member(const json& object, std::string_view key) {
    const json& value = member(object, key);
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // An integer stored as signed is accepted only when it is not negative, so -1 gives none.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

// Byte offset where line `line` (from 0) starts, or none when the text has fewer line feeds.
std::optional<std::size_t> line_start(std::string_view text, std::uint64_t line) {
    std::size_t offset = 0;
    for (std::uint64_t seen = 0; seen < line; ++seen) {
        const std::size_t feed = text.find('\n', offset);
        if (feed == std::string_view::npos) return std::nullopt;
        offset = feed + 1;
    }
    return offset;
}

std::uint64_t at_least_one(std::uint64_t value) { return std::max<std::uint64_t>(value, 1); }

}  // namespace

lint::TextEdit finding_span(const lint::Diagnostic& diagnostic) {
    lint::TextEdit span;
    // Both lines and columns are raised to 1, so a 0 from a finding lands on the first line or
    // column.
    span.start_line = at_least_one(diagnostic.line);
    span.start_column = at_least_one(diagnostic.column);
    span.end_line = at_least_one(std::max(diagnostic.end_line.value_or(diagnostic.line), diagnostic.line));
    span.end_column = at_least_one(diagnostic.end_column.value_or(diagnostic.column));
    return span;
}

TextPositions::TextPositions(std::string_view text)
    : text_(text), mark_(byte_order_mark_length(text)), lines_(text), unmarked_lines_(text.substr(mark_)) {}

json TextPositions::position(std::size_t offset) const {
    const lint::LineColumn place = lines_.line_column(offset);
    const std::size_t start = *lines_.offset(place.line, 1);
    return json{{"character", utf16_length(text_.substr(start, offset - start))}, {"line", place.line - 1}};
}

json TextPositions::range(std::size_t start, std::size_t end) const {
    return json{{"end", position(end)}, {"start", position(start)}};
}

json TextPositions::diagnostic_range(const lint::Diagnostic& diagnostic) const {
    const auto range_of_span = lint::edit_byte_range(unmarked_lines_, finding_span(diagnostic));
    // A span that does not fit the unmarked text falls back to the empty range just after the
    // mark.
    if (!range_of_span) return range(mark_, mark_);
    // edit_byte_range measures in the text without the mark, so adding mark_ maps both ends back
    // into the stored text.
    return range(range_of_span->start + mark_, range_of_span->end + mark_);
}

std::size_t byte_order_mark_length(std::string_view text) {
    return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

json lsp_position(std::string_view text, std::size_t offset) { return TextPositions(text).position(offset); }

json lsp_range(std::string_view text, std::size_t start, std::size_t end) { return TextPositions(text).range(start, end); }

json diagnostic_range(std::string_view text, const lint::Diagnostic& diagnostic) {
    return TextPositions(text).diagnostic_range(diagnostic);
}

Result<std::size_t> position_to_offset(std::string_view text, const json& position) {
    // A position that is not an object fails as "Missing line" before its character is examined.
    const auto line = position.is_object() ? natural_member(position, "line") : std::nullopt;
    if (!line) return std::unexpected(Error("Missing line"));
    const auto character = natural_member(position, "character");
    if (!character) return std::unexpected(Error("Missing character"));
    const auto start = line_start(text, *line);
    if (!start) return std::unexpected(Error("Line outside buffer"));
    // The line ends at its feed or at the text end. Trailing carriage returns are then excluded,
    // so a character past the end stops before a "\r\n".
    std::size_t end = std::min(text.find('\n', *start), text.size());
    while (end > *start && text[end - 1] == '\r') --end;
    std::uint64_t units = 0;
    std::size_t at = *start;
    // Stops once the unit count is reached. For example, on the line "a😀b", character 1 gives byte
    // 1, character 3 gives byte 5, and character 2 overshoots to 3 units.
    while (at < end && units < *character) {
        const utf8::Decoded decoded = utf8::decode_at(text, at);
        units += utf16_units(decoded.code_point);
        at += std::max<std::size_t>(decoded.length, 1);
    }
    if (units > *character) return std::unexpected(Error("Position splits a UTF-16 surrogate pair"));
    // min keeps the result inside the line even though a decoded length could step past end.
    return std::min(at, end);
}

Result<std::optional<OffsetRange>> code_action_range(std::string_view text, const json& params) {
    // A missing range, or params that are not an object, means no range rather than a failure.
    if (!params.is_object() || !params.contains("range")) return std::optional<OffsetRange>();
    const json& range = params["range"];
    auto start = position_to_offset(text, member(range, "start"));
    if (!start) return std::unexpected(std::move(start.error()));
    auto end = position_to_offset(text, member(range, "end"));
    if (!end) return std::unexpected(std::move(end.error()));
    // Equal ends are accepted as an empty range; only an end before the start is refused.
    if (*end < *start) return std::unexpected(Error("Reversed code action range"));
    return std::optional<OffsetRange>(OffsetRange{*start, *end});
}

}  // namespace oxle::lsp
