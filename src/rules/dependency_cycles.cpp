/*
 * Finds the cycles of a dependency graph whose nodes are numbers rather than names. A hash map
 * turns each name into its node number. Successors sit in one flat array, with a start offset for
 * each node. CycleSearch runs Tarjan's strongly connected component search over successors_begin
 * and successors_end, without recursion. It pops a component off its own stack whenever a node's
 * lowlink equals its index. It keeps each component of several nodes, and each single node that
 * lists itself, and sorts them before returning.
 */
#include "rules/dependency_cycles.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace oxle::rules {

DependencyGraph::DependencyGraph(std::vector<std::string_view> names) : names_(std::move(names)) {
    numbers_.reserve(names_.size());
    // The header requires strictly ascending names, so no name repeats and each gets exactly one
    // number.
    for (std::uint32_t node = 0; node < names_.size(); ++node) numbers_.emplace(names_[node], node);
    first_successor_.reserve(names_.size() + 1);
}

std::optional<std::uint32_t> DependencyGraph::node(std::string_view name) const {
    const auto found = numbers_.find(name);
    if (found == numbers_.end()) return std::nullopt;
    return found->second;
}

void DependencyGraph::add_successor(std::uint32_t from, std::uint32_t to) {
    // A later node has already closed the range of this one. For example, after node 3 is added
    // the size is 4, so node 2 (3 < 4) throws, while node 3 again (4 < 4 is false) may keep
    // appending.
    if (from + 1 < first_successor_.size()) throw std::logic_error("successors must be added in node order");
    while (first_successor_.size() <= from) first_successor_.push_back(static_cast<std::uint32_t>(successors_.size()));
    // The loop above gave every skipped node the current successor count as its start, so those
    // nodes get empty ranges.
    successors_.push_back(to);
}

std::vector<std::uint32_t>::const_iterator DependencyGraph::successors_begin(std::uint32_t node) const {
    // Nodes after the last one added have no successors: begin and end are both the array's end,
    // giving an empty range.
    if (node >= first_successor_.size()) return successors_.end();
    return successors_.begin() + first_successor_[node];
}

std::vector<std::uint32_t>::const_iterator DependencyGraph::successors_end(std::uint32_t node) const {
    // The last node added runs to the array's end. For example, with starts for nodes 0 to 2, node
    // 2 ends at successors_.end().
    if (node + 1 >= first_successor_.size()) return successors_.end();
    return successors_.begin() + first_successor_[node + 1];
}

namespace {

// Visit indices count up from 0 and stay below graph.size(), so the largest value can mark a node
// not yet visited.
constexpr std::uint32_t kUnvisited = std::numeric_limits<std::uint32_t>::max();

// Tarjan's search with an explicit stack of frames in place of recursion.
class CycleSearch {
public:
    explicit CycleSearch(const DependencyGraph& graph)
        : graph_(graph), index_(graph.size(), kUnvisited), lowlink_(graph.size(), 0), on_stack_(graph.size(), false) {}

    std::vector<NodeCycle> run() {
        for (std::uint32_t root = 0; root < graph_.size(); ++root) {
            if (index_[root] == kUnvisited) search_from(root);
        }
        // Sorting each node list and then the list of lists gives the deterministic order the
        // header promises.
        for (NodeCycle& cycle : cycles_) std::ranges::sort(cycle);
        std::ranges::sort(cycles_);
        return std::move(cycles_);
    }

private:
    struct Frame {
        std::uint32_t node;
        // The successor of `node` still to visit, which plays the part of a recursive call's place
        // in its loop.
        std::vector<std::uint32_t>::const_iterator next;
    };

    void enter(std::uint32_t node) {
        index_[node] = lowlink_[node] = next_index_++;
        stack_.push_back(node);
        on_stack_[node] = true;
        frames_.push_back(Frame{node, graph_.successors_begin(node)});
    }

    void search_from(std::uint32_t root) {
        enter(root);
        while (!frames_.empty()) {
            const std::uint32_t node = frames_.back().node;
            // One successor is taken per pass. An unvisited one gets its own frame, which the next
            // pass continues. An edge to a node still on the stack lowers the lowlink to that
            // node's index. A node already off the stack belongs to a finished component and is
            // ignored.
            if (frames_.back().next != graph_.successors_end(node)) {
                const std::uint32_t successor = *frames_.back().next++;
                if (index_[successor] == kUnvisited) {
                    enter(successor);
                } else if (on_stack_[successor]) {
                    lowlink_[node] = std::min(lowlink_[node], index_[successor]);
                }
                continue;
            }
            // All successors are done. A node whose lowlink still equals its index roots a
            // component. Passing the lowlink to the parent frame does what the return of a
            // recursive call would do.
            frames_.pop_back();
            if (lowlink_[node] == index_[node]) complete(node);
            if (!frames_.empty()) {
                const std::uint32_t parent = frames_.back().node;
                lowlink_[parent] = std::min(lowlink_[parent], lowlink_[node]);
            }
        }
    }

    // Pops the component rooted at `root`, kept when it is a cycle.
    void complete(std::uint32_t root) {
        // With the root on top, the component is just this node, and it is a cycle only if it has
        // an edge to itself.
        if (stack_.back() == root) {  // a component of one node, the common case: no list built
            stack_.pop_back();
            on_stack_[root] = false;
            if (lists_itself(root)) cycles_.push_back(NodeCycle{root});
            return;
        }
        NodeCycle component;
        while (true) {
            const std::uint32_t member = stack_.back();
            stack_.pop_back();
            on_stack_[member] = false;
            component.push_back(member);
            if (member == root) break;
        }
        cycles_.push_back(std::move(component));
    }

    // This is a linear scan, which also finds a self edge that is listed more than once.
    bool lists_itself(std::uint32_t node) const {
        return std::find(graph_.successors_begin(node), graph_.successors_end(node), node) !=
               graph_.successors_end(node);
    }

    const DependencyGraph& graph_;
    std::vector<std::uint32_t> index_;
    std::vector<std::uint32_t> lowlink_;
    std::vector<bool> on_stack_;
    std::vector<std::uint32_t> stack_;
    std::vector<Frame> frames_;
    std::vector<NodeCycle> cycles_;
    std::uint32_t next_index_ = 0;
};

}  // namespace

std::vector<NodeCycle> dependency_cycles(const DependencyGraph& graph) { return CycleSearch(graph).run(); }

}  // namespace oxle::rules
