#include "runner/unified_diff.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

namespace oxle::runner {

namespace {

// Lines with their terminators; a last line without one is kept as it is.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Both sides as numbers, equal lines sharing one number, so that the search compares integers.
struct InternedLines {
    std::vector<std::uint32_t> old_ids;
    std::vector<std::uint32_t> new_ids;
};

// How many lines the two sides share at their start and, after those, at their end.
std::pair<std::size_t, std::size_t> common_ends(const std::vector<std::string_view>& a,
                                                 const std::vector<std::string_view>& b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t head = 0;
    while (head < shorter && a[head] == b[head]) ++head;
    std::size_t tail = 0;
    while (tail < shorter - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    return {head, tail};
}

// Lines the two sides share at either end get one number per pair without being hashed: the
// matcher takes them off before comparing anything else, so only the lines between need numbers
// that say which are equal.
InternedLines intern(const std::vector<std::string_view>& old_lines, const std::vector<std::string_view>& new_lines) {
    const auto [head, tail] = common_ends(old_lines, new_lines);
    std::unordered_map<std::string_view, std::uint32_t> ids;
    ids.reserve(old_lines.size() + new_lines.size() - 2 * (head + tail));
    const std::size_t first_free = head + tail;
    auto number = [&](std::string_view line) {
        return ids.try_emplace(line, static_cast<std::uint32_t>(first_free + ids.size())).first->second;
    };
    auto number_side = [&](const std::vector<std::string_view>& lines, std::vector<std::uint32_t>& out) {
        out.reserve(lines.size());
        for (std::size_t i = 0; i < head; ++i) out.push_back(static_cast<std::uint32_t>(i));
        for (std::size_t i = head; i < lines.size() - tail; ++i) out.push_back(number(lines[i]));
        for (std::size_t i = 0; i < tail; ++i) out.push_back(static_cast<std::uint32_t>(head + i));
    };
    InternedLines interned;
    number_side(old_lines, interned.old_ids);
    number_side(new_lines, interned.new_ids);
    return interned;
}

// Beyond this many differences in one section the search stops looking for the shortest edit
// and splits at the furthest point reached, which keeps wholly rewritten files fast; the diff
// stays correct, only longer than necessary.
constexpr std::ptrdiff_t kCostLimit = 1024;

// Marks of the lines that the shortest edit script deletes (old side) and inserts (new side),
// found with the linear-space variant of Myers' algorithm.
class LineMatcher {
public:
    LineMatcher(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
        : a_(a), b_(b), deleted_(a.size(), false), inserted_(b.size(), false) {
        const std::size_t diagonals = a.size() + b.size() + 3;
        forward_.resize(diagonals);
        backward_.resize(diagonals);
        offset_ = static_cast<std::ptrdiff_t>(b.size()) + 1;
    }

    void run() { compare(0, size(a_), 0, size(b_)); }
    const std::vector<bool>& deleted() const { return deleted_; }
    const std::vector<bool>& inserted() const { return inserted_; }

private:
    struct Split {
        std::ptrdiff_t x, y;
    };

    static std::ptrdiff_t size(const std::vector<std::uint32_t>& v) { return static_cast<std::ptrdiff_t>(v.size()); }

    void compare(std::ptrdiff_t xlo, std::ptrdiff_t xhi, std::ptrdiff_t ylo, std::ptrdiff_t yhi) {
        while (true) {
            while (xlo < xhi && ylo < yhi && a_[xlo] == b_[ylo]) ++xlo, ++ylo;
            while (xlo < xhi && ylo < yhi && a_[xhi - 1] == b_[yhi - 1]) --xhi, --yhi;
            if (xlo == xhi) {
                std::fill(inserted_.begin() + ylo, inserted_.begin() + yhi, true);
                return;
            }
            if (ylo == yhi) {
                std::fill(deleted_.begin() + xlo, deleted_.begin() + xhi, true);
                return;
            }
            Split split = middle(xlo, xhi, ylo, yhi);
            const bool at_start = split.x == xlo && split.y == ylo;
            const bool at_end = split.x == xhi && split.y == yhi;
            if (at_start || at_end) {
                std::fill(deleted_.begin() + xlo, deleted_.begin() + xhi, true);
                std::fill(inserted_.begin() + ylo, inserted_.begin() + yhi, true);
                return;
            }
            // Recurse into the smaller half and loop on the other, bounding the stack depth.
            if ((split.x - xlo) + (split.y - ylo) < (xhi - split.x) + (yhi - split.y)) {
                compare(xlo, split.x, ylo, split.y);
                xlo = split.x, ylo = split.y;
            } else {
                compare(split.x, xhi, split.y, yhi);
                xhi = split.x, yhi = split.y;
            }
        }
    }

    std::ptrdiff_t& fwd(std::ptrdiff_t k) { return forward_[static_cast<std::size_t>(k + offset_)]; }
    std::ptrdiff_t& bwd(std::ptrdiff_t k) { return backward_[static_cast<std::size_t>(k + offset_)]; }

    // A point on a shortest path through the section (both ends already differ), where the
    // forward and the backward search meet; past the cost limit, the furthest point reached.
    Split middle(std::ptrdiff_t xlo, std::ptrdiff_t xhi, std::ptrdiff_t ylo, std::ptrdiff_t yhi) {
        const std::ptrdiff_t dmin = xlo - yhi, dmax = xhi - ylo;  // diagonals k = x - y
        const std::ptrdiff_t fmid = xlo - ylo, bmid = xhi - yhi;
        const bool odd = ((fmid - bmid) & 1) != 0;
        std::ptrdiff_t fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
        fwd(fmid) = xlo;
        bwd(bmid) = xhi;
        for (std::ptrdiff_t cost = 1;; ++cost) {
            // Widen the forward band by one diagonal on each side where it fits.
            if (fmin > dmin) fwd(--fmin - 1) = -1; else ++fmin;
            if (fmax < dmax) fwd(++fmax + 1) = -1; else --fmax;
            for (std::ptrdiff_t k = fmax; k >= fmin; k -= 2) {
                std::ptrdiff_t lo = fwd(k - 1), hi = fwd(k + 1);
                std::ptrdiff_t x = lo >= hi ? lo + 1 : hi;
                std::ptrdiff_t y = x - k;
                while (x < xhi && y < yhi && a_[x] == b_[y]) ++x, ++y;
                fwd(k) = x;
                if (odd && bmin <= k && k <= bmax && bwd(k) <= x) return {x, y};
            }
            if (bmin > dmin) bwd(--bmin - 1) = PTRDIFF_MAX; else ++bmin;
            if (bmax < dmax) bwd(++bmax + 1) = PTRDIFF_MAX; else --bmax;
            for (std::ptrdiff_t k = bmax; k >= bmin; k -= 2) {
                std::ptrdiff_t lo = bwd(k - 1), hi = bwd(k + 1);
                std::ptrdiff_t x = lo < hi ? lo : hi - 1;
                std::ptrdiff_t y = x - k;
                while (x > xlo && y > ylo && a_[x - 1] == b_[y - 1]) --x, --y;
                bwd(k) = x;
                if (!odd && fmin <= k && k <= fmax && x <= fwd(k)) return {x, y};
            }
            if (cost >= kCostLimit) return furthest(xlo, xhi, ylo, yhi, fmin, fmax, bmin, bmax);
        }
    }

    Split furthest(std::ptrdiff_t xlo, std::ptrdiff_t xhi, std::ptrdiff_t ylo, std::ptrdiff_t yhi, std::ptrdiff_t fmin,
                   std::ptrdiff_t fmax, std::ptrdiff_t bmin, std::ptrdiff_t bmax) {
        Split best_forward{xlo, ylo};
        std::ptrdiff_t forward_reach = -1;
        for (std::ptrdiff_t k = fmax; k >= fmin; k -= 2) {
            std::ptrdiff_t x = std::min(fwd(k), xhi), y = x - k;
            if (y > yhi) x = yhi + k, y = yhi;
            if (x + y > forward_reach) forward_reach = x + y, best_forward = {x, y};
        }
        Split best_backward{xhi, yhi};
        std::ptrdiff_t backward_reach = PTRDIFF_MAX;
        for (std::ptrdiff_t k = bmax; k >= bmin; k -= 2) {
            std::ptrdiff_t x = std::max(bwd(k), xlo), y = x - k;
            if (y < ylo) x = ylo + k, y = ylo;
            if (x + y < backward_reach) backward_reach = x + y, best_backward = {x, y};
        }
        const std::ptrdiff_t forward_gain = forward_reach - (xlo + ylo);
        const std::ptrdiff_t backward_gain = (xhi + yhi) - backward_reach;
        return forward_gain >= backward_gain ? best_forward : best_backward;
    }

    const std::vector<std::uint32_t>& a_;
    const std::vector<std::uint32_t>& b_;
    std::vector<bool> deleted_;
    std::vector<bool> inserted_;
    std::vector<std::ptrdiff_t> forward_;
    std::vector<std::ptrdiff_t> backward_;
    std::ptrdiff_t offset_ = 0;
};

// One step of the edit script.
enum class Op : std::uint8_t { Keep, Delete, Insert };
struct Edit {
    Op op;
    std::size_t old_index;  // the line concerned, or where the new line goes in the old text
    std::size_t new_index;
};

std::vector<Edit> edit_script(const std::vector<bool>& deleted, const std::vector<bool>& inserted) {
    std::vector<Edit> script;
    script.reserve(deleted.size() + inserted.size());
    std::size_t i = 0, j = 0;
    while (i < deleted.size() || j < inserted.size()) {
        if (i < deleted.size() && deleted[i]) {
            script.push_back({Op::Delete, i++, j});
        } else if (j < inserted.size() && inserted[j]) {
            script.push_back({Op::Insert, i, j++});
        } else {
            script.push_back({Op::Keep, i++, j++});
        }
    }
    return script;
}

// "start,count" as a hunk header shows it: a count of one is left out, and an empty range
// starts at the line before it.
std::string hunk_range(std::size_t first_index, std::size_t count) {
    if (count == 1) return fmt::format("{}", first_index + 1);
    return fmt::format("{},{}", count == 0 ? first_index : first_index + 1, count);
}

void append_line(std::string& out, char prefix, std::string_view line) {
    out.push_back(prefix);
    out.append(line);
    if (line.empty() || line.back() != '\n') out.append("\n\\ No newline at end of file\n");
}

class HunkWriter {
public:
    HunkWriter(const std::vector<std::string_view>& old_lines, const std::vector<std::string_view>& new_lines,
               const std::vector<Edit>& script, std::string& out)
        : old_lines_(old_lines), new_lines_(new_lines), script_(script), out_(out) {}

    // Each hunk covers the changes whose gaps are at most twice the context, plus the context.
    void write_all() {
        std::size_t position = next_change(0);
        while (position < script_.size()) {
            std::size_t begin = position > kDiffContextLines ? position - kDiffContextLines : 0;
            std::size_t last_change = position;
            std::size_t next = next_change(position + 1);
            while (next < script_.size() && next - last_change - 1 <= 2 * kDiffContextLines) {
                last_change = next;
                next = next_change(next + 1);
            }
            std::size_t end = std::min(script_.size(), last_change + 1 + kDiffContextLines);
            write_hunk(begin, end);
            position = next;
        }
    }

private:
    std::size_t next_change(std::size_t from) const {
        while (from < script_.size() && script_[from].op == Op::Keep) ++from;
        return from;
    }

    void write_hunk(std::size_t begin, std::size_t end) {
        std::size_t old_count = 0, new_count = 0;
        for (std::size_t i = begin; i < end; ++i) {
            if (script_[i].op != Op::Insert) ++old_count;
            if (script_[i].op != Op::Delete) ++new_count;
        }
        out_ += fmt::format("@@ -{} +{} @@\n", hunk_range(script_[begin].old_index, old_count),
                            hunk_range(script_[begin].new_index, new_count));
        for (std::size_t i = begin; i < end; ++i) {
            const Edit& edit = script_[i];
            switch (edit.op) {
                case Op::Keep: append_line(out_, ' ', old_lines_[edit.old_index]); break;
                case Op::Delete: append_line(out_, '-', old_lines_[edit.old_index]); break;
                case Op::Insert: append_line(out_, '+', new_lines_[edit.new_index]); break;
            }
        }
    }

    const std::vector<std::string_view>& old_lines_;
    const std::vector<std::string_view>& new_lines_;
    const std::vector<Edit>& script_;
    std::string& out_;
};

}  // namespace

std::string unified_diff(std::string_view old_text, std::string_view new_text, std::string_view old_label,
                         std::string_view new_label) {
    if (old_text == new_text) return {};
    const std::vector<std::string_view> old_lines = split_lines(old_text);
    const std::vector<std::string_view> new_lines = split_lines(new_text);
    const InternedLines ids = intern(old_lines, new_lines);
    LineMatcher matcher(ids.old_ids, ids.new_ids);
    matcher.run();
    const std::vector<Edit> script = edit_script(matcher.deleted(), matcher.inserted());

    std::string out = fmt::format("--- {}\n+++ {}\n", old_label, new_label);
    HunkWriter(old_lines, new_lines, script, out).write_all();
    return out;
}

}  // namespace oxle::runner
