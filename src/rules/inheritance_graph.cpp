/*
 * Builds, for one parsed file, a graph from rule targets to what they are parents of, and answers
 * per-target questions with single downward walks. Every target word becomes a node with a dense
 * index. Each rule with prerequisites becomes a hub that links its targets to its literal
 * prerequisite nodes, to its '%' prerequisite patterns and, through a '$' word, to all nodes. The
 * hubs of each node sit in one array sliced by offsets, and two sorted copies of the node list let
 * a pattern find its matches by binary search on its prefix or suffix. The graph holds views of
 * the parsed file's strings and is not changed once built.
 */
#include "rules/inheritance_graph.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "syntax/parsed_file.h"

namespace oxle::rules {

namespace {

bool holds(std::string_view word, char c) { return word.find(c) != std::string_view::npos; }

// Byte order of two names read from their last byte backwards, so that names sharing a suffix
// sort together.
bool reversed_less(std::string_view a, std::string_view b) {
    // Comparing as unsigned bytes matches the order std::string_view uses for by_name. Example:
    // "x.c" sorts before "a.o" because the last bytes decide first, and 'c' < 'o'.
    return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

}  // namespace

// A rule that names prerequisites is a hub between its targets (the parents) and what they are
// parents of, so that a rule of m targets and n prerequisites costs m + n links, not m * n.
struct Hub {
    // [first_child, end_child) and [first_pattern, end_pattern) are half-open slices filled while
    // the rule's words are added.
    std::uint32_t first_child = 0;  // into Data::children
    std::uint32_t end_child = 0;
    std::uint32_t first_pattern = 0;  // into Data::hub_patterns
    std::uint32_t end_pattern = 0;
    bool every_target = false;   // a prerequisite word holds '$'
    bool unknown_parent = false;  // a target word holds '$' or '%'
};

struct InheritanceGraph::Data {
    // Indexed by TargetNode: a node's id is its position here.
    std::vector<std::string_view> names;
    // Name to node, filled by intern; the keys view the parsed file's strings.
    std::unordered_map<std::string_view, TargetNode> ids;
    // All nodes sorted by name bytes, for the prefix search.
    std::vector<TargetNode> by_name;
    // All nodes sorted by reversed name bytes, for the suffix search.
    std::vector<TargetNode> by_reversed_name;

    std::vector<Hub> hubs;
    // The prerequisite nodes of all hubs back to back, each hub owning one slice.
    std::vector<TargetNode> children;
    std::vector<std::uint32_t> hub_patterns;
    std::vector<std::string_view> patterns;  // distinct '%' prerequisite words
    // Per node, the hubs it is a target of: hubs_of[hub_start[n]] to hubs_of[hub_start[n + 1]].
    std::vector<std::uint32_t> hub_start;
    // Hub indices grouped by target node, each group in link order.
    std::vector<std::uint32_t> hubs_of;

    TargetNode intern(std::string_view name) {
        // A repeated name keeps its first id; a new name gets the next dense id, so names and ids
        // stay in step.
        auto [entry, inserted] = ids.try_emplace(name, static_cast<TargetNode>(names.size()));
        if (inserted) names.push_back(name);
        return entry->second;
    }
};

namespace {

// One walk down the graph from parents to what they are parents of; each node, hub and pattern
// is followed at most once.
class DownwardWalk {
public:
    // Each flag vector is sized once to its table, so a walk's memory is linear in the graph.
    DownwardWalk(const InheritanceGraph::Data& data, const InheritanceGraph& graph)
        : data_(data),
          graph_(graph),
          reached_(data.names.size(), false),
          hub_followed_(data.hubs.size(), false),
          pattern_followed_(data.patterns.size(), false) {}

    void follow_hub(std::uint32_t hub_index) {
        if (hub_followed_[hub_index]) return;
        hub_followed_[hub_index] = true;
        const Hub& hub = data_.hubs[hub_index];
        for (std::uint32_t i = hub.first_child; i < hub.end_child; ++i) reach(data_.children[i]);
        for (std::uint32_t i = hub.first_pattern; i < hub.end_pattern; ++i) follow_pattern(data_.hub_patterns[i]);
        // A '$' prerequisite may name any target, so every node is reached, but only once per walk
        // however many such hubs there are.
        if (hub.every_target && !every_target_followed_) {
            every_target_followed_ = true;
            for (TargetNode node = 0; node < data_.names.size(); ++node) reach(node);
        }
    }

    // Follows the rules `node` is a target of, without counting `node` itself as reached.
    void follow_node(TargetNode node) {
        // hub_start has one more entry than there are nodes, so node + 1 is always in range.
        for (std::uint32_t i = data_.hub_start[node]; i < data_.hub_start[node + 1]; ++i) follow_hub(data_.hubs_of[i]);
    }

    std::vector<bool> finish() {
        // Pending nodes are taken last in, first out; the order does not matter because only the
        // reached set is returned.
        while (!pending_.empty()) {
            const TargetNode node = pending_.back();
            pending_.pop_back();
            follow_node(node);
        }
        return std::move(reached_);
    }

private:
    void reach(TargetNode node) {
        // Each node enters pending_ at most once, which bounds the walk by the number of nodes
        // plus links.
        if (reached_[node]) return;
        reached_[node] = true;
        pending_.push_back(node);
    }

    void follow_pattern(std::uint32_t pattern) {
        if (pattern_followed_[pattern]) return;
        pattern_followed_[pattern] = true;
        // matching_nodes runs once per distinct pattern per walk.
        for (TargetNode node : graph_.matching_nodes(data_.patterns[pattern])) reach(node);
    }

    const InheritanceGraph::Data& data_;
    const InheritanceGraph& graph_;
    std::vector<bool> reached_;
    std::vector<bool> hub_followed_;
    std::vector<bool> pattern_followed_;
    bool every_target_followed_ = false;
    std::vector<TargetNode> pending_;
};

// Appends one hub for a rule and records one (target node, hub) link per target word, to be
// grouped by node later.
void add_hub(InheritanceGraph::Data& data, const syntax::RuleDecl& rule,
             std::unordered_map<std::string_view, std::uint32_t>& pattern_ids,
             std::vector<std::pair<TargetNode, std::uint32_t>>& target_links) {
    Hub hub;
    hub.first_child = static_cast<std::uint32_t>(data.children.size());
    hub.first_pattern = static_cast<std::uint32_t>(data.hub_patterns.size());
    auto add_word = [&](std::string_view word) {
        // A '$' word is not used as a pattern or a name, even when it also holds '%'.
        if (holds(word, '$')) {
            hub.every_target = true;
        } else if (holds(word, '%')) {
            // The same '%' word gets one index across all hubs, so follow_pattern searches it once
            // per walk.
            auto [entry, inserted] = pattern_ids.try_emplace(word, static_cast<std::uint32_t>(data.patterns.size()));
            if (inserted) data.patterns.push_back(word);
            data.hub_patterns.push_back(entry->second);
        } else if (auto id = data.ids.find(word); id != data.ids.end()) {
            data.children.push_back(id->second);  // a word no rule targets is never walked through
        }
    };
    for (const std::string& word : rule.prerequisites) add_word(word);
    for (const std::string& word : rule.order_only) add_word(word);
    hub.end_child = static_cast<std::uint32_t>(data.children.size());
    hub.end_pattern = static_cast<std::uint32_t>(data.hub_patterns.size());
    // The hub's index is the table size before the push below, so the links point at this hub.
    const auto hub_index = static_cast<std::uint32_t>(data.hubs.size());
    for (const std::string& target : rule.targets) {
        hub.unknown_parent = hub.unknown_parent || holds(target, '$') || holds(target, '%');
        // at cannot fail here: the constructor interns every rule target before any hub is built.
        target_links.emplace_back(data.ids.at(target), hub_index);
    }
    data.hubs.push_back(hub);
}

}  // namespace

InheritanceGraph::InheritanceGraph(const syntax::ParsedFile& parsed) : data_(std::make_unique<Data>()) {
    Data& data = *data_;
    for (const syntax::RuleDecl& rule : parsed.rules) {
        // All target words are interned before any hub is built, so a prerequisite naming a target
        // declared later in the file still finds its node.
        for (const std::string& target : rule.targets) data.intern(target);
    }
    for (const syntax::Assignment& assignment : parsed.assignments) {
        if (!assignment.targets) continue;
        for (const std::string& target : *assignment.targets) data.intern(target);
    }
    data.by_name.resize(data.names.size());
    for (TargetNode node = 0; node < data.names.size(); ++node) data.by_name[node] = node;
    data.by_reversed_name = data.by_name;
    std::ranges::sort(data.by_name, [&](TargetNode a, TargetNode b) { return data.names[a] < data.names[b]; });
    std::ranges::sort(data.by_reversed_name,
                      [&](TargetNode a, TargetNode b) { return reversed_less(data.names[a], data.names[b]); });

    std::unordered_map<std::string_view, std::uint32_t> pattern_ids;
    std::vector<std::pair<TargetNode, std::uint32_t>> target_links;
    for (const syntax::RuleDecl& rule : parsed.rules) {
        // Rules that set a target-specific variable, and rules without prerequisites, give no hub
        // and so no edges.
        if (rule.target_assignment || (rule.prerequisites.empty() && rule.order_only.empty())) continue;
        add_hub(data, rule, pattern_ids, target_links);
    }
    // Counting sort of the links by node: counts go one slot to the right, and prefix sums turn
    // them into start offsets. Example: 3 nodes with links (0,h0), (2,h1), (0,h2) give counts
    // 0,2,0,1 and starts 0,2,2,3; node 0 owns hubs_of[0..2) = h0,h2 and node 2 owns hubs_of[2..3)
    // = h1.
    data.hub_start.assign(data.names.size() + 1, 0);
    for (const auto& [node, hub] : target_links) ++data.hub_start[node + 1];
    for (std::size_t i = 1; i < data.hub_start.size(); ++i) data.hub_start[i] += data.hub_start[i - 1];
    data.hubs_of.resize(target_links.size());
    // next holds each node's write cursor, starting at its start offset.
    std::vector<std::uint32_t> next(data.hub_start.begin(), data.hub_start.end() - 1);
    for (const auto& [node, hub] : target_links) data.hubs_of[next[node]++] = hub;
}

InheritanceGraph::~InheritanceGraph() = default;

std::size_t InheritanceGraph::node_count() const { return data_->names.size(); }

// Throws std::out_of_range for a word that is not a target of the file.
TargetNode InheritanceGraph::node(std::string_view target) const { return data_->ids.at(target); }

std::vector<TargetNode> InheritanceGraph::matching_nodes(std::string_view pattern) const {
    const Data& data = *data_;
    const std::size_t percent = pattern.find('%');
    // Without '%' the pattern is matched as an exact name.
    if (percent == std::string_view::npos) {
        auto id = data.ids.find(pattern);
        return id == data.ids.end() ? std::vector<TargetNode>{} : std::vector<TargetNode>{id->second};
    }
    const std::string_view prefix = pattern.substr(0, percent);
    const std::string_view suffix = pattern.substr(percent + 1);
    // Names sharing the prefix are one run of the names in byte order, names sharing the suffix one
    // run in reversed order; the shorter run is checked against the whole pattern.
    auto prefix_first = std::ranges::partition_point(
        data.by_name, [&](TargetNode n) { return data.names[n] < prefix; });
    // The first partition point is the first name not below the prefix; the names starting with
    // the prefix run from there to the second point. The suffix run is found the same way in
    // reversed order.
    auto prefix_last = std::partition_point(prefix_first, data.by_name.end(),
                                            [&](TargetNode n) { return data.names[n].starts_with(prefix); });
    auto suffix_first = std::ranges::partition_point(
        data.by_reversed_name, [&](TargetNode n) { return reversed_less(data.names[n], suffix); });
    auto suffix_last = std::partition_point(suffix_first, data.by_reversed_name.end(),
                                            [&](TargetNode n) { return data.names[n].ends_with(suffix); });
    std::vector<TargetNode> matches;
    auto keep_matching = [&](auto first, auto last) {
        for (auto it = first; it != last; ++it) {
            const std::string_view name = data.names[*it];
            // The length test stops prefix and suffix from sharing bytes: for "ab%ba", the name
            // "aba" starts with ab and ends with ba but has 3 bytes, fewer than 4, so it is not
            // kept.
            if (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix)) {
                matches.push_back(*it);
            }
        }
    };
    if (prefix_last - prefix_first <= suffix_last - suffix_first) {
        keep_matching(prefix_first, prefix_last);
    } else {
        keep_matching(suffix_first, suffix_last);
    }
    return matches;
}

std::vector<bool> InheritanceGraph::meets_unknown_parent() const {
    DownwardWalk walk(*data_, *this);
    for (std::uint32_t hub = 0; hub < data_->hubs.size(); ++hub) {
        // Starts from the hubs whose targets hold '$' or '%' and reaches everything below them.
        if (data_->hubs[hub].unknown_parent) walk.follow_hub(hub);
    }
    return walk.finish();
}

std::vector<bool> InheritanceGraph::has_ancestor_in(const std::vector<bool>& sources) const {
    DownwardWalk walk(*data_, *this);
    // The loop stops at the shorter of sources and the node count: entries beyond the node count
    // are ignored, and missing entries count as unmarked.
    for (TargetNode node = 0; node < sources.size() && node < data_->names.size(); ++node) {
        // follow_node does not mark the source itself, so a source is reported only when it is
        // reached again from an ancestor.
        if (sources[node]) walk.follow_node(node);
    }
    return walk.finish();
}

}  // namespace oxle::rules
