#include "syntax/reference_scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "base/utf8.h"
#include "base/white_space.h"
#include "syntax/classify.h"

namespace oxle::syntax {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The longest function name has 10 bytes, so 11 bytes decide whether a word names one.
constexpr std::size_t kFunctionWordWindow = 11;

thread_local std::size_t scanned_bytes_counter = 0;

void count_scanned(std::size_t bytes) { scanned_bytes_counter += bytes; }

// The blanks that end a function-name word; vertical tab is not one of them.
constexpr bool is_name_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

constexpr bool is_opener(char c) { return c == '(' || c == '{'; }


// The closer that brings the depth below zero, walking from `start` and counting only the
// opener's own bracket kind.
std::optional<std::size_t> matching_closer(std::string_view text, std::size_t start, char opener) {
    const char closer = closer_for(opener);
    std::size_t depth = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == opener) {
            ++depth;
        } else if (text[i] == closer) {
            if (depth == 0) {
                count_scanned(i + 1 - start);
                return i;
            }
            --depth;
        }
    }
    count_scanned(text.size() - start);
    return std::nullopt;
}

}  // namespace

std::size_t char_length_at(std::string_view text, std::size_t offset) {
    return std::min(utf8::sequence_length(static_cast<unsigned char>(text[offset])), text.size() - offset);
}

namespace {

// Per first byte, a bit for each length of a function name starting with it: most words that
// follow "$(" are rejected by one lookup, before any compare.
constexpr std::array<std::uint16_t, 256> function_name_lengths_by_first_byte() {
    std::array<std::uint16_t, 256> lengths{};
    for (std::string_view name : make_function_names) {
        lengths[static_cast<unsigned char>(name.front())] |= static_cast<std::uint16_t>(1U << name.size());
    }
    return lengths;
}

constexpr std::array<std::uint16_t, 256> kFunctionNameLengths = function_name_lengths_by_first_byte();
static_assert(kFunctionWordWindow <= 16, "a name's length must fit the bit set");

}  // namespace

bool is_make_function_name(std::string_view word) {
    if (word.size() < 2 || word.size() >= kFunctionWordWindow) return false;
    if (((kFunctionNameLengths[static_cast<unsigned char>(word.front())] >> word.size()) & 1U) == 0) return false;
    return std::find(make_function_names.begin(), make_function_names.end(), word) != make_function_names.end();
}

std::optional<std::string_view> function_name_at(std::string_view text, std::size_t start) {
    if (start >= text.size()) return std::nullopt;
    // Most references name a variable whose first letter starts no function: no word to measure.
    if (kFunctionNameLengths[static_cast<unsigned char>(text[start])] == 0) return std::nullopt;
    const std::string_view window = text.substr(start, kFunctionWordWindow);
    std::size_t length = 0;
    while (length < window.size() && !is_name_blank(window[length])) ++length;
    const std::string_view word = window.substr(0, length);
    if (!is_make_function_name(word)) return std::nullopt;
    return word;
}

std::optional<std::size_t> find_reference_end(std::string_view text, std::size_t start, char opener) {
    if (start >= text.size()) return std::nullopt;
    if (!function_name_at(text, start)) {
        // A plain variable reference usually ends at its first closer: one byte search.
        const std::size_t first_closer = text.find(closer_for(opener), start);
        if (first_closer == npos) {
            count_scanned(text.size() - start);
            return std::nullopt;
        }
        count_scanned(2 * (first_closer - start));  // the closer search and the "$" search
        if (text.substr(0, first_closer).find('$', start) == npos) return first_closer;
    }
    return matching_closer(text, start, opener);
}

std::optional<std::size_t> reference_length(std::string_view text, std::size_t dollar) {
    const std::size_t next = dollar + 1;
    if (next >= text.size()) return 1;
    if (is_opener(text[next])) {
        const auto closer = find_reference_end(text, next + 1, text[next]);
        if (!closer) return std::nullopt;
        return *closer - dollar + 1;
    }
    return 1 + char_length_at(text, next);
}

ReferenceTermination::ReferenceTermination(std::string_view text) : text_(text) {}

void ReferenceTermination::match_brackets() {
    // As matching_closer counts: each kind on its own, a closer with nothing open ignored.
    unmatched_.assign(text_.size(), false);
    std::vector<std::size_t> open_parens;
    std::vector<std::size_t> open_braces;
    for (std::size_t i = 0; i < text_.size(); ++i) {
        switch (text_[i]) {
            case '(': open_parens.push_back(i); break;
            case '{': open_braces.push_back(i); break;
            case ')':
                if (!open_parens.empty()) open_parens.pop_back();
                break;
            case '}':
                if (!open_braces.empty()) open_braces.pop_back();
                break;
            default: break;
        }
    }
    for (std::size_t opener : open_parens) unmatched_[opener] = true;
    for (std::size_t opener : open_braces) unmatched_[opener] = true;
    brackets_matched_ = true;
}

std::size_t ReferenceTermination::next_at_or_after(std::size_t& cursor, std::size_t from, char c) const {
    if (cursor < from) {
        const std::size_t found = text_.find(c, from);
        cursor = found == npos ? text_.size() : found;
    }
    return cursor;
}

bool ReferenceTermination::is_terminated(std::size_t dollar) {
    const std::size_t start = dollar + 2;
    if (start >= text_.size()) return false;
    const char opener = text_[dollar + 1];
    if (!function_name_at(text_, start)) {
        // find_reference_end's shortcut: the first closer, when no "$" comes before it.
        std::size_t& closer_cursor = opener == '(' ? next_paren_ : next_brace_;
        const std::size_t first_closer = next_at_or_after(closer_cursor, start, closer_for(opener));
        if (first_closer == text_.size()) return false;
        if (next_at_or_after(next_dollar_, start, '$') > first_closer) return true;
    }
    if (!brackets_matched_) match_brackets();
    return !unmatched_[dollar + 1];
}

// ---- top-level positions ----

bool TopLevelPositions::iterator::skip_reference_or_escape(std::size_t& i) const {
    if (text_[i] == '$') {
        const auto length = reference_length(text_, i);
        if (!length) return false;
        i += *length;
    } else {
        ++i;
        if (i < text_.size()) i += char_length_at(text_, i);
    }
    return true;
}

std::optional<std::size_t> find_top_level_char(std::string_view text, char c) {
    const std::size_t first = text.find(c);
    if (first == npos) return std::nullopt;
    if (c != '$' && c != '\\' && !has_reference_or_escape(text.substr(0, first))) return first;
    return first_top_level_match(text, [&](std::size_t pos) -> std::optional<std::size_t> {
        if (text[pos] == c) return pos;
        return std::nullopt;
    });
}

// ---- unterminated references ----
//
// The scan is defined recursively: find the end of each reference, then scan its inside on its
// own (down to depth 64), where an inner reference counts as unclosed when its end lies beyond
// the inside. Doing that literally walks a byte once per enclosing reference. Instead one pass
// keeps the references it is inside of on a fixed stack and tracks, per bracket kind, the depth
// at which each of them closes; an inner reference still open when its enclosing one closes is
// the unclosed one. The result is the same, the work linear, and nothing is allocated.

namespace {

constexpr std::size_t kNoFrame = npos;

std::size_t bracket_kind(char bracket) { return bracket == '{' || bracket == '}' ? 1 : 0; }

class UnclosedReferenceScan {
public:
    UnclosedReferenceScan(std::string_view text, bool inside, unsigned depth)
        : text_(text), inside_(inside), depth_(depth) {}

    std::optional<UnclosedReference> run() {
        std::size_t i = 0;
        while (i < text_.size()) {
            if (const std::size_t plain_end = plain_run_end(i); plain_end > i) {
                pass_plain_run(i, plain_end);
                i = plain_end;
                continue;
            }
            if (step(i)) break;
            ++i;
        }
        count_scanned(i);
        if (finished_) return result_;
        // Whatever is still open at the end of the text was never closed; the outermost of it
        // comes first in walk order.
        if (size_ > 0) return make_result(stack_[0], text_.size());
        return std::nullopt;
    }

private:
    // A reference the scan is inside of. No member initialisers, so that the stack below starts
    // unwritten: clearing all of its frames for every scan cost more than most scans. push()
    // writes every field.
    struct Frame {
        std::size_t dollar;
        std::size_t level;            // depth of its bracket kind just after its opener
        std::size_t outer_same_kind;  // next enclosing frame of the same bracket kind, or kNoFrame
        char opener;
        bool is_function;
        bool dollar_seen;  // a "$" in its inside: it ends at its matching closer
        bool walked;       // its inside is walked for references (depth below the cap)
    };

    // An unclosed reference found while the references around it are not yet known to close.
    struct Pending {
        std::size_t dollar = 0;
        char opener = '(';
        std::size_t text_end = 0;  // end of the text it was found unclosed in
    };

    // The bytes that step() does more with than pass over.
    static constexpr std::array<bool, 256> kSignificant = [] {
        std::array<bool, 256> table{};
        for (unsigned char c : std::string_view("(){}$#\\")) table[c] = true;
        return table;
    }();

    // End of the run of insignificant bytes that starts at `from`.
    std::size_t plain_run_end(std::size_t from) const {
        std::size_t i = from;
        while (i < text_.size() && !kSignificant[static_cast<unsigned char>(text_[i])]) ++i;
        return i;
    }

    // What step() does for every byte of a run of insignificant ones, in one go: a walk that
    // reaches the run passes over it, and the run ends any backslash run.
    void pass_plain_run(std::size_t from, std::size_t to) {
        const bool walking = !pending_ && (size_ == 0 || stack_[size_ - 1].walked);
        if (walking && next_walk_ >= from && next_walk_ < to) next_walk_ = to;
        backslashes_ = 0;
    }

    // Processes byte i; true when the scan has its answer.
    bool step(std::size_t i) {
        const char c = text_[i];
        if (c == ')' || c == '}') {
            if (close_at(i, bracket_kind(c))) return true;
        } else if (is_opener(c)) {
            ++level_[bracket_kind(c)];
        } else if (c == '$' && size_ > 0) {
            stack_[size_ - 1].dollar_seen = true;
        }
        if (!pending_ && i == next_walk_ && (size_ == 0 || stack_[size_ - 1].walked)) {
            if (walk(i)) return true;
        }
        backslashes_ = c == '\\' ? backslashes_ + 1 : 0;
        return false;
    }

    // Byte i is a closer of bracket kind `kind`; true when the scan has its answer.
    bool close_at(std::size_t i, std::size_t kind) {
        const std::size_t f = innermost_[kind];
        const bool ends = f != kNoFrame && (stack_[f].level == level_[kind] ||
                                            (!stack_[f].is_function && !stack_[f].dollar_seen));
        if (level_[kind] > 0) --level_[kind];
        if (!ends) return false;
        if (f + 1 < size_) {
            // References inside it are still open: the outermost of them is unclosed in its inside.
            const Frame& inner = stack_[f + 1];
            pending_ = Pending{inner.dollar, inner.opener, i};
        }
        pop_to(f);
        next_walk_ = i + 1;
        if (pending_ && size_ == 0) {
            result_ = make_result(*pending_);
            finished_ = true;
        }
        return finished_;
    }

    // Byte i is where the walk of the innermost walked text stands; true when the scan has its
    // answer.
    bool walk(std::size_t i) {
        const char c = text_[i];
        next_walk_ = i + 1;
        if (c == '#') {
            // A comment ends the outermost text, unless the "#" is escaped.
            if (size_ == 0 && !inside_ && backslashes_ % 2 == 0) {
                finished_ = true;
                return true;
            }
        } else if (c == '$') {
            if (i + 1 < text_.size() && is_opener(text_[i + 1])) push(i);
            next_walk_ = i + 2;
        }
        return false;
    }

    void push(std::size_t dollar) {
        const char opener = text_[dollar + 1];
        const std::size_t kind = bracket_kind(opener);
        stack_[size_] = Frame{
            .dollar = dollar,
            .level = level_[kind] + 1,
            .outer_same_kind = innermost_[kind],
            .opener = opener,
            .is_function = function_name_at(text_, dollar + 2).has_value(),
            .dollar_seen = false,
            .walked = depth_ + size_ < kMaxReferenceScanDepth,
        };
        innermost_[kind] = size_;
        ++size_;
    }

    // Removes frame f and every frame inside it.
    void pop_to(std::size_t f) {
        while (size_ > f) {
            --size_;
            innermost_[bracket_kind(stack_[size_].opener)] = stack_[size_].outer_same_kind;
        }
    }

    UnclosedReference make_result(const Frame& frame, std::size_t text_end) const {
        return make_result(Pending{frame.dollar, frame.opener, text_end});
    }

    // The function name is read within the text the reference was found unclosed in, as a scan
    // of that text alone would read it.
    UnclosedReference make_result(const Pending& found) const {
        UnclosedReference result;
        result.offset = found.dollar;
        result.closer = closer_for(found.opener);
        if (const auto name = function_name_at(text_.substr(0, found.text_end), found.dollar + 2)) {
            result.function = std::string(*name);
        }
        return result;
    }

    std::string_view text_;
    bool inside_;
    unsigned depth_;
    // Walked frames stop at the depth cap, and a frame beyond it is never walked, so one more
    // than the cap (plus the frame that hits it) always suffices.
    std::array<Frame, kMaxReferenceScanDepth + 2> stack_;  // frames [0, size_) are written
    std::size_t size_ = 0;
    std::array<std::size_t, 2> innermost_ = {kNoFrame, kNoFrame};
    std::array<std::size_t, 2> level_ = {0, 0};
    std::size_t next_walk_ = 0;
    std::size_t backslashes_ = 0;
    std::optional<Pending> pending_;
    std::optional<UnclosedReference> result_;
    bool finished_ = false;
};

// Whether the brackets of the text nest: each closer closes the innermost open bracket, of its
// own kind, and none stays open. Then every reference closes (a plain one at its first closer,
// any other at its matching one) with nothing open inside it, so the scan has nothing to find;
// this test is much cheaper than the scan. Nesting deeper than it tracks counts as not nesting.
bool brackets_nest(std::string_view text) {
    static constexpr std::array<std::uint8_t, 256> kBracket = [] {
        std::array<std::uint8_t, 256> table{};
        table['('] = 1;
        table['{'] = 2;
        table[')'] = 3;
        table['}'] = 4;
        return table;
    }();
    std::uint64_t braces = 0;  // per open bracket, innermost in the lowest bit: 1 for "{"
    unsigned open = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const std::uint8_t bracket = kBracket[static_cast<unsigned char>(text[i])];
        if (bracket == 0) continue;
        if (bracket <= 2) {
            if (open == 64) break;
            braces = braces << 1 | (bracket == 2);
            ++open;
        } else {
            if (open == 0 || (braces & 1) != (bracket == 4)) break;
            braces >>= 1;
            --open;
        }
    }
    count_scanned(i);
    return i == text.size() && open == 0;
}

}  // namespace

std::optional<UnclosedReference> find_unterminated_reference(std::string_view text, bool inside, unsigned depth) {
    if (text.find('$') == npos || brackets_nest(text)) return std::nullopt;
    return UnclosedReferenceScan(text, inside, depth).run();
}

// ---- call arguments ----

std::vector<CallArgument> split_call_arguments(std::string_view text, std::size_t start, std::size_t end,
                                               char opener, std::size_t most) {
    end = std::min(end, text.size());
    start = std::min(start, end);
    const char closer = closer_for(opener);
    std::vector<CallArgument> pieces;
    std::size_t depth = 0;
    std::size_t piece_start = start;
    for (std::size_t i = start; i < end && pieces.size() + 1 < most; ++i) {
        const char c = text[i];
        if (c == opener) {
            ++depth;
        } else if (c == closer) {
            if (depth > 0) --depth;
        } else if (c == ',' && depth == 0) {
            pieces.push_back({piece_start, i});
            piece_start = i + 1;
        }
    }
    pieces.push_back({piece_start, end});
    return pieces;
}

// ---- unexpanded ranges ----
//
// Literally, every call would be cut with its own walk, which is quadratic for deeply nested
// calls and for many unclosed ones. Instead one pass matches the brackets of both kinds with a
// stack each and hands every comma to the call whose argument level it lies on; the calls are
// then judged in the order of their openers.

namespace {

enum class ConditionalFunction { If, And, Or, Foreach };

std::optional<ConditionalFunction> conditional_function(std::string_view name) {
    if (name == "if") return ConditionalFunction::If;
    if (name == "and") return ConditionalFunction::And;
    if (name == "or") return ConditionalFunction::Or;
    if (name == "foreach") return ConditionalFunction::Foreach;
    return std::nullopt;
}

// Cheap test before any allocation: does a "$(" or "${" start an if, and, or or foreach call?
bool may_hold_conditional_call(std::string_view text) {
    for (std::size_t i = text.find('$'); i != npos && i + 1 < text.size(); i = text.find('$', i + 1)) {
        if (!is_opener(text[i + 1])) continue;
        const auto name = function_name_at(text, i + 2);
        if (name && conditional_function(*name)) return true;
    }
    return false;
}

constexpr std::size_t kNone = npos;

struct ConditionalCall {
    ConditionalFunction function = ConditionalFunction::If;
    std::size_t args_start = 0;  // after the name and the white space after it
    std::size_t closer = kNone;
    std::size_t first_comma = kNone;  // into the comma links
    std::size_t last_comma = kNone;
};

struct CommaLink {
    std::size_t offset = 0;
    std::size_t next = kNone;
};

struct ConditionalCalls {
    std::vector<ConditionalCall> calls;  // in the order of their openers
    std::vector<CommaLink> commas;       // each call's top-level commas, chained in text order

    void add_comma(std::size_t call, std::size_t offset) {
        const std::size_t link = commas.size();
        commas.push_back({offset, kNone});
        ConditionalCall& target = calls[call];
        if (target.last_comma == kNone) {
            target.first_comma = link;
        } else {
            commas[target.last_comma].next = link;
        }
        target.last_comma = link;
    }
};

std::size_t skip_white_space(std::string_view text, std::size_t offset) {
    while (const std::size_t length = white_space_length_at(text, offset)) offset += length;
    return offset;
}

// One pass over the text. A call counts only where the "$" is one that the reading walk stops
// at, so the second "$" of "$$" never opens one.
ConditionalCalls collect_conditional_calls(std::string_view text) {
    ConditionalCalls found;
    std::array<std::vector<std::size_t>, 2> open;  // per bracket kind: the call an opener starts, or kNone
    bool after_walked_dollar = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (is_opener(c)) {
            std::size_t call = kNone;
            if (after_walked_dollar) {
                const auto name = function_name_at(text, i + 1);
                const auto function = name ? conditional_function(*name) : std::nullopt;
                if (function) {
                    call = found.calls.size();
                    found.calls.push_back({*function, skip_white_space(text, i + 1 + name->size())});
                }
            }
            open[bracket_kind(c)].push_back(call);
        } else if (c == ')' || c == '}') {
            auto& stack = open[bracket_kind(c)];
            if (!stack.empty()) {
                if (stack.back() != kNone) found.calls[stack.back()].closer = i;
                stack.pop_back();
            }
        } else if (c == ',') {
            for (const auto& stack : open) {
                if (!stack.empty() && stack.back() != kNone) found.add_comma(stack.back(), i);
            }
        }
        after_walked_dollar = c == '$' && !after_walked_dollar;
    }
    count_scanned(text.size());
    return found;
}

// The arguments of a closed call: cut at its commas, at most `most` pieces.
void cut_arguments(const ConditionalCalls& found, const ConditionalCall& call, std::size_t most,
                   std::vector<CallArgument>& pieces) {
    pieces.clear();
    std::size_t piece_start = call.args_start;
    for (std::size_t link = call.first_comma; link != kNone && pieces.size() + 1 < most;
         link = found.commas[link].next) {
        pieces.push_back({piece_start, found.commas[link].offset});
        piece_start = found.commas[link].offset + 1;
    }
    pieces.push_back({piece_start, call.closer});
    count_scanned(pieces.size());
}

std::size_t most_pieces(ConditionalFunction function) {
    return function == ConditionalFunction::If || function == ConditionalFunction::Foreach ? 3 : kUnlimitedPieces;
}

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

std::string_view trimmed_piece(std::string_view text, const CallArgument& piece) {
    return trim(text.substr(piece.start, piece.end - piece.start));
}

void append_pieces_from(std::span<const CallArgument> pieces, std::size_t first, Ranges& ranges) {
    for (const CallArgument& piece : pieces.subspan(std::min(first, pieces.size()))) {
        ranges.emplace_back(piece.start, piece.end);
    }
}

// Appends the pieces that literal arguments keep Make from ever expanding.
void append_dead_pieces(std::string_view text, ConditionalFunction function, std::span<const CallArgument> pieces,
                        Ranges& ranges) {
    switch (function) {
        case ConditionalFunction::If: {
            const std::string_view condition = trimmed_piece(text, pieces[0]);
            if (contains_variable_reference(condition)) return;
            const std::size_t dead = condition.empty() ? 1 : 2;
            if (dead < pieces.size()) ranges.emplace_back(pieces[dead].start, pieces[dead].end);
            return;
        }
        case ConditionalFunction::And:
        case ConditionalFunction::Or: {
            // "and" stops at the first empty piece, "or" at the first non-empty one.
            const bool decides_when_empty = function == ConditionalFunction::And;
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                const std::string_view piece = trimmed_piece(text, pieces[k]);
                if (contains_variable_reference(piece)) return;
                if (piece.empty() == decides_when_empty) {
                    append_pieces_from(pieces, k + 1, ranges);
                    return;
                }
            }
            return;
        }
        case ConditionalFunction::Foreach:
            if (pieces.size() == 3 && trimmed_piece(text, pieces[1]).empty()) {
                append_pieces_from(pieces, 2, ranges);
            }
            return;
    }
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> unexpanded_ranges(std::string_view text) {
    Ranges ranges;
    if (text.size() < 2 || !may_hold_conditional_call(text)) return ranges;
    const ConditionalCalls found = collect_conditional_calls(text);
    std::vector<CallArgument> pieces;
    for (const ConditionalCall& call : found.calls) {
        if (call.closer == kNone) continue;
        cut_arguments(found, call, most_pieces(call.function), pieces);
        append_dead_pieces(text, call.function, pieces, ranges);
    }
    return ranges;
}

namespace detail {

std::size_t scanned_bytes() { return scanned_bytes_counter; }

void reset_scanned_bytes() { scanned_bytes_counter = 0; }

}  // namespace detail

}  // namespace oxle::syntax
