/*
 * Splits a ".PHONY:" words part into names, but only when the list would read the same once
 * rejoined with other blanks. Any forbidden character, or any white space other than an ASCII
 * space or tab, rejects the whole part. Otherwise runs of spaces and tabs separate the names.
 */
#include "rules/phony_names.h"

#include "base/white_space.h"

namespace oxle::rules {
namespace {

constexpr std::string_view kNotInPlainNames = "\\$=;|#";

bool is_name_separator(char c) { return c == ' ' || c == '\t'; }

// White space other than the ASCII blanks that separate names.
bool holds_other_white_space(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t length = white_space_length_at(text, offset);
        if (length != 0 && !is_name_separator(text[offset])) return true;
        // A zero length means no white space starts here, so step one byte; otherwise skip the
        // whole sequence the helper measured.
        offset += length != 0 ? length : 1;
    }
    return false;
}

}  // namespace

std::optional<std::vector<std::string>> plain_phony_names(std::string_view words_part) {
    if (words_part.find_first_of(kNotInPlainNames) != std::string_view::npos) return std::nullopt;
    if (holds_other_white_space(words_part)) return std::nullopt;
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < words_part.size()) {
        if (is_name_separator(words_part[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < words_part.size() && !is_name_separator(words_part[end])) ++end;
        names.emplace_back(words_part.substr(start, end - start));
        start = end;
    }
    return names;
}

}  // namespace oxle::rules
