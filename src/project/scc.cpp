#include "project/scc.h"

#include <algorithm>

namespace oxle::project {
namespace {

const std::vector<std::string> kNoSuccessors;

// One name whose successors are being walked: the explicit stand-in for a recursive call.
struct Frame {
    std::string_view name;
    TarjanMark* mark;  // elements of an unordered_map keep their address when it grows
    const std::vector<std::string>* successors;
    std::size_t next = 0;
};

// Gives `v` its index and low-link, pushes it on the search stack and returns its frame.
Frame enter(TarjanState& state, std::string_view v) {
    const auto entry = state.graph->find(v);
    const bool is_key = entry != state.graph->end();
    if (is_key) v = entry->first;  // keep the graph's own storage, not the caller's
    const std::size_t index = state.next_index++;
    TarjanMark& mark = state.marks.insert_or_assign(v, TarjanMark{index, index, true}).first->second;
    state.stack.push_back(v);
    return Frame{v, &mark, is_key ? &entry->second : &kNoSuccessors};
}

void lower(TarjanMark& mark, std::size_t candidate) { mark.lowlink = std::min(mark.lowlink, candidate); }

// Pops the component rooted at `root` when `root` is one.
void complete_if_root(TarjanState& state, std::string_view root, const TarjanMark& mark) {
    if (mark.lowlink != mark.index) return;
    Component component;
    while (true) {
        const std::string_view w = state.stack.back();
        state.stack.pop_back();
        state.marks.find(w)->second.on_stack = false;
        component.emplace_back(w);
        if (w == root) break;
    }
    state.components.push_back(std::move(component));
}

}  // namespace

void tarjan_strongconnect(TarjanState& state, std::string_view v) {
    std::vector<Frame> frames;
    frames.push_back(enter(state, v));
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next < frame.successors->size()) {
            const std::string_view w = (*frame.successors)[frame.next++];
            const auto visited = state.marks.find(w);
            if (visited == state.marks.end()) {
                frames.push_back(enter(state, w));  // `frame` may dangle from here on
            } else if (visited->second.on_stack) {
                lower(*frame.mark, visited->second.index);
            }
            continue;
        }
        const Frame finished = frame;
        frames.pop_back();
        complete_if_root(state, finished.name, *finished.mark);
        if (!frames.empty()) lower(*frames.back().mark, finished.mark->lowlink);
    }
}

std::vector<Component> strongly_connected_components(const Graph& graph) {
    TarjanState state(graph);
    for (const auto& [name, successors] : graph) {
        if (!state.visited(name)) tarjan_strongconnect(state, name);
    }
    return std::move(state.components);
}

}  // namespace oxle::project
