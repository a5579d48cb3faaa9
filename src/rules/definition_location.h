#pragma once
// Where a variable gets its value, for messages that explain a read made too early: the first
// definition after a point of the evaluation, and its place as seen from the reading file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "project/eval_scope.h"

namespace oxle::project {
struct Project;
}

namespace oxle::rules {

// The file and line of the first assignment of `name` logged at or after `position` that leaves
// the variable a value; none when no later assignment does.
std::optional<project::FileLine> find_later_definition(const project::EvalScope& scope, std::string_view name,
                                                       std::size_t position);

// "line N" when the definition lies in `current_file`, else "path:N" with the display path of
// the defining project file.
std::string format_definition_location(const project::Project& project, std::size_t current_file,
                                       const project::FileLine& definition);

}  // namespace oxle::rules
