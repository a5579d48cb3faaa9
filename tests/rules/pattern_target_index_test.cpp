#include "rules/pattern_target_index.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "project/word_functions.h"

namespace oxle::rules {
namespace {

TEST(PatternTargetIndex, MatchesWithANonEmptyStemInPatternOrder) {
    const std::vector<std::string_view> patterns = {"%", "%.c", "%.o", "a%a", "lib%.a", "lib%.so", "s%%.x", "x%"};
    const PatternTargetIndex index(patterns);
    struct Case {
        std::string_view name;
        std::vector<std::uint32_t> matching;
    };
    const std::vector<Case> cases = {
        {"", {}},          {"f", {0}},         {"main.o", {0, 2}}, {".o", {0}},  // an empty stem does not match
        {"o", {0}},        {"libz.a", {0, 4}}, {"lib.a", {0}},     {"aa", {0}},  // prefix and suffix may not overlap
        {"a", {0}},        {"aba", {0, 3}},    {"s%.x", {0}},  // the suffix starts after the first '%'
        {"sy%.x", {0, 6}}, {"xx", {0, 7}},     {"x.c", {0, 1, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(index.matching(c.name), c.matching);
    }
}

// Many patterns matching one name come out in order too; the answer is what matching each
// pattern in turn would give.
TEST(PatternTargetIndex, AgreesWithMatchingEachPattern) {
    std::vector<std::string> owned;
    for (std::size_t i = 0; i < 15; ++i) {
        for (std::size_t j = 0; j < 15; ++j) owned.push_back(std::string(i, 'a') + "%" + std::string(j, 'b'));
    }
    owned.insert(owned.end(), {"a%", "%b", "ab%ab", "%%", "b%a"});
    std::ranges::sort(owned);
    const std::vector<std::string_view> patterns(owned.begin(), owned.end());
    const PatternTargetIndex index(patterns);
    for (std::string_view name : {"aaaaaaaaaaaaaaaxbbbbbbbbbbbbbbb", "ab", "aab", "abab", "abxab", "a%b", "bxa", "x"}) {
        std::vector<std::uint32_t> expected;
        for (std::uint32_t i = 0; i < patterns.size(); ++i) {
            auto stem = project::pattern_stem(patterns[i], name);
            if (stem && !stem->empty()) expected.push_back(i);
        }
        EXPECT_EQ(index.matching(name), expected) << name;
    }
}

TEST(PatternTargetIndex, NoPatterns) {
    const PatternTargetIndex index(std::vector<std::string_view>{});
    EXPECT_TRUE(index.matching("main.o").empty());
}

}  // namespace
}  // namespace oxle::rules
