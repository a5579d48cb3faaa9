#include "rules/conditional_lines.h"

#include "project/project_index.h"

namespace oxle::rules {

bool is_true_line(const project::ProjectIndex& index, std::size_t file, std::size_t line) {
    auto activity = index.line_activity.find(project::FileLine{file, line});
    return activity != index.line_activity.end() && activity->second == project::TriState::True;
}

}  // namespace oxle::rules
