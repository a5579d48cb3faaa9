#pragma once
// The lines of one file that lie strictly inside some conditional block, kept as the disjoint
// spans of the outermost blocks, so that placing a line costs one binary search.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "syntax/conditional_index.h"

namespace oxle::rules {

class LinesInsideBlocks {
public:
    // The closed blocks, ascending by start line as the conditional index holds them.
    explicit LinesInsideBlocks(const std::vector<syntax::ConditionalBlock>& blocks);
    // The closed blocks and also every line after the opening of a block that is never closed.
    explicit LinesInsideBlocks(const syntax::ConditionalIndex& index);

    bool contains(std::size_t line) const;
    // The opening line of the outermost block around `line`, or none when it lies outside all.
    std::optional<std::size_t> outermost_opening(std::size_t line) const;

private:
    // The inclusive span of lines strictly inside one outermost block, or none.
    const std::pair<std::size_t, std::size_t>* span_of(std::size_t line) const;

    std::vector<std::pair<std::size_t, std::size_t>> spans_;  // inclusive, ascending, disjoint
};

}  // namespace oxle::rules
