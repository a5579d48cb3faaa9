/*
 * Checks dependency_cycles over a DependencyGraph whose nodes are numbered by their position in a
 * name list. cycles_of adds the edges, runs the search and maps each node of each cycle back to
 * its name, so the tables state cycles as names. Only mutually reachable groups, or a node listing
 * itself, come back as cycles; a chain gives none.
 */
#include "rules/dependency_cycles.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace oxle::rules {
namespace {

using Edges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // in node order
using NameCycles = std::vector<std::vector<std::string_view>>;

NameCycles cycles_of(const std::vector<std::string_view>& names, const Edges& edges) {
    DependencyGraph graph(names);
    for (const auto& [from, to] : edges) graph.add_successor(from, to);
    NameCycles named;
    for (const NodeCycle& cycle : dependency_cycles(graph)) {
        named.emplace_back();
        for (std::uint32_t node : cycle) named.back().push_back(graph.name(node));
    }
    return named;
}

// Names inside a cycle come in node order whatever node the search enters by, so the ring
// 0->2->1->0 still reads a, b, c. Cycles sort by their name lists, so {a, e} precedes {b, c}.
// Repeated self-edges give one cycle, and a self-loop inside a larger cycle adds no cycle of its
// own.
TEST(DependencyCyclesTest, CyclesSortedInsideAndAmongThemselves) {
    struct Case {
        const char* label;
        std::vector<std::string_view> names;
        Edges edges;
        NameCycles expected;
    };
    const std::vector<Case> cases = {
        {"no node", {}, {}, {}},
        {"a chain", {"a", "b", "c"}, {{0, 1}, {1, 2}}, {}},
        {"a node listing itself", {"a", "b"}, {{1, 1}}, {{"b"}}},
        {"a node listing itself twice among others", {"a", "b"}, {{0, 1}, {0, 0}, {0, 0}}, {{"a"}}},
        {"two nodes", {"a", "b"}, {{0, 1}, {1, 0}}, {{"a", "b"}}},
        {"a ring entered from its last name", {"a", "b", "c"}, {{0, 2}, {1, 0}, {2, 1}}, {{"a", "b", "c"}}},
        // Nodes without successors between and after the others.
        {"gaps", {"a", "b", "c", "d", "e"}, {{0, 2}, {2, 0}}, {{"a", "c"}}},
        {"two cycles", {"c", "d", "x", "y"}, {{0, 1}, {1, 0}, {2, 3}, {3, 2}}, {{"c", "d"}, {"x", "y"}}},
        {"a self-loop inside a larger cycle", {"a", "b"}, {{0, 0}, {0, 1}, {1, 0}}, {{"a", "b"}}},
        {"a cycle reached through a chain", {"a", "b", "c", "d"}, {{0, 1}, {1, 2}, {2, 3}, {3, 2}}, {{"c", "d"}}},
        {"cycles ordered by their name lists", {"a", "b", "c", "d", "e"},
         {{0, 4}, {1, 2}, {2, 1}, {4, 0}}, {{"a", "e"}, {"b", "c"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(cycles_of(c.names, c.edges), c.expected) << c.label;
}

TEST(DependencyCyclesTest, FindsNodesByName) {
    // Misses before, between and after the listed names all give nullopt, and so does the empty
    // name.
    const DependencyGraph graph({"a", "b", "d"});
    EXPECT_EQ(graph.node("b"), 1u);
    EXPECT_EQ(graph.node("c"), std::nullopt);
    EXPECT_EQ(graph.node(""), std::nullopt);
    EXPECT_EQ(graph.node("e"), std::nullopt);
}

TEST(DependencyCyclesTest, SuccessorsOfAnEarlierNodeAreRefused) {
    DependencyGraph graph({"a", "b"});
    // Node 1 has taken a successor, so node 0 may take none afterwards: sources must come in
    // ascending order, though one source may repeat.
    graph.add_successor(1, 0);
    EXPECT_THROW(graph.add_successor(0, 1), std::logic_error);
}

// The search keeps its own stack: a ring of 200,000 nodes is one cycle.
TEST(DependencyCyclesTest, DeepRing) {
    constexpr std::uint32_t kCount = 200'000;
    std::vector<std::string> storage;
    for (std::uint32_t i = 0; i < kCount; ++i) storage.push_back(std::to_string(1'000'000 + i));
    // The names are views into storage, which stays alive and unchanged for the rest of the test.
    DependencyGraph graph(std::vector<std::string_view>(storage.begin(), storage.end()));
    // The modulus closes the ring: node 199,999 lists node 0, so every node reaches every other
    // one.
    for (std::uint32_t i = 0; i < kCount; ++i) graph.add_successor(i, (i + 1) % kCount);
    const std::vector<NodeCycle> cycles = dependency_cycles(graph);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].size(), kCount);
}

}  // namespace
}  // namespace oxle::rules
