/*
 * Records the offset just past each line feed once, so a line is cut out by offset arithmetic
 * alone; the cursor then walks UTF-8 characters from the last position asked.
 */
#include "rules/line_texts.h"

#include <algorithm>

#include "base/utf8.h"

namespace oxle::rules {

LineTexts::LineTexts(std::string_view text) : text_(text) {
    starts_.reserve(static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1);
    starts_.push_back(0);
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        starts_.push_back(at + 1);
    }
}

std::string_view LineTexts::line(std::size_t number) const {
    const std::size_t start = starts_[number - 1];
    std::size_t end = number < starts_.size() ? starts_[number] - 1 : text_.size();
    if (number < starts_.size() && end > start && text_[end - 1] == '\r') --end;
    return text_.substr(start, end - start);
}

std::optional<std::string_view> LineRestCursor::rest(std::size_t line, std::size_t column) {
    if (line == 0 || line > lines_.count() || column == 0) return std::nullopt;
    const std::string_view text = lines_.line(line);
    // A new line or a column behind the last one restarts the walk from column 1.
    if (line != line_ || column < column_) {
        line_ = line;
        column_ = 1;
        offset_ = 0;
    }
    for (; column_ < column && offset_ < text.size(); ++column_) {
        // Clamped to the bytes left, so a cut-off sequence at the line's end cannot push the
        // offset past it.
        offset_ += std::min(utf8::sequence_length(static_cast<unsigned char>(text[offset_])), text.size() - offset_);
    }
    return text.substr(offset_);
}

}  // namespace oxle::rules
