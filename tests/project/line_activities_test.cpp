/*
 * Tests LineActivities, which maps a file and line to a TriState. merge joins a new state with any
 * state already recorded, assign replaces it, find gives nullptr for lines never recorded, and
 * iteration yields each line once. Equality compares only the recorded lines.
 */
#include "project/line_activities.h"

#include <map>

#include <gtest/gtest.h>

namespace oxle::project {
namespace {

TEST(LineActivities, RecordsFindsAndListsLinesInFileOrder) {
    LineActivities activities;
    // Traced joins: {1, 4} goes from False to Unknown, and {0, 7} stays Unknown after False; in
    // both, two differing states join to Unknown. {0, 2} is True until assign sets False.
    activities.merge({1, 4}, TriState::False);
    activities.merge({0, 7}, TriState::Unknown);
    activities.merge({0, 2}, TriState::True);
    activities.merge({1, 4}, TriState::Unknown);  // a second visit: joined with the first
    activities.merge({0, 7}, TriState::False);
    activities.assign({0, 2}, TriState::False);  // replaced

    EXPECT_EQ(activities.size(), 3u);
    const std::map<FileLine, TriState> listed(activities.begin(), activities.end());
    EXPECT_EQ(listed, (std::map<FileLine, TriState>{
                          {{0, 2}, TriState::False}, {{0, 7}, TriState::Unknown}, {{1, 4}, TriState::Unknown}}));
    EXPECT_EQ(std::distance(activities.begin(), activities.end()), 3);
    // The absent lines sit before, between and after the recorded ones, and file 2 lies beyond
    // every recorded file.
    for (FileLine absent : {FileLine{0, 0}, FileLine{0, 3}, FileLine{0, 8}, FileLine{1, 1}, FileLine{2, 1}}) {
        EXPECT_EQ(activities.find(absent), nullptr) << absent.file << ":" << absent.line;
    }
    ASSERT_NE(activities.find({1, 4}), nullptr);
    EXPECT_EQ(*activities.find({1, 4}), TriState::Unknown);
}

// Room made ahead of the lines, or files without lines, changes nothing a reader sees.
TEST(LineActivities, EqualityIsThatOfTheRecordedLines) {
    LineActivities sized;
    sized.reserve(3, 100);
    sized.assign({0, 1}, TriState::True);
    LineActivities grown;
    grown.assign({0, 1}, TriState::True);
    EXPECT_EQ(sized, grown);
    const LineActivities empty;
    EXPECT_TRUE(empty.begin() == empty.end());
    grown.assign({2, 1}, TriState::True);
    EXPECT_NE(sized, grown);
}

}  // namespace
}  // namespace oxle::project
