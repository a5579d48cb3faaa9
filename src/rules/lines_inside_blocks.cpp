/*
 * Turns the closed blocks into inclusive, ascending, disjoint spans of their inner lines, folding
 * nested or touching blocks into one outermost span. The index constructor then widens the last
 * span to the end of the file for the first unclosed block. Lookups binary-search the spans.
 */
#include "rules/lines_inside_blocks.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace oxle::rules {

LinesInsideBlocks::LinesInsideBlocks(const std::vector<syntax::ConditionalBlock>& blocks) {
    for (const syntax::ConditionalBlock& block : blocks) {
        // A block opening at 4 and closing at 5 has no inner line; one closing at 7 gives the span
        // 5..6.
        if (block.end_line < block.start_line + 2) continue;  // nothing strictly between
        const std::size_t first = block.start_line + 1;
        const std::size_t last = block.end_line - 1;
        // A block that starts inside the previous span is nested in it.
        if (!spans_.empty() && first <= spans_.back().second + 1) {
            // Keeps the wider end, since a nested block may close before its parent does.
            spans_.back().second = std::max(spans_.back().second, last);
        } else {
            spans_.emplace_back(first, last);
        }
    }
}

LinesInsideBlocks::LinesInsideBlocks(const syntax::ConditionalIndex& index) : LinesInsideBlocks(index.blocks) {
    auto unclosed = std::ranges::find(index.issues, syntax::ConditionalIssueKind::UnclosedBlock,
                                      &syntax::ConditionalIssue::kind);
    if (unclosed == index.issues.end()) return;
    // The first block never closed holds every later line, closed blocks included.
    const std::size_t first = unclosed->line + 1;
    // Spans that start after the unclosed opening are swallowed by the open-ended span.
    std::erase_if(spans_, [first](const auto& span) { return span.first >= first; });
    // A span that reaches the line just before the open-ended one, or covers it, is stretched
    // rather than followed by a touching span. This keeps the spans disjoint.
    if (!spans_.empty() && first <= spans_.back().second + 1) {
        spans_.back().second = std::numeric_limits<std::size_t>::max();
    } else {
        spans_.emplace_back(first, std::numeric_limits<std::size_t>::max());
    }
}

const std::pair<std::size_t, std::size_t>* LinesInsideBlocks::span_of(std::size_t line) const {
    // The first span starting past `line`. Only the span before it can hold `line`.
    auto after = std::upper_bound(spans_.begin(), spans_.end(), line,
                                  [](std::size_t value, const auto& span) { return value < span.first; });
    if (after == spans_.begin() || line > std::prev(after)->second) return nullptr;
    return &*std::prev(after);
}

bool LinesInsideBlocks::contains(std::size_t line) const { return span_of(line) != nullptr; }

std::optional<std::size_t> LinesInsideBlocks::outermost_opening(std::size_t line) const {
    const auto* span = span_of(line);
    if (span == nullptr) return std::nullopt;
    // Spans start one line after an opening, so this is the opening of the span's first block.
    // When spans were merged, that block encloses or precedes the others.
    return span->first - 1;
}

}  // namespace oxle::rules
