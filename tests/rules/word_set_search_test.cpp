/*
 * Tests WordSetSearch, which scans the text once and reports each occurrence of each word as its
 * index in the list and the offset just past its end. Reports come in end-offset order, with
 * longer words first at the same end. A repeated word is reported only under its first index. An
 * empty word is never reported.
 */
#include "rules/word_set_search.h"

#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace oxle::rules {
namespace {

using Found = std::vector<std::pair<std::size_t, std::size_t>>;  // word number, end offset

Found occurrences(const std::vector<std::string_view>& words, std::string_view text) {
    Found found;
    WordSetSearch(words).scan(text, [&](std::size_t number, std::size_t end) { found.emplace_back(number, end); });
    return found;
}

TEST(WordSetSearch, EveryOccurrenceOfEveryWord) {
    // Overlapping words, words inside words, a word listed twice and an empty word.
    const std::vector<std::string_view> words = {"he", "she", "his", "hers", "", "she"};
    // she and he both end at offset 4, and she comes first; hers ends at 6. The second "she"
    // (index 5) and "" produce nothing.
    EXPECT_EQ(occurrences(words, "ushers"), (Found{{1, 4}, {0, 4}, {3, 6}}));
    EXPECT_EQ(occurrences(words, "hishe"), (Found{{2, 3}, {1, 5}, {0, 5}}));
    EXPECT_EQ(occurrences(words, "xyz"), Found{});
    EXPECT_EQ(occurrences({"aa", "a"}, "aaa"), (Found{{1, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}}));
    EXPECT_EQ(occurrences({"abcd", "bc"}, "abcabcd"), (Found{{1, 3}, {1, 6}, {0, 7}}));
    EXPECT_EQ(occurrences({}, "abc"), Found{});
}

TEST(WordSetSearch, BytesBeyondAscii) {
    // Offsets count bytes: "l'" is 2 bytes and the first word 5 more, so it ends at 7; the space
    // and the single byte \xFF end at 9.
    EXPECT_EQ(occurrences({"\xC3\xA9t\xC3\xA9", "\xFF"}, "l'\xC3\xA9t\xC3\xA9 \xFF"), (Found{{0, 7}, {1, 9}}));
}

}  // namespace
}  // namespace oxle::rules
