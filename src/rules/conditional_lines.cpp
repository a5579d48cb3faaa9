#include "rules/conditional_lines.h"

#include <algorithm>
#include <iterator>

#include "project/project_index.h"

namespace oxle::rules {

LinesInsideBlocks::LinesInsideBlocks(const std::vector<syntax::ConditionalBlock>& blocks) {
    for (const syntax::ConditionalBlock& block : blocks) {
        if (block.end_line < block.start_line + 2) continue;  // nothing strictly between
        const std::size_t first = block.start_line + 1;
        const std::size_t last = block.end_line - 1;
        if (!ranges_.empty() && first <= ranges_.back().second + 1) {
            ranges_.back().second = std::max(ranges_.back().second, last);
        } else {
            ranges_.emplace_back(first, last);
        }
    }
}

bool LinesInsideBlocks::contains(std::size_t line) const {
    auto after = std::upper_bound(ranges_.begin(), ranges_.end(), line,
                                  [](std::size_t value, const auto& range) { return value < range.first; });
    return after != ranges_.begin() && line <= std::prev(after)->second;
}

bool is_true_line(const project::ProjectIndex& index, std::size_t file, std::size_t line) {
    auto activity = index.line_activity.find(project::FileLine{file, line});
    return activity != index.line_activity.end() && activity->second == project::TriState::True;
}

}  // namespace oxle::rules
