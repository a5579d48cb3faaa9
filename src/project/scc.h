#pragma once
// Strongly connected components of a graph keyed by name (Tarjan's algorithm), with a fixed
// visiting order so that callers can list the names of a cycle in a stable order.

#include <cstddef>
#include <map>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

namespace oxle::project {

// Node name to successor names, in the order the caller built them. A successor that is not a
// key is a node without successors.
using Graph = std::map<std::string, std::vector<std::string>, std::less<>>;

using Component = std::vector<std::string>;

// What the search knows of one visited name.
struct TarjanMark {
    std::size_t index = 0;    // given when first visited
    std::size_t lowlink = 0;  // smallest index known reachable through names still on the stack
    bool on_stack = false;
};

// The state of one search. Names are views of the graph's own strings, so the graph must
// outlive the state and stay unchanged while it is in use. A name has a mark from its first
// visit on; its `on_stack` is set exactly while it is in `stack`.
struct TarjanState {
    explicit TarjanState(const Graph& searched) : graph(&searched) { marks.reserve(searched.size()); }

    bool visited(std::string_view name) const { return marks.contains(name); }

    std::vector<std::string_view> stack;  // oldest first
    std::vector<Component> components;    // in order of completion
    const Graph* graph;
    std::size_t next_index = 0;
    // One hash map for index, low-link and stack membership: a lookup per edge, not three.
    std::unordered_map<std::string_view, TarjanMark> marks;
};

// Visits `v` (which must not have an index yet) and everything reachable from it that has none,
// appending the components completed on the way. Iterative: the depth of the graph does not
// touch the call stack. `v` must be a key or a successor name held by the graph.
void tarjan_strongconnect(TarjanState& state, std::string_view v);

// Every component of the graph: searched from each key in key order; components in order of
// completion, names in pop order (the component's root last).
std::vector<Component> strongly_connected_components(const Graph& graph);

}  // namespace oxle::project
