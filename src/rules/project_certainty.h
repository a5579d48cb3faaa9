#pragma once
// Whether the static evaluation saw a project's whole target graph: every file parsed cleanly,
// every include read or statically skipped, every line's activity and every active rule's
// words known, and no eval. Rules that judge the graph as a whole stay silent when it is not.

namespace oxle::project {
struct Project;
}

namespace oxle::rules {

// Forces the project index.
bool project_graph_is_certain(const project::Project& project);

}  // namespace oxle::rules
