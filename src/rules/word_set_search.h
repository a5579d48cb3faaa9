#pragma once
// Finds every occurrence of any word of a fixed set in texts, all words at once (an Aho-Corasick
// automaton): one scan of a text costs its length plus the occurrences it reports, however many
// words the set holds, where searching for each word in turn would cost the text's length per
// word. Immutable once built; borrows nothing.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace oxle::rules {

class WordSetSearch {
public:
    // Words are numbered by their place in `words`; an empty word is never found, and a word
    // listed twice is reported under its first number.
    explicit WordSetSearch(const std::vector<std::string_view>& words);

    // Calls `found(word number, end)` for each occurrence in `text`, `end` being the offset just
    // past it, in the order the occurrences end; occurrences that end together come longest word
    // first.
    template <class Found>
    void scan(std::string_view text, Found found) const {
        std::uint32_t node = kRoot;
        for (std::size_t i = 0; i < text.size(); ++i) {
            node = step(node, static_cast<unsigned char>(text[i]));
            for (std::uint32_t at = nodes_[node].word == kNone ? nodes_[node].output : node; at != kNone;
                 at = nodes_[at].output) {
                found(static_cast<std::size_t>(nodes_[at].word), i + 1);
            }
        }
    }

private:
    static constexpr std::uint32_t kRoot = 0;
    static constexpr std::uint32_t kNone = UINT32_MAX;

    struct Node {
        std::uint32_t fail = kRoot;
        std::uint32_t word = kNone;    // the word that ends here
        std::uint32_t output = kNone;  // the nearest node on the fail chain where a word ends
    };

    std::uint32_t child(std::uint32_t node, unsigned char c) const;
    std::uint32_t step(std::uint32_t node, unsigned char c) const;
    void link_failures();

    static std::uint64_t edge_key(std::uint32_t node, unsigned char c) { return std::uint64_t{node} << 8 | c; }

    std::vector<Node> nodes_;
    std::unordered_map<std::uint64_t, std::uint32_t> edges_;  // (node, byte) -> child
};

}  // namespace oxle::rules
