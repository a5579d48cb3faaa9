/*
 * Checks that FileLineCursor<int> finds the same entries as std::map::find on the map it wraps.
 * The keys come in ascending, descending, shuffled and doubled order, and a cursor over an empty
 * map must find nothing.
 */
#include "rules/file_line_cursor.h"

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace oxle::rules {
namespace {

using project::FileLine;

// Whatever order the keys come in, the cursor answers as the map does.
TEST(FileLineCursor, AnswersAsTheMapInAnyOrder) {
    std::map<FileLine, int> map;
    for (std::size_t file = 0; file < 3; ++file) {
        // Lines step by 1 + line % 7, giving 1, 3, 7, 8, 10 and so on, so the gaps between present
        // lines vary.
        for (std::size_t line = 1; line < 200; line += 1 + (line % 7))
            map[{file, line}] = static_cast<int>(file * 1000 + line);
    }
    std::vector<FileLine> keys;
    for (std::size_t file = 0; file < 4; ++file) {
        for (std::size_t line = 0; line < 210; ++line) keys.push_back({file, line});
    }
    std::vector<std::vector<FileLine>> orders = {keys, {keys.rbegin(), keys.rend()}};
    std::vector<FileLine> shuffled = keys;
    // A fixed seed keeps the shuffled order, and so any failure, the same on every run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    orders.push_back(shuffled);
    std::vector<FileLine> repeated;
    for (const FileLine& key : keys) repeated.insert(repeated.end(), {key, key});
    orders.push_back(repeated);
    for (const auto& order : orders) {
        // Each order gets a fresh cursor, so no order depends on lookups made for the one before.
        FileLineCursor<int> cursor(map);
        for (const FileLine& key : order) {
            auto expected = map.find(key);
            const int* found = cursor.find(key);
            SCOPED_TRACE(::testing::Message() << key.file << ":" << key.line);
            ASSERT_EQ(found != nullptr, expected != map.end());
            if (found != nullptr) {
                EXPECT_EQ(*found, expected->second);
            }
        }
    }
    const std::map<FileLine, int> empty;
    FileLineCursor<int> nothing(empty);
    EXPECT_EQ(nothing.find({0, 1}), nullptr);
}

}  // namespace
}  // namespace oxle::rules
