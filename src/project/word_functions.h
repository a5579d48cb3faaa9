#pragma once
// The text side of Make's word functions: pure operations on already expanded argument values.
// Results longer than kMaxExpansionLength are refused rather than built.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "project/expander.h"

namespace oxle::project {

// An index for word and wordlist: trimmed, an optional "+", decimal digits, at most 64 bits,
// never zero.
std::optional<std::uint64_t> parse_word_index(std::string_view text);

// The stem by which `pattern` matches `word`: around the first "%" of the pattern, or the empty
// stem for an exact match of a pattern without "%"; none when it does not match.
std::optional<std::string_view> pattern_stem(std::string_view pattern, std::string_view word);

// The replacement with its first "%" replaced by the stem; without "%" unchanged.
std::string pattern_substitute(std::string_view replacement, std::string_view stem);

// The words of a text: maximal runs of non-White_Space characters.
std::vector<std::string_view> split_words(std::string_view text);

// Each word of `text` matched by `pattern` replaced by `replacement` with its stem, others kept,
// joined by single spaces; none when the result would be too long.
std::optional<std::string> substitute_words(std::string_view pattern, std::string_view replacement,
                                            std::string_view text);

// Items joined by single spaces (an empty item still takes its place), refusing to grow past
// kMaxExpansionLength.
class JoinedText {
public:
    // Starts the next item: a space before every item but the first.
    void next_item();
    void append(std::string_view part);
    void append_item(std::string_view item) {
        next_item();
        append(item);
    }
    bool overflowed() const { return overflowed_; }
    // The text, or none once it overflowed.
    std::optional<std::string> finish() &&;

private:
    std::string text_;
    bool first_ = true;
    bool overflowed_ = false;
};

enum class WordFunctionFailure : std::uint8_t {
    BadIndex,  // word or wordlist with an index that is not a positive number
    TooLong,   // the result would exceed kMaxExpansionLength
};

using WordFunctionResult = std::expected<std::string, WordFunctionFailure>;

// True for the 19 functions computed from their expanded arguments alone.
bool is_word_function(std::string_view name);

// The value of a word function for its expanded arguments; missing arguments are empty and
// extra ones are ignored. `name` must satisfy is_word_function.
WordFunctionResult apply_word_function(std::string_view name, std::span<const std::string> arguments);

}  // namespace oxle::project
