#include "rules/conditional_lines.h"

#include "project/project.h"

namespace oxle::rules {

bool is_true_line(const project::ProjectIndex& index, std::size_t file, std::size_t line) {
    const project::TriState* activity = index.line_activity.find(project::FileLine{file, line});
    return activity != nullptr && *activity == project::TriState::True;
}

// The index lists the evaluation's lines as they are and adds the unwalked ones as Unknown.
bool is_true_line(const project::Project& project, std::size_t file, std::size_t line) {
    const project::TriState* activity = project.scope.line_activity.find(project::FileLine{file, line});
    return activity != nullptr && *activity == project::TriState::True;
}

}  // namespace oxle::rules
