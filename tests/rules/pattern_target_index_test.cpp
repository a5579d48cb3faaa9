#include "rules/pattern_target_index.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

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

TEST(PatternTargetIndex, NoPatterns) {
    const PatternTargetIndex index(std::vector<std::string_view>{});
    EXPECT_TRUE(index.matching("main.o").empty());
}

}  // namespace
}  // namespace oxle::rules
