#pragma once
// The cycles of a target dependency graph, searched over node numbers rather than names: the
// graph is built for every file and every project, and most hold no cycle at all, so no name is
// copied until a cycle is found.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace oxle::rules {

// Nodes are numbered in the byte order of their names. The names are views that must outlive
// the graph.
class DependencyGraph {
public:
    // `names` in strictly ascending byte order.
    explicit DependencyGraph(std::vector<std::string_view> names);

    std::size_t size() const { return names_.size(); }
    std::string_view name(std::uint32_t node) const { return names_[node]; }
    // The node of a name, if it is one.
    std::optional<std::uint32_t> node(std::string_view name) const;

    // Successors are added node by node in ascending node order: every successor of one node
    // before any of a later one. A node may list a successor more than once.
    void add_successor(std::uint32_t from, std::uint32_t to);

    // The successors of a node in the order they were added.
    std::vector<std::uint32_t>::const_iterator successors_begin(std::uint32_t node) const;
    std::vector<std::uint32_t>::const_iterator successors_end(std::uint32_t node) const;

private:
    std::vector<std::string_view> names_;
    std::unordered_map<std::string_view, std::uint32_t> numbers_;  // a hash per lookup, not a search
    std::vector<std::uint32_t> first_successor_;  // per node, into successors_; filled up to the last node added
    std::vector<std::uint32_t> successors_;
};

using NodeCycle = std::vector<std::uint32_t>;

// The strongly connected components of two or more nodes, or of one node that lists itself:
// nodes ascending inside each (so names in byte order), cycles ascending by their node lists (so
// by their name lists). The search keeps its own stack, so a deep graph is no risk.
std::vector<NodeCycle> dependency_cycles(const DependencyGraph& graph);

}  // namespace oxle::rules
