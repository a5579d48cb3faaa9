/*
 * Checks the Tarjan search over a Graph of names. strongly_connected_components returns components
 * sinks first, and lists the names inside each component in the order they leave the search stack,
 * last visited first. A second test drives TarjanState and tarjan_strongconnect by hand from a
 * chosen start, then reads the marks, stack and counter left behind. The last test builds a
 * one-million-node ring inside a thread with a 256 KiB stack, where a search whose depth grows
 * with the chain would overflow.
 */
#include "project/scc.h"

#include <gtest/gtest.h>

#include "project/small_stack_thread.h"

namespace oxle::project {
namespace {

struct SccCase {
    const char* label;
    Graph graph;
    std::vector<Component> expected;
};

// Trace of the last case: the search starts at key a and goes a, m, n, then z. z has no successors
// and closes first as {z}. Back at n, m is still on the stack, so m is the root of {n, m}, and n,
// pushed later, leaves first. {a} closes last.
TEST(StronglyConnectedComponents, OrderOfComponentsAndOfNames) {
    const std::vector<SccCase> cases = {
        {"empty graph", {}, {}},
        {"two-cycle", {{"a", {"b"}}, {"b", {"a"}}}, {{"b", "a"}}},
        {"self loop", {{"a", {"a"}}}, {{"a"}}},
        {"chain", {{"a", {"b"}}, {"b", {"c"}}, {"c", {}}}, {{"c"}, {"b"}, {"a"}}},
        {"three-cycle with chord", {{"a", {"b", "c"}}, {"b", {"a"}}, {"c", {"b"}}}, {{"c", "b", "a"}}},
        {"successor that is not a key", {{"x", {"y"}}, {"a", {"x"}}}, {{"y"}, {"x"}, {"a"}}},
        {"cycle searched from its first key", {{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}}, {{"c", "b", "a"}}},
        {"duplicate successor", {{"a", {"b", "b"}}, {"b", {"a"}}}, {{"b", "a"}}},
        {"two separate cycles in key order",
         {{"p", {"q"}}, {"q", {"p"}}, {"a", {"b"}}, {"b", {"a"}}},
         {{"b", "a"}, {"q", "p"}}},
        {"component reached from a later key comes first",
         {{"a", {"m"}}, {"m", {"n"}}, {"n", {"m", "z"}}},
         {{"z"}, {"n", "m"}, {"a"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strongly_connected_components(c.graph), c.expected) << c.label;
    }
}

TEST(StronglyConnectedComponents, StateCanBeDrivenByTheCaller) {
    const Graph graph = {{"a", {"b"}}, {"b", {"a", "c"}}};
    TarjanState state(graph);
    tarjan_strongconnect(state, std::string("b"));  // a temporary name: the state keeps the graph's
    // Starting at b: b gets index 0, then a gets 1 and lowers its lowlink to 0 through its edge
    // back to b. c gets 2 and closes alone. Back at b, lowlink equals index, so a and then b are
    // popped from the top of the stack.
    EXPECT_EQ(state.components, (std::vector<Component>{{"c"}, {"a", "b"}}));
    EXPECT_TRUE(state.stack.empty());
    EXPECT_EQ(state.next_index, 3u);
    EXPECT_EQ(state.marks.at("c").index, 2u);
    EXPECT_EQ(state.marks.at("a").lowlink, 0u);
    EXPECT_FALSE(state.marks.at("a").on_stack);
    EXPECT_TRUE(state.visited("a"));
    EXPECT_FALSE(state.visited("d"));
}

// A long prerequisite chain must not exhaust a worker thread's stack.
TEST(StronglyConnectedComponents, MillionNodeCycleOnSmallStack) {
    constexpr std::size_t kNodes = 1'000'000;
    std::vector<Component> components;
    testing::run_on_small_stack(256 * 1024, [&] {
        Graph graph;
        auto name = [](std::size_t i) { return "t" + std::to_string(i); };
        for (std::size_t i = 0; i + 1 < kNodes; ++i) graph.emplace(name(i), std::vector<std::string>{name(i + 1)});
        graph[name(kNodes - 1)] = {name(0)};  // closes one cycle through every node
        components = strongly_connected_components(graph);
    });
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0].size(), kNodes);
    EXPECT_EQ(components[0].back(), "t0");  // the root, first visited, comes last
    // The walk runs t0, t1, and so on up the chain, so t999999 is visited last, sits on top of the
    // stack and leaves it first.
    EXPECT_EQ(components[0].front(), "t999999");
}

}  // namespace
}  // namespace oxle::project
