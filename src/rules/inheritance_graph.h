#pragma once
// The prerequisite graph of one file as seen by target-specific variables: a recipe inherits the
// values set for its targets' ancestors (the targets that list them as prerequisites, in turn).
// A rule's target is a parent of each literal prerequisite word of the rule, of every target name
// its '%' prerequisite words match, and, when it has a prerequisite word holding '$', of every
// target; rules that only set a target-specific variable give no edges.
//
// Questions are answered for every target at once, each by one walk down the graph, so asking
// them for every recipe of a file costs time linear in the file's rules and prerequisite words,
// however long the chains of ancestors are.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace oxle::syntax {
struct ParsedFile;
}

namespace oxle::rules {

using TargetNode = std::uint32_t;

class InheritanceGraph {
public:
    // Borrows the names of `parsed`, which must outlive the graph. Nodes: every target word of
    // every rule and of every target-specific assignment.
    explicit InheritanceGraph(const syntax::ParsedFile& parsed);
    ~InheritanceGraph();
    InheritanceGraph(const InheritanceGraph&) = delete;
    InheritanceGraph& operator=(const InheritanceGraph&) = delete;

    std::size_t node_count() const;
    // The node of a target word of the file.
    TargetNode node(std::string_view target) const;

    // The nodes whose names a target pattern without '$' names: the identical name, or for a
    // pattern with '%' every name that starts with the text before its first '%' and ends with the
    // text after it, without overlap.
    std::vector<TargetNode> matching_nodes(std::string_view pattern) const;

    // Per node: it, or one of its ancestors, has a parent whose name holds '$' or '%', so that what
    // it inherits cannot be known.
    std::vector<bool> meets_unknown_parent() const;

    // Per node: one of its ancestors (not the node itself, unless it is its own ancestor) is
    // marked in `sources`.
    std::vector<bool> has_ancestor_in(const std::vector<bool>& sources) const;

    struct Data;  // the nodes, rules and links; defined where the graph is built

private:
    std::unique_ptr<Data> data_;
};

}  // namespace oxle::rules
