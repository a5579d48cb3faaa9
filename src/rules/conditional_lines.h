#pragma once
// Which declarations the target rules can rely on: in one file, those outside every conditional
// block (which branch Make takes is for the project check to judge); in a project, those on lines
// the evaluation found True.

#include <cstddef>
#include <utility>
#include <vector>

#include "syntax/conditional_index.h"

namespace oxle::project {
struct ProjectIndex;
}

namespace oxle::rules {

// The lines strictly inside some conditional block of one file, as disjoint ascending ranges,
// so that each line is placed by one binary search.
class LinesInsideBlocks {
public:
    // `blocks` ascending by start line, as the conditional index lists them.
    explicit LinesInsideBlocks(const std::vector<syntax::ConditionalBlock>& blocks);

    bool contains(std::size_t line) const;

private:
    std::vector<std::pair<std::size_t, std::size_t>> ranges_;  // inclusive
};

// The evaluation found the logical line starting at (file, line) True; a line it has no record
// of is not.
bool is_true_line(const project::ProjectIndex& index, std::size_t file, std::size_t line);

}  // namespace oxle::rules
