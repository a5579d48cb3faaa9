/*
 * Indexes pattern targets in two levels of tries, so matching a name does not test every pattern.
 * The first is a trie over the text before '%'. Each of its nodes that ends a prefix points at its
 * own trie over the reversed text after '%', and each suffix node points at the list of pattern
 * positions ending there. The constructor builds the three vectors. matching walks the prefix trie
 * along the name, walks each reached suffix trie back from the name's end, and in_pattern_order
 * orders the collected positions. kNone marks a missing child or payload.
 */
#include "rules/pattern_target_index.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace oxle::rules {

// Children are a short unsorted list, searched one by one for the byte.
std::uint32_t PatternTargetIndex::child(const std::vector<Node>& nodes, std::uint32_t node, char byte) {
    for (const auto& [edge, next] : nodes[node].children) {
        if (edge == byte) return next;
    }
    return kNone;
}

// An existing child is reused, so patterns sharing a prefix or suffix share nodes.
std::uint32_t PatternTargetIndex::add_child(std::vector<Node>& nodes, std::uint32_t node, char byte) {
    if (std::uint32_t existing = child(nodes, node, byte); existing != kNone) return existing;
    const auto created = static_cast<std::uint32_t>(nodes.size());
    // nodes[node] is looked up again after emplace_back because growing the vector can move the
    // node, and a reference taken earlier could dangle.
    nodes.emplace_back();
    nodes[node].children.emplace_back(byte, created);
    return created;
}

PatternTargetIndex::PatternTargetIndex(std::span<const std::string_view> patterns) {
    // Positions and list indices must stay below kNone, which is reserved to mean absent.
    if (patterns.size() >= kNone) throw std::length_error("too many pattern targets to index");
    pattern_count_ = patterns.size();
    // Node 0 is the root of the prefix trie and stands for the empty prefix.
    prefixes_.emplace_back();
    for (std::uint32_t position = 0; position < patterns.size(); ++position) {
        const std::string_view pattern = patterns[position];
        const std::size_t percent = pattern.find('%');
        if (percent == std::string_view::npos) throw std::invalid_argument("a pattern target holds '%'");
        std::uint32_t node = 0;
        for (char byte : pattern.substr(0, percent)) node = add_child(prefixes_, node, byte);
        // The first pattern with this prefix creates the prefix's suffix trie, whose root is a new
        // node in suffixes_.
        if (prefixes_[node].payload == kNone) {
            prefixes_[node].payload = static_cast<std::uint32_t>(suffixes_.size());
            suffixes_.emplace_back();
        }
        std::uint32_t suffix_node = prefixes_[node].payload;
        const std::string_view suffix = pattern.substr(percent + 1);
        // Suffixes are inserted reversed so a lookup can walk back from the end of a name; "%.o"
        // is stored as 'o' then '.'.
        for (auto byte = suffix.rbegin(); byte != suffix.rend(); ++byte) {
            suffix_node = add_child(suffixes_, suffix_node, *byte);
        }
        if (suffixes_[suffix_node].payload == kNone) {
            suffixes_[suffix_node].payload = static_cast<std::uint32_t>(lists_.size());
            lists_.emplace_back();
        }
        // Patterns with the same prefix and suffix share one list, and each of their positions is
        // appended to it.
        lists_[suffixes_[suffix_node].payload].push_back(position);
    }
}

// The patterns under one prefix whose suffixes end `name` and are at most `longest` bytes long.
void PatternTargetIndex::collect_suffix_matches(std::uint32_t root, std::string_view name, std::size_t longest,
                                                std::vector<std::uint32_t>& out) const {
    std::uint32_t node = root;
    // The node at step `length` stands for the last `length` bytes of the name. Its list is taken
    // before stepping further, so an empty suffix such as the one of "lib%" matches too.
    for (std::size_t length = 0;; ++length) {
        if (const std::uint32_t list = suffixes_[node].payload; list != kNone) {
            out.insert(out.end(), lists_[list].begin(), lists_[list].end());
        }
        // `longest` keeps the suffix from overlapping the prefix and from taking the one stem byte
        // that must lie between them.
        if (length == longest) return;
        node = child(suffixes_, node, name[name.size() - 1 - length]);
        if (node == kNone) return;
    }
}

std::vector<std::uint32_t> PatternTargetIndex::matching(std::string_view name) const {
    std::vector<std::uint32_t> found;
    if (name.empty()) return found;
    // Prefix and suffix leave at least one byte of stem between them.
    std::uint32_t node = 0;
    // At step `prefix`, node spells the first `prefix` bytes of the name. Example: for name
    // "libx.a" and pattern "lib%.a", step 3 searches the suffix trie with longest 6-3-1=2, and
    // ".a" matches at length 2, leaving stem "x".
    for (std::size_t prefix = 0; prefix < name.size(); ++prefix) {
        if (const std::uint32_t suffixes = prefixes_[node].payload; suffixes != kNone) {
            collect_suffix_matches(suffixes, name, name.size() - prefix - 1, found);
        }
        // prefix stops before name.size(), so a prefix that is the whole name is never tried and
        // the stem is never empty.
        node = child(prefixes_, node, name[prefix]);
        if (node == kNone) break;
    }
    return in_pattern_order(std::move(found));
}

// Positions come from the tries in no useful order; a bit per pattern puts many of them in order
// in one pass over the bits instead of a sort.
std::vector<std::uint32_t> PatternTargetIndex::in_pattern_order(std::vector<std::uint32_t> found) const {
    // Below 64 matches a plain sort is used.
    if (found.size() < 64) {
        std::ranges::sort(found);
        return found;
    }
    // One bit per pattern position. In the loop below, rest &= rest - 1 clears the lowest set bit
    // and countr_zero gives its index, so positions come out ascending.
    std::vector<std::uint64_t> bits((pattern_count_ + 63) / 64, 0);
    for (std::uint32_t position : found) bits[position / 64] |= std::uint64_t{1} << (position % 64);
    found.clear();
    for (std::size_t word = 0; word < bits.size(); ++word) {
        for (std::uint64_t rest = bits[word]; rest != 0; rest &= rest - 1) {
            found.push_back(static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(rest))));
        }
    }
    return found;
}

}  // namespace oxle::rules
