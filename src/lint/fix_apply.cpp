/*
 * Applies the fixes of fixable findings to a text in a single pass. LineIndex maps 1-based line
 * and character-column positions to byte offsets, and each fix's edits are placed, ordered from
 * the end backwards and rejected if they overlap. apply_fixes sorts the resulting candidates by
 * descending span and takes each one that ends at or before the start of the one taken before it.
 * The chosen edits are spliced into a new text, and the positions of the applied findings are
 * returned in ascending order; fixes that were left out remain for a later call.
 */
#include "lint/fix_apply.h"

#include <algorithm>

#include "base/utf8.h"

namespace oxle::lint {

LineIndex::LineIndex(std::string_view text) : text_(text) {
    // A text ending in a line feed gets a last start equal to its size, which is an empty final
    // line, so there is always one more line than line feeds.
    line_starts_.push_back(0);
    for (std::size_t p = text.find('\n'); p != std::string_view::npos; p = text.find('\n', p + 1)) {
        line_starts_.push_back(p + 1);
    }
}

LineColumn LineIndex::line_column(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    // With "ab\ncd" the starts are {0,3}. For offset 4, upper_bound stops past both, so the line
    // is 2, its start is 3 and the column is 1 character plus 1, which is 2.
    const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    const auto line = static_cast<std::size_t>(after - line_starts_.begin());  // at least 1: the first start is 0
    const std::size_t start = line_starts_[line - 1];
    return LineColumn{line, utf8::char_count(text_.substr(start, offset - start)) + 1};
}

std::optional<std::size_t> LineIndex::offset(std::uint64_t line, std::uint64_t column) const {
    // Line and column are 1-based; 0, or a line past the last, has no offset. A column past the
    // line's end is clamped to that end.
    if (line == 0 || column == 0 || line > line_starts_.size()) return std::nullopt;
    const std::size_t index = static_cast<std::size_t>(line - 1);
    const std::size_t begin = line_starts_[index];
    std::size_t end = index + 1 < line_starts_.size() ? line_starts_[index + 1] - 1 : text_.size();
    // A column never lands between a carriage return and its line feed.
    if (end > begin && text_[end - 1] == '\r') --end;
    std::size_t position = begin;
    for (std::uint64_t walked = 1; walked < column && position < end; ++walked) {
        // Steps one UTF-8 sequence per column: in "héllo", column 3 walks 1 byte for h and 2 for
        // é, giving offset 3.
        position += utf8::sequence_length(static_cast<unsigned char>(text_[position]));
    }
    // The min also keeps a multi-byte step that overshoots from passing the line's end.
    return std::min(position, end);
}

namespace {

std::optional<ByteEdit> place_edit(const LineIndex& index, const TextEdit& edit) {
    auto start = index.offset(edit.start_line, edit.start_column);
    auto end = index.offset(edit.end_line, edit.end_column);
    // Both ends must resolve, and the start may not lie after the end; because of clamping, a
    // start past its line's end sits at that end.
    if (!start || !end || *start > *end) return std::nullopt;
    return ByteEdit{edit.replacement, *start, *end};
}

// Later starts first; at the same start, later ends first.
template <class T, class Start, class End>
void sort_descending(std::vector<T>& items, Start start, End end) {
    // The sort is stable, so candidates with equal spans keep the order of their findings, and
    // choose_fixes meets the lowest index first.
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        if (start(a) != start(b)) return start(a) > start(b);
        return end(a) > end(b);
    });
}

struct FixCandidate {
    std::size_t index = 0;  // position of the finding in the list given to apply_fixes
    PlacedFix placed;
};

std::vector<FixCandidate> fix_candidates(std::string_view text, const std::vector<Diagnostic>& diagnostics) {
    std::vector<FixCandidate> candidates;
    std::optional<LineIndex> index;  // built only when some finding has a fix to place
    for (std::size_t i = 0; i < diagnostics.size(); ++i) {
        const Diagnostic& diagnostic = diagnostics[i];
        // A finding that has a fix but is not fixable is skipped, as is a fixable finding with no
        // fix.
        if (!diagnostic.fixable || !diagnostic.fix) continue;
        if (!index) index.emplace(text);
        // A fix that cannot be placed, whether empty, out of range or self-overlapping, is dropped
        // silently.
        if (auto placed = fix_byte_edits(*index, diagnostic.fix->edits)) {
            candidates.push_back({i, std::move(*placed)});
        }
    }
    return candidates;
}

// From candidates sorted by descending span, those that fit below every one taken before.
std::vector<const FixCandidate*> choose_fixes(std::string_view text, const std::vector<FixCandidate>& sorted) {
    std::vector<const FixCandidate*> taken;
    std::size_t bound = text.size();
    for (const FixCandidate& candidate : sorted) {
        // With spans [25,28], [20,30] and [10,20] in that order, the first is taken and the bound
        // becomes 25. [20,30] then ends past it and is skipped, while [10,20] fits. Two zero-width
        // insertions at one offset can both be taken.
        if (candidate.placed.span_end > bound) continue;
        taken.push_back(&candidate);
        bound = candidate.placed.span_start;
    }
    return taken;
}

// `edits` run from the end of the text backwards and do not overlap.
std::string splice(std::string_view text, const std::vector<const ByteEdit*>& edits) {
    std::size_t length = text.size();
    // The final length is worked out first so the result needs a single allocation.
    for (const ByteEdit* edit : edits) length = length - (edit->end - edit->start) + edit->replacement.size();
    std::string out;
    out.reserve(length);
    std::size_t cursor = 0;
    // Walked in reverse, so ascending. For "abcdef" with [4,5)→"X" and [1,2)→"YY", this copies a,
    // YY, cd, X, f and gives "aYYcdXf", whose length is 6-1+2-1+1 = 7.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        out.append(text.substr(cursor, (*it)->start - cursor));
        out.append((*it)->replacement);
        cursor = (*it)->end;
    }
    out.append(text.substr(cursor));
    return out;
}

}  // namespace

std::optional<ByteRange> edit_byte_range(const LineIndex& index, const TextEdit& edit) {
    auto placed = place_edit(index, edit);
    if (!placed) return std::nullopt;
    return ByteRange{placed->start, placed->end};
}

std::optional<ByteRange> edit_byte_range(std::string_view text, const TextEdit& edit) {
    // Scans the whole text for line feeds on every call.
    return edit_byte_range(LineIndex(text), edit);
}

std::optional<PlacedFix> fix_byte_edits(const LineIndex& index, const std::vector<TextEdit>& edits) {
    // An empty edit list gives no fix, and any edit that cannot be placed rejects the whole fix.
    if (edits.empty()) return std::nullopt;
    PlacedFix fix;
    fix.edits.reserve(edits.size());
    for (const TextEdit& edit : edits) {
        auto placed = place_edit(index, edit);
        if (!placed) return std::nullopt;
        fix.edits.push_back(*placed);
    }
    sort_descending(fix.edits, [](const ByteEdit& e) { return e.start; }, [](const ByteEdit& e) { return e.end; });
    for (std::size_t i = 1; i < fix.edits.size(); ++i) {
        // After the descending sort, each edit must end at or before the start of the edit that
        // follows it in the text; edits that only touch are allowed.
        if (fix.edits[i].end > fix.edits[i - 1].start) return std::nullopt;
    }
    // The span runs from the lowest start, at the back, to the highest end, at the front.
    fix.span_start = fix.edits.back().start;
    fix.span_end = fix.edits.front().end;
    return fix;
}

FixApplication apply_fixes(std::string_view text, const std::vector<Diagnostic>& diagnostics) {
    std::vector<FixCandidate> candidates = fix_candidates(text, diagnostics);
    sort_descending(
        candidates, [](const FixCandidate& c) { return c.placed.span_start; },
        [](const FixCandidate& c) { return c.placed.span_end; });
    // `taken` and `edits` point into `candidates`, which lives until the splice is done. With
    // nothing taken, the splice copies the text unchanged.
    std::vector<const FixCandidate*> taken = choose_fixes(text, candidates);

    std::vector<const ByteEdit*> edits;
    FixApplication application;
    for (const FixCandidate* candidate : taken) {
        for (const ByteEdit& edit : candidate->placed.edits) edits.push_back(&edit);
        application.applied.push_back(candidate->index);
    }
    // Taken from the end of the text backwards, the indexes are sorted back into the findings'
    // order.
    std::sort(application.applied.begin(), application.applied.end());
    application.text = splice(text, edits);
    return application;
}

}  // namespace oxle::lint
