/*
 * Tests HeapOptional as an optional-like holder. It covers has_value, the bool test, and
 * comparison with nullopt and with plain values. It also covers emplace, construction and
 * assignment from std::optional, and copies that hold their own value. Self-assignment is checked
 * too, and in equality an absent value differs from a present but empty one.
 */
#include "base/heap_optional.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace oxle {
namespace {

using Words = std::vector<std::string>;

TEST(HeapOptional, EmptyAndPresent) {
    HeapOptional<Words> none;
    EXPECT_FALSE(none.has_value());
    EXPECT_FALSE(none);
    EXPECT_TRUE(none == std::nullopt);

    HeapOptional<Words> some = Words{"a", "b"};
    ASSERT_TRUE(some);
    EXPECT_EQ(some->size(), 2u);
    EXPECT_EQ(*some, (Words{"a", "b"}));

    some = std::nullopt;
    EXPECT_FALSE(some.has_value());
    // emplace forwards its arguments to the vector constructor: (3, "x") builds three copies of
    // "x".
    some.emplace(3, "x");
    EXPECT_EQ(some, (Words{"x", "x", "x"}));
}

TEST(HeapOptional, TakesOverAStdOptional) {
    HeapOptional<Words> none = std::optional<Words>();
    EXPECT_FALSE(none);
    std::optional<Words> words = Words{"a"};
    // Moving from a std::optional takes over the vector it holds.
    HeapOptional<Words> some = std::move(words);
    EXPECT_EQ(some, Words{"a"});
    some = std::optional<Words>();
    EXPECT_FALSE(some);
}

TEST(HeapOptional, CopiesAreIndependentValues) {
    HeapOptional<Words> original = Words{"a"};
    HeapOptional<Words> copy = original;
    ASSERT_TRUE(copy);
    // Distinct addresses show the copy holds its own value instead of sharing the original's.
    EXPECT_NE(&*copy, &*original);
    copy->push_back("b");
    EXPECT_EQ(original, Words{"a"});
    EXPECT_EQ(copy, (Words{"a", "b"}));

    copy = original;  // into a present value
    EXPECT_EQ(copy, original);
    HeapOptional<Words> empty;
    copy = empty;  // an absent value empties the target
    EXPECT_FALSE(copy);
    // Self-assignment of an absent value must leave it absent.
    copy = copy;
    EXPECT_FALSE(copy);

    HeapOptional<Words> moved = std::move(original);
    EXPECT_EQ(moved, Words{"a"});
}

TEST(HeapOptional, AssignsFromItsOwnValue) {
    HeapOptional<Words> words = Words{"a"};
    // The source is a reference into the target's own value; the test checks the result still
    // equals the old value.
    words = *words;
    EXPECT_EQ(words, Words{"a"});
    // Likewise for emplace: its argument refers into the value being replaced.
    words.emplace(*words);
    EXPECT_EQ(words, Words{"a"});
}

TEST(HeapOptional, ComparesByValue) {
    struct Case {
        HeapOptional<Words> a;
        HeapOptional<Words> b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, true},
        {std::nullopt, Words{}, false},  // absent is not the same as present and empty
        {Words{}, Words{}, true},
        {Words{"a"}, Words{"a"}, true},
        {Words{"a"}, Words{"b"}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Both orders are checked, so equality must be symmetric, including absent versus present
        // and empty.
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << i;
        EXPECT_EQ(cases[i].b == cases[i].a, cases[i].equal) << i;
    }
}

}  // namespace
}  // namespace oxle
