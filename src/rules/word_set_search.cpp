#include "rules/word_set_search.h"

#include <deque>

namespace oxle::rules {

WordSetSearch::WordSetSearch(const std::vector<std::string_view>& words) : nodes_(1) {
    for (std::size_t number = 0; number < words.size(); ++number) {
        const std::string_view word = words[number];
        if (word.empty()) continue;
        std::uint32_t node = kRoot;
        for (const char c : word) {
            const auto [edge, added] =
                edges_.try_emplace(edge_key(node, static_cast<unsigned char>(c)), static_cast<std::uint32_t>(nodes_.size()));
            if (added) nodes_.emplace_back();
            node = edge->second;
        }
        if (nodes_[node].word == kNone) nodes_[node].word = static_cast<std::uint32_t>(number);
    }
    link_failures();
}

std::uint32_t WordSetSearch::child(std::uint32_t node, unsigned char c) const {
    const auto edge = edges_.find(edge_key(node, c));
    return edge == edges_.end() ? kNone : edge->second;
}

// Each failure step moves to a shorter suffix of what was read, and each byte read lengthens it
// by at most one, so a scan takes at most two steps per byte overall.
std::uint32_t WordSetSearch::step(std::uint32_t node, unsigned char c) const {
    while (true) {
        if (const std::uint32_t next = child(node, c); next != kNone) return next;
        if (node == kRoot) return kRoot;
        node = nodes_[node].fail;
    }
}

// Breadth first, so that a node's failure target, being shallower, is linked before the node.
void WordSetSearch::link_failures() {
    std::vector<std::vector<std::pair<unsigned char, std::uint32_t>>> children(nodes_.size());
    for (const auto& [key, node] : edges_) children[key >> 8].emplace_back(static_cast<unsigned char>(key & 0xFF), node);
    std::deque<std::uint32_t> queue;
    for (const auto& [c, node] : children[kRoot]) queue.push_back(node);
    while (!queue.empty()) {
        const std::uint32_t parent = queue.front();
        queue.pop_front();
        for (const auto& [c, node] : children[parent]) {
            std::uint32_t fail = nodes_[parent].fail;
            while (child(fail, c) == kNone && fail != kRoot) fail = nodes_[fail].fail;
            const std::uint32_t target = child(fail, c);
            nodes_[node].fail = target == kNone || target == node ? kRoot : target;
            const Node& via = nodes_[nodes_[node].fail];
            nodes_[node].output = via.word != kNone ? nodes_[node].fail : via.output;
            queue.push_back(node);
        }
    }
}

}  // namespace oxle::rules
