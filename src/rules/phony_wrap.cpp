/*
 * Lays a ".PHONY:" name list out over backslash-continued lines, and picks the terminator a
 * rewrite should use at a given line. line_ending walks the text feed by feed to the requested
 * line. wrap_phony_declaration fills each line greedily, counting characters with utf8::char_count
 * rather than bytes, so `width` limits characters.
 */
#include "rules/phony_wrap.h"

#include "base/utf8.h"

namespace oxle::rules {
namespace {

constexpr std::string_view kPhonyHead = ".PHONY:";
constexpr std::string_view kContinuation = " \\";
constexpr std::string_view kContinuationIndent = "        ";

std::string_view fallback_ending(std::string_view text) {
    return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

}  // namespace

std::string_view line_ending(std::string_view text, std::uint64_t line) {
    const std::uint64_t wanted = line == 0 ? 1 : line;
    std::size_t start = 0;
    for (std::uint64_t number = 1; number < wanted; ++number) {
        const std::size_t feed = text.find('\n', start);
        // The text has fewer lines than requested, so the line lies past the end.
        if (feed == std::string_view::npos) return fallback_ending(text);
        start = feed + 1;
    }
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) return fallback_ending(text);
    // `feed > start` also keeps an empty first line (feed 0) from reading the byte before the
    // text.
    return feed > start && text[feed - 1] == '\r' ? "\r\n" : "\n";
}

std::string wrap_phony_declaration(const std::vector<std::string>& words, std::string_view comment,
                                   std::string_view ending, std::uint64_t width) {
    const std::size_t comment_length = utf8::char_count(comment);
    std::string result;
    std::string current(kPhonyHead);
    std::size_t current_length = kPhonyHead.size();  // characters, carried along with `current`
    for (std::size_t i = 0; i < words.size(); ++i) {
        const bool last = i + 1 == words.size();
        // The last word must leave room for the comment instead of " \". With width 20, ".PHONY:
        // all" is 11 characters: a next word of 6 characters gives 11+1+6+2 = 19 and fits, but one
        // of 8 gives 22 and breaks the line first.
        const std::size_t reserve = last ? comment_length : kContinuation.size();
        const std::size_t word_length = utf8::char_count(words[i]);
        // After a break `current` is the indent, which already ends in a space, so no extra blank
        // is counted or added.
        const std::size_t separator = current.ends_with(' ') ? 0 : 1;
        // The `current != kPhonyHead` test keeps the first word on the head line however long it
        // is, so no ".PHONY: \" line with no names is written.
        if (current_length + separator + word_length + reserve > width && current != kPhonyHead) {
            result += current;
            result += kContinuation;
            result += ending;
            current.assign(kContinuationIndent);
            current_length = kContinuationIndent.size();
        }
        if (!current.ends_with(' ')) {
            current += ' ';
            ++current_length;
        }
        current += words[i];
        current_length += word_length;
    }
    current += comment;
    result += current;
    return result;
}

}  // namespace oxle::rules
