/*
 * Linear search for the first exact match among the list's words; parse_word turns the index into
 * an enumerator.
 */
#include "cli/value_lists.h"

namespace oxle::cli {

std::optional<std::size_t> find_word(const ValueList& list, std::string_view text) {
    for (std::size_t i = 0; i < list.words.size(); ++i) {
        if (list.words[i] == text) return i;
    }
    return std::nullopt;
}

}  // namespace oxle::cli
