#pragma once
// The pattern targets ("%.o", "lib%.a", "%") that can produce a name, found without trying each
// pattern: a name of length L is matched in about L * L steps plus the patterns that match (and
// one bit per 64 patterns when many match), so a search that asks for many names over thousands
// of pattern rules stays proportional to the matches. Read-only once built; the patterns must outlive the index.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace oxle::rules {

class PatternTargetIndex {
public:
    // `patterns` each hold a '%'; the part before the first '%' is the prefix, the rest the suffix.
    explicit PatternTargetIndex(std::span<const std::string_view> patterns);

    // Positions in `patterns`, ascending, of the patterns that match `name` with a non-empty stem.
    std::vector<std::uint32_t> matching(std::string_view name) const;

private:
    struct Node {
        std::vector<std::pair<char, std::uint32_t>> children;
        std::uint32_t payload = kNone;  // prefix node: its suffix trie; suffix node: its pattern list
    };
    static constexpr std::uint32_t kNone = UINT32_MAX;

    static std::uint32_t child(const std::vector<Node>& nodes, std::uint32_t node, char byte);
    static std::uint32_t add_child(std::vector<Node>& nodes, std::uint32_t node, char byte);
    void collect_suffix_matches(std::uint32_t root, std::string_view name, std::size_t longest,
                                std::vector<std::uint32_t>& out) const;
    std::vector<std::uint32_t> in_pattern_order(std::vector<std::uint32_t> found) const;

    std::size_t pattern_count_ = 0;
    std::vector<Node> prefixes_;  // trie over prefixes, root at 0
    std::vector<Node> suffixes_;  // tries over reversed suffixes, one per prefix that has patterns
    std::vector<std::vector<std::uint32_t>> lists_;
};

}  // namespace oxle::rules
