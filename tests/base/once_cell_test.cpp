/*
 * Tests OnceCell::get_or_init. Threads racing on one cell run the initializer once and all get the
 * same object. A moved cell keeps a filled value or stays empty, and an initializer that throws
 * leaves the cell empty for the next call.
 */
#include "base/once_cell.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace oxle {
namespace {

TEST(OnceCell, ComputesOnceWhenThreadsRace) {
    OnceCell<std::vector<int>> cell;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    std::vector<const std::vector<int>*> seen(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Each thread records the address it got back; all eight must match, so every thread
            // sees one stored vector.
            seen[t] = &cell.get_or_init([&] {
                ++calls;
                return std::vector<int>{1, 2, 3};
            });
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(calls.load(), 1);
    for (auto* value : seen) EXPECT_EQ(value, seen[0]);
}

TEST(OnceCell, MovedFilledCellKeepsItsValue) {
    OnceCell<int> cell;
    cell.get_or_init([] { return 5; });
    OnceCell<int> moved(std::move(cell));
    EXPECT_EQ(moved.get_or_init([] { return 9; }), 5);
    OnceCell<int> empty;
    OnceCell<int> moved_empty(std::move(empty));
    EXPECT_EQ(moved_empty.get_or_init([] { return 9; }), 9);
}

TEST(OnceCell, AFailedInitLeavesTheCellForTheNextCall) {
    OnceCell<int> cell;
    // The exception passes out of get_or_init and no value is stored.
    EXPECT_THROW(cell.get_or_init([]() -> int { throw std::runtime_error("no"); }), std::runtime_error);
    EXPECT_EQ(cell.get_or_init([] { return 7; }), 7);
    // Once the cell is filled, later initializers are not run, so 7 stays.
    EXPECT_EQ(cell.get_or_init([] { return 8; }), 7);
}

}  // namespace
}  // namespace oxle
