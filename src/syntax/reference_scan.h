#pragma once
// Scanners that find the variable references of Make text and the positions outside them.
// All positions are byte offsets into the text given; "not found" and "unterminated" are
// ordinary results, never errors.

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace oxle::syntax {

// The GNU Make functions the scanners recognise after "$(" or "${".
inline constexpr std::array<std::string_view, 39> make_function_names = {
    "subst",     "patsubst", "strip",    "findstring", "filter",  "filter-out", "sort",
    "word",      "wordlist", "words",    "firstword",  "lastword", "dir",       "notdir",
    "suffix",    "basename", "addsuffix", "addprefix", "join",    "wildcard",   "realpath",
    "abspath",   "if",       "or",       "and",        "intcmp",  "foreach",    "let",
    "file",      "call",     "value",    "eval",       "origin",  "flavor",     "shell",
    "error",     "warning",  "info",     "guile",
};

bool is_make_function_name(std::string_view word);

// The function named by the word at `start` (just after "$(" or "${"): the bytes up to the
// first ASCII blank (space, TAB, LF, FF, CR) or the end of the text. None when that word is
// not one of `make_function_names`, so "$(info)" and "$(if,a)" are variable references.
std::optional<std::string_view> function_name_at(std::string_view text, std::size_t start);

// ")" for "(", "}" for "{".
constexpr char closer_for(char opener) { return opener == '{' ? '}' : ')'; }

// Byte length of the character at `offset`, never reaching past the end of the text.
std::size_t char_length_at(std::string_view text, std::size_t offset);

// Offset of the closer that ends the reference whose opener ("(" or "{") lies just before
// `start`, or none when the reference is never closed.
std::optional<std::size_t> find_reference_end(std::string_view text, std::size_t start, char opener);

// Length of the reference starting at the "$" at `dollar`: 1 for a final lone "$", 2 for "$$"
// or "$x" (x one byte), 1 + the UTF-8 length of x otherwise, through the closer for "$(" and
// "${"; none when such a reference is unterminated.
std::optional<std::size_t> reference_length(std::string_view text, std::size_t dollar);

// Whether reference_length finds a reference opened by "$(" or "${" terminated, asked for many
// openers of one text at offsets that never decrease. The brackets of the text are matched once,
// on the first question that needs them, and the searches move forward only, so all questions
// together cost time linear in the text, however deeply its references nest (asking
// reference_length at each opener of a deep nest walks the nest again each time). Borrows the
// text.
class ReferenceTermination {
public:
    explicit ReferenceTermination(std::string_view text);

    // `dollar`: a "$" followed by "(" or "{", at or after the previous question's.
    bool is_terminated(std::size_t dollar);

private:
    std::size_t next_at_or_after(std::size_t& cursor, std::size_t from, char c) const;
    void match_brackets();

    std::string_view text_;
    bool brackets_matched_ = false;
    std::vector<bool> unmatched_;  // per offset: an opener that no closer of its kind matches
    std::size_t next_paren_ = 0;
    std::size_t next_brace_ = 0;
    std::size_t next_dollar_ = 0;
};

// The offsets of the characters of a text that lie outside every reference and are not
// escaped by a backslash, in order. Iteration stops at an unterminated reference.
// Usage: for (std::size_t pos : top_level_positions(text)) ...
class TopLevelPositions {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::size_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::size_t*;
        using reference = std::size_t;

        iterator() = default;
        std::size_t operator*() const { return pos_; }
        iterator& operator++() {
            if (pos_ != kDone) settle(pos_ + std::min(utf8::sequence_length(static_cast<unsigned char>(text_[pos_])),
                                                      text_.size() - pos_));
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        // Any two finished iterators are equal, so comparison with end() ends the loop.
        bool operator==(const iterator& other) const { return pos_ == other.pos_; }

    private:
        friend class TopLevelPositions;
        static constexpr std::size_t kDone = std::numeric_limits<std::size_t>::max();
        iterator(std::string_view text, std::size_t from) : text_(text) { settle(from); }

        // Moves to the first top-level position at or after `from`, or finishes. Inline because
        // the callers walk every character of a line; only "$" and "\\" leave the loop.
        void settle(std::size_t from) {
            std::size_t i = from;
            while (i < text_.size()) {
                const char c = text_[i];
                if (c != '$' && c != '\\') {
                    pos_ = i;
                    return;
                }
                if (!skip_reference_or_escape(i)) break;
            }
            pos_ = kDone;
        }

        // Moves `i` past the reference or escape at it; false at an unterminated reference,
        // after which nothing is top-level.
        bool skip_reference_or_escape(std::size_t& i) const;

        std::string_view text_;
        std::size_t pos_ = kDone;
    };

    // Starting at `from` yields the positions at or after it, as starting at 0 does, when every
    // byte before it is plain (see is_plain_top_level_byte).
    explicit TopLevelPositions(std::string_view text, std::size_t from = 0) : text_(text), from_(from) {}
    iterator begin() const { return iterator(text_, from_); }
    iterator end() const { return iterator(); }

private:
    std::string_view text_;
    std::size_t from_;
};

inline TopLevelPositions top_level_positions(std::string_view text) { return TopLevelPositions(text); }

// An ASCII byte other than "$" and "\\": a top-level position of its own, one byte long.
constexpr bool is_plain_top_level_byte(char c) {
    return c != '$' && c != '\\' && static_cast<unsigned char>(c) < 0x80;
}

// Whether the text holds a "$" or a backslash; when it holds neither, each of its positions is
// top-level. Two byte searches, which beat a test of each byte on all but the shortest texts.
inline bool has_reference_or_escape(std::string_view text) {
    return text.find('$') != std::string_view::npos || text.find('\\') != std::string_view::npos;
}

// The first non-empty answer of `match(position)` over the top-level positions of `text`, in
// order. The leading run of plain bytes, which is most of a typical line, is tested without the
// walk's stepping.
template <class Match>
auto first_top_level_match(std::string_view text, Match match) -> decltype(match(std::size_t{0})) {
    std::size_t i = 0;
    for (; i < text.size() && is_plain_top_level_byte(text[i]); ++i) {
        if (auto found = match(i)) return found;
    }
    for (std::size_t position : TopLevelPositions(text, i)) {
        if (auto found = match(position)) return found;
    }
    return {};
}

// The first top-level position holding the ASCII character `c`, or none. Nothing after an
// unterminated reference is ever found.
std::optional<std::size_t> find_top_level_char(std::string_view text, char c);

// A reference that is never closed.
struct UnclosedReference {
    std::optional<std::string> function;  // the function name when the reference is a call
    std::size_t offset = 0;               // its "$", in the text of the outermost call
    char closer = ')';                    // the missing closer

    bool operator==(const UnclosedReference&) const = default;
};

// Nesting depth at which the scan stops descending into the references it meets.
inline constexpr unsigned kMaxReferenceScanDepth = 64;

// The first reference of `text` that is never closed, in walk order, looking inside closed
// references too. `inside` tells whether the text is itself the inside of a reference (then
// "#" starts no comment); top-level callers pass depth 0.
std::optional<UnclosedReference> find_unterminated_reference(std::string_view text, bool inside,
                                                             unsigned depth = 0);

// One raw argument of a function call; `end` is at the comma or closer that ends it.
struct CallArgument {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const CallArgument&) const = default;
};

inline constexpr std::size_t kUnlimitedPieces = std::numeric_limits<std::size_t>::max();

// Cuts the argument text [start, end) of a call at the commas outside nested brackets of the
// call's own kind (`opener`), into at most `most` pieces; the last piece keeps later commas.
std::vector<CallArgument> split_call_arguments(std::string_view text, std::size_t start, std::size_t end,
                                               char opener, std::size_t most);

// The argument texts of "if", "and", "or" and "foreach" calls that Make never expands because
// their literal arguments decide so, as (start, end) byte ranges in the order found.
std::vector<std::pair<std::size_t, std::size_t>> unexpanded_ranges(std::string_view text);

namespace detail {
// Bytes walked by the scanners of this thread since the last reset; tests use it to bound the
// work done on hostile input without timing it.
std::size_t scanned_bytes();
void reset_scanned_bytes();
}  // namespace detail

}  // namespace oxle::syntax
