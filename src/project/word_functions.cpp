/*
 * Computes the values of Make's text functions, such as subst, patsubst, filter, sort and word,
 * from arguments already expanded to strings. apply_word_function looks the name up in a fixed
 * table and hands the arguments, wrapped so that a missing one reads as empty, to the function in
 * that entry. Most functions split their input with split_words and build the result through
 * JoinedText, which puts single spaces between items. Once the length limit would be passed,
 * JoinedText drops its text and stays overflowed, so finish turns the result into a TooLong
 * failure. filter, filter-out and patsubst share their matching through pattern_stem and
 * pattern_substitute.
 */
#include "project/word_functions.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "base/white_space.h"

namespace oxle::project {
namespace {

// Offset of the first match of `needle` in `haystack` at or after `from`, in time linear in both
// (Knuth-Morris-Pratt), so hostile values cannot make subst or findstring quadratic.
class SubstringFinder {
public:
    // Builds the failure table: failure_[i] is the length of the longest proper prefix of the
    // needle that also ends at position i. For "abab" it is 0, 0, 1, 2, so after a mismatch the
    // search resumes from that prefix instead of rescanning.
    explicit SubstringFinder(std::string_view needle) : needle_(needle), failure_(needle.size(), 0) {
        for (std::size_t i = 1, k = 0; i < needle.size(); ++i) {
            while (k > 0 && needle[i] != needle[k]) k = failure_[k - 1];
            if (needle[i] == needle[k]) ++k;
            failure_[i] = k;
        }
    }

    // An empty needle matches at `from` itself, or nowhere once `from` is past the end. Otherwise
    // k counts the needle bytes matched so far and falls back through the failure table on a
    // mismatch, so a match ending at i starts at i + 1 - k.
    std::optional<std::size_t> find(std::string_view haystack, std::size_t from) const {
        if (needle_.empty()) return from <= haystack.size() ? std::optional(from) : std::nullopt;
        for (std::size_t i = from, k = 0; i < haystack.size(); ++i) {
            while (k > 0 && haystack[i] != needle_[k]) k = failure_[k - 1];
            if (haystack[i] == needle_[k]) ++k;
            if (k == needle_.size()) return i + 1 - k;
        }
        return std::nullopt;
    }

private:
    std::string_view needle_;
    std::vector<std::size_t> failure_;
};

// Turns an overflowed JoinedText into the TooLong failure, shared by every function that builds
// its result this way.
WordFunctionResult finish(JoinedText&& text) {
    if (auto value = std::move(text).finish()) return std::move(*value);
    return std::unexpected(WordFunctionFailure::TooLong);
}

// The arguments of one call; a missing one reads as empty.
class Arguments {
public:
    explicit Arguments(std::span<const std::string> values) : values_(values) {}
    // Numbers start at 1, as in Make's first, second and third argument; any number beyond the
    // supplied arguments gives an empty view, which is how missing arguments read as empty.
    std::string_view operator[](std::size_t number) const {
        return number <= values_.size() ? std::string_view(values_[number - 1]) : std::string_view();
    }

private:
    std::span<const std::string> values_;
};

// The part of a word after its last "/" (the whole word without one).
std::string_view last_component(std::string_view word) {
    const std::size_t slash = word.rfind('/');
    return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

// Offset in `word` of the last "." of its last component, or none.
std::optional<std::size_t> last_component_dot(std::string_view word) {
    const std::string_view component = last_component(word);
    const std::size_t dot = component.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    // Maps the dot from the component back to the whole word. For "dir/x.tar.gz" the component
    // "x.tar.gz" has its last dot at 5, so the offset is 12 - 8 + 5 = 9. A dot only in a directory
    // part, as in "a.b/c", gives none.
    return word.size() - component.size() + dot;
}

// Filter patterns, with the exact ones in a hash set so long word lists stay linear.
class PatternSet {
public:
    // Patterns are views of the argument text, which must outlive the set. A pattern without "%"
    // can only match itself, so it goes into the hash set and skips the stem test.
    explicit PatternSet(std::string_view patterns) {
        for (std::string_view word : split_words(patterns)) {
            if (word.find('%') == std::string_view::npos) {
                exact_.insert(word);
            } else {
                with_percent_.push_back(word);
            }
        }
    }
    bool matches(std::string_view word) const {
        if (exact_.contains(word)) return true;
        return std::ranges::any_of(with_percent_,
                                   [&](std::string_view pattern) { return pattern_stem(pattern, word).has_value(); });
    }

private:
    std::unordered_set<std::string_view> exact_;
    std::vector<std::string_view> with_percent_;
};

// Shared by filter and filter-out: a word is kept when its match result equals keep_matching, with
// input order and duplicates preserved.
WordFunctionResult words_where(std::string_view text, const PatternSet& patterns, bool keep_matching) {
    JoinedText out;
    for (std::string_view word : split_words(text)) {
        if (patterns.matches(word) == keep_matching) out.append_item(word);
    }
    return finish(std::move(out));
}

WordFunctionResult subst(Arguments args) {
    const std::string_view from = args[1], to = args[2], text = args[3];
    JoinedText out;
    // An empty search string is treated as matching only at the end, so the result is the text
    // with `to` appended. A zero-length match would otherwise never advance `done`.
    if (from.empty()) {
        out.append(text);
        out.append(to);
        return finish(std::move(out));
    }
    const SubstringFinder finder(from);
    std::size_t done = 0;
    // Matches do not overlap, because the scan resumes after each replaced occurrence. Breaking on
    // overflow stops early; the final append is then ignored and finish reports TooLong.
    while (auto found = finder.find(text, done)) {
        out.append(text.substr(done, *found - done));
        out.append(to);
        done = *found + from.size();
        if (out.overflowed()) break;
    }
    out.append(text.substr(done));
    return finish(std::move(out));
}

WordFunctionResult patsubst(Arguments args) {
    if (auto value = substitute_words(args[1], args[2], args[3])) return std::move(*value);
    return std::unexpected(WordFunctionFailure::TooLong);
}

WordFunctionResult strip(Arguments args) {
    JoinedText out;
    for (std::string_view word : split_words(args[1])) out.append_item(word);
    return finish(std::move(out));
}

WordFunctionResult findstring(Arguments args) {
    const std::string_view find = args[1];
    // Searches the second argument as plain text, across word boundaries. The result is the search
    // string itself, or empty when it is absent; an empty search string always matches and yields
    // empty either way.
    if (SubstringFinder(find).find(args[2], 0)) return std::string(find);
    return std::string();
}

WordFunctionResult filter(Arguments args) { return words_where(args[2], PatternSet(args[1]), true); }

WordFunctionResult filter_out(Arguments args) { return words_where(args[2], PatternSet(args[1]), false); }

WordFunctionResult sort(Arguments args) {
    std::vector<std::string_view> words = split_words(args[1]);
    // Orders words bytewise, as string_view comparison does, then drops adjacent duplicates, so "b
    // a b" becomes "a b".
    std::ranges::sort(words);
    const auto duplicates = std::ranges::unique(words);
    words.erase(duplicates.begin(), duplicates.end());
    JoinedText out;
    for (std::string_view word : words) out.append_item(word);
    return finish(std::move(out));
}

WordFunctionResult word(Arguments args) {
    const auto n = parse_word_index(args[1]);
    if (!n) return std::unexpected(WordFunctionFailure::BadIndex);
    const std::vector<std::string_view> words = split_words(args[2]);
    // Index 1 is the first word. An index past the last word gives an empty result rather than a
    // failure, while zero and non-numbers were already refused by parse_word_index.
    if (*n > words.size()) return std::string();
    return std::string(words[*n - 1]);
}

WordFunctionResult wordlist(Arguments args) {
    const auto first = parse_word_index(args[1]);
    const auto last = parse_word_index(args[2]);
    if (!first || !last) return std::unexpected(WordFunctionFailure::BadIndex);
    const std::vector<std::string_view> words = split_words(args[3]);
    JoinedText out;
    // Takes words first through last, clipped to the word count. When first exceeds last or the
    // count, the loop never runs and the result is empty; "2" and "9" over "a b c" yield "b c".
    for (std::uint64_t i = *first; i <= *last && i <= words.size(); ++i) out.append_item(words[i - 1]);
    return finish(std::move(out));
}

WordFunctionResult words(Arguments args) { return std::to_string(split_words(args[1]).size()); }

WordFunctionResult firstword(Arguments args) {
    const std::vector<std::string_view> words = split_words(args[1]);
    return words.empty() ? std::string() : std::string(words.front());
}

WordFunctionResult lastword(Arguments args) {
    const std::vector<std::string_view> words = split_words(args[1]);
    return words.empty() ? std::string() : std::string(words.back());
}

WordFunctionResult join(Arguments args) {
    const std::vector<std::string_view> left = split_words(args[1]);
    const std::vector<std::string_view> right = split_words(args[2]);
    JoinedText out;
    // Pairs words by position and concatenates each pair with no space between them; the longer
    // list's leftover words stand alone, so "a b" and "1 2 3" give "a1 b2 3".
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        out.next_item();
        if (i < left.size()) out.append(left[i]);
        if (i < right.size()) out.append(right[i]);
    }
    return finish(std::move(out));
}

WordFunctionResult dir(Arguments args) {
    JoinedText out;
    for (std::string_view word : split_words(args[1])) {
        const std::size_t slash = word.rfind('/');
        // Keeps everything up to and including the last "/", so "src/x.c" gives "src/"; a word
        // without one gives "./".
        out.append_item(slash == std::string_view::npos ? std::string_view("./") : word.substr(0, slash + 1));
    }
    return finish(std::move(out));
}

WordFunctionResult notdir(Arguments args) {
    JoinedText out;
    for (std::string_view word : split_words(args[1])) out.append_item(last_component(word));
    return finish(std::move(out));
}

WordFunctionResult suffix(Arguments args) {
    JoinedText out;
    for (std::string_view word : split_words(args[1])) {
        // Words whose last component has no dot contribute nothing, so the result can have fewer
        // words than the input.
        if (const auto dot = last_component_dot(word)) out.append_item(word.substr(*dot));
    }
    return finish(std::move(out));
}

WordFunctionResult basename(Arguments args) {
    JoinedText out;
    for (std::string_view word : split_words(args[1])) {
        const auto dot = last_component_dot(word);
        // Cuts each word at the dot that suffix would start from, so "dir/x.tar.gz" gives
        // "dir/x.tar"; a word without such a dot is kept whole.
        out.append_item(dot ? word.substr(0, *dot) : word);
    }
    return finish(std::move(out));
}

WordFunctionResult addprefix(Arguments args) {
    JoinedText out;
    for (std::string_view word : split_words(args[2])) {
        // The prefix and the word form one item with no space between them; the loop stops at the
        // first overflow instead of walking the remaining words.
        out.next_item();
        out.append(args[1]);
        out.append(word);
        if (out.overflowed()) break;
    }
    return finish(std::move(out));
}

WordFunctionResult addsuffix(Arguments args) {
    JoinedText out;
    for (std::string_view word : split_words(args[2])) {
        out.next_item();
        out.append(word);
        out.append(args[1]);
        if (out.overflowed()) break;
    }
    return finish(std::move(out));
}

struct WordFunction {
    std::string_view name;
    WordFunctionResult (*apply)(Arguments);
};

// The table's length matches the header's count of 19, and find_word_function searches it linearly
// by exact name.
constexpr std::array<WordFunction, 19> kWordFunctions = {{
    {"subst", subst},         {"patsubst", patsubst},   {"strip", strip},         {"findstring", findstring},
    {"filter", filter},       {"filter-out", filter_out}, {"sort", sort},         {"word", word},
    {"wordlist", wordlist},   {"words", words},         {"firstword", firstword}, {"lastword", lastword},
    {"join", join},           {"dir", dir},             {"notdir", notdir},       {"suffix", suffix},
    {"basename", basename},   {"addprefix", addprefix}, {"addsuffix", addsuffix},
}};

const WordFunction* find_word_function(std::string_view name) {
    for (const WordFunction& function : kWordFunctions) {
        if (function.name == name) return &function;
    }
    return nullptr;
}

}  // namespace

// " +007 " trims to "+007", drops the sign and reads 7; "0", "-1", "" and "1x" are all refused.
std::optional<std::uint64_t> parse_word_index(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Rejects before multiplying: value * 10 + digit fits in 64 bits exactly when value is at
        // most (UINT64_MAX - digit) / 10 under integer division.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value == 0) return std::nullopt;
    return value;
}

std::optional<std::string_view> pattern_stem(std::string_view pattern, std::string_view word) {
    const std::size_t percent = pattern.find('%');
    if (percent == std::string_view::npos) {
        // An exact match still yields a value, an empty view into the word, so callers can tell a
        // match from no match.
        return pattern == word ? std::optional(word.substr(0, 0)) : std::nullopt;
    }
    const std::string_view prefix = pattern.substr(0, percent);
    const std::string_view suffix = pattern.substr(percent + 1);
    // The length test comes first so that prefix and suffix cannot share bytes. "ab%ba" against
    // "aba" starts with "ab" and ends with "ba", but it is refused because it is shorter than the
    // 4 bytes they need. "%.c" against "main.c" gives the stem "main".
    if (word.size() < prefix.size() + suffix.size()) return std::nullopt;
    if (!word.starts_with(prefix) || !word.ends_with(suffix)) return std::nullopt;
    return word.substr(prefix.size(), word.size() - prefix.size() - suffix.size());
}

std::string pattern_substitute(std::string_view replacement, std::string_view stem) {
    const std::size_t percent = replacement.find('%');
    if (percent == std::string_view::npos) return std::string(replacement);
    std::string out;
    // Only the first "%" is replaced; the reserve counts the replacement minus that one byte, plus
    // the stem.
    out.reserve(replacement.size() - 1 + stem.size());
    out.append(replacement.substr(0, percent));
    out.append(stem);
    out.append(replacement.substr(percent + 1));
    return out;
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        // A nonzero length means a blank starts at i, and the whole blank is skipped. Otherwise
        // the word runs to the next blank as find_white_space reports it, so a text made only of
        // blanks gives no words.
        if (const std::size_t blank = white_space_length_at(text, i)) {
            i += blank;
            continue;
        }
        const std::size_t end = find_white_space(text, i);
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

std::optional<std::string> substitute_words(std::string_view pattern, std::string_view replacement,
                                            std::string_view text) {
    JoinedText out;
    for (std::string_view word : split_words(text)) {
        // next_item comes before the stem test so that each word, replaced or not, takes its
        // place. patsubst reaches this through its own wrapper.
        out.next_item();
        const auto stem = pattern_stem(pattern, word);
        if (stem) {
            out.append(pattern_substitute(replacement, *stem));
        } else {
            out.append(word);
        }
        if (out.overflowed()) break;
    }
    return std::move(out).finish();
}

void JoinedText::next_item() {
    // The separator goes through append, so it counts toward the length limit like any other text.
    if (!first_) append(" ");
    first_ = false;
}

void JoinedText::append(std::string_view part) {
    if (overflowed_) return;
    // Written as a subtraction so the test cannot wrap: text_ never grows past
    // kMaxExpansionLength, so the difference is the room left. On overflow the buffer is released,
    // and every later append returns at once.
    if (part.size() > kMaxExpansionLength - text_.size()) {
        overflowed_ = true;
        text_.clear();
        text_.shrink_to_fit();
        return;
    }
    text_.append(part);
}

// Rvalue-qualified because it moves the text out; it is called once, on a JoinedText that is about
// to be dropped.
std::optional<std::string> JoinedText::finish() && {
    if (overflowed_) return std::nullopt;
    return std::move(text_);
}

bool is_word_function(std::string_view name) { return find_word_function(name) != nullptr; }

WordFunctionResult apply_word_function(std::string_view name, std::span<const std::string> arguments) {
    const WordFunction* function = find_word_function(name);
    // The name must be one in the table, as is_word_function checks; each function reads its
    // arguments by number through the wrapper.
    return function->apply(Arguments(arguments));
}

}  // namespace oxle::project
