/*
 * Checks InheritanceGraph built from makefiles parsed with syntax::parse_makefile. matching_nodes
 * resolves '%' patterns against target names, and has_ancestor_in and meets_unknown_parent walk
 * down from parent targets to their prerequisites. Results come back as node ids or per-node
 * flags, so the tests map them back to names through node().
 */
#include "rules/inheritance_graph.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "syntax/parsed_file.h"

namespace oxle::rules {
namespace {

// Maps node ids back to names by testing each candidate name with node(), then sorts so the
// comparison ignores the order matching_nodes returns them in.
std::vector<std::string> names_of(const InheritanceGraph& graph, const std::vector<TargetNode>& nodes,
                                  const std::vector<std::string>& all) {
    std::vector<std::string> names;
    for (TargetNode node : nodes) {
        for (const std::string& name : all) {
            if (graph.node(name) == node) names.push_back(name);
        }
    }
    std::ranges::sort(names);
    return names;
}

TEST(InheritanceGraphTest, PatternsNameTargetsByPrefixAndSuffix) {
    const std::vector<std::string> all = {"a", "aa", "aba", "ab", "b.c", "a.c", "lib/a.c", "%.c", "x", "xa.c"};
    std::string text;
    for (const std::string& name : all) text += name + ":\n";
    // Each name becomes an empty rule "name:", so every name, "%.c" included, is a target with its
    // own node, which the count check below relies on.
    const syntax::ParsedFile parsed = syntax::parse_makefile(text);
    const InheritanceGraph graph(parsed);
    ASSERT_EQ(graph.node_count(), all.size());
    struct Case {
        std::string pattern;
        std::vector<std::string> names;
    };
    // A match needs the text before '%' as prefix and the text after it as suffix, and the stem
    // may be empty. So "a%" takes "a", "%a.c" takes both "a.c" and "lib/a.c" by plain suffix, and
    // "%.c" takes the literal target "%.c" with stem "%".
    const std::vector<Case> cases = {
        {"a", {"a"}},
        {"zz", {}},
        {"%", all},
        {"%.c", {"%.c", "a.c", "b.c", "lib/a.c", "xa.c"}},
        {"a%", {"a", "a.c", "aa", "ab", "aba"}},
        // Prefix and suffix may not overlap: "a" is not "a%a".
        {"a%a", {"aa", "aba"}},
        {"x%.c", {"xa.c"}},
        {"lib/%", {"lib/a.c"}},
        {"%a.c", {"a.c", "lib/a.c", "xa.c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::vector<std::string> want = c.names;
        std::ranges::sort(want);
        EXPECT_EQ(names_of(graph, graph.matching_nodes(c.pattern), all), want);
    }
}

// A target's parents: the targets of rules that list it literally, through a '%' word or, for
// any target, through a word holding '$'; target-specific lines add nodes but no parents.
TEST(InheritanceGraphTest, WalksDownFromParents) {
    const std::string text =
        "top: mid | side\n"
        "mid: leaf\n"
        "gen: %.c\n"
        "x.c y.h leaf side lone:\n"
        "lone: V := 1\n"
        "lone: other\n"
        "other:\n";
    const syntax::ParsedFile parsed = syntax::parse_makefile(text);
    const InheritanceGraph graph(parsed);
    // Lists flagged names in this fixed order, so the expected vectors below follow it rather than
    // sorted order.
    auto marked = [&](const std::vector<bool>& nodes) {
        std::vector<std::string> names;
        for (const char* name : {"top", "mid", "side", "leaf", "gen", "x.c", "y.h", "lone", "other"}) {
            if (nodes[graph.node(name)]) names.emplace_back(name);
        }
        return names;
    };
    std::vector<bool> sources(graph.node_count(), false);
    sources[graph.node("top")] = true;
    // The source itself is not marked. side counts as a child although it is order-only, and leaf
    // is reached two levels down through mid.
    EXPECT_EQ(marked(graph.has_ancestor_in(sources)), (std::vector<std::string>{"mid", "side", "leaf"}));
    sources.assign(graph.node_count(), false);
    sources[graph.node("gen")] = true;
    // The pattern word "%.c" gives gen only the targets ending in .c, so x.c is marked and y.h is
    // not.
    EXPECT_EQ(marked(graph.has_ancestor_in(sources)), (std::vector<std::string>{"x.c"}));
    EXPECT_EQ(marked(graph.meets_unknown_parent()), std::vector<std::string>{});

    // A target holding '$' may stand for any name, so a and b below it meet an unknown parent. A
    // prerequisite word holding '$' may name any target, so all six named targets, c itself
    // included, lie below c.
    const syntax::ParsedFile computed = syntax::parse_makefile("$(T): a\na: b\nb:\nc: $(D)\nd:\ne:\n");
    const InheritanceGraph computed_graph(computed);
    const std::vector<bool> unknown = computed_graph.meets_unknown_parent();
    EXPECT_TRUE(unknown[computed_graph.node("a")]);
    EXPECT_TRUE(unknown[computed_graph.node("b")]);
    EXPECT_FALSE(unknown[computed_graph.node("d")]);
    std::vector<bool> from_c(computed_graph.node_count(), false);
    from_c[computed_graph.node("c")] = true;
    const std::vector<bool> below_c = computed_graph.has_ancestor_in(from_c);
    EXPECT_TRUE(std::ranges::all_of(std::vector<std::string>{"$(T)", "a", "b", "c", "d", "e"},
                                    [&](const std::string& n) { return below_c[computed_graph.node(n)]; }));
}

}  // namespace
}  // namespace oxle::rules
