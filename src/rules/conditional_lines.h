#pragma once
// Which declarations the target rules can rely on in a project: those on lines the evaluation
// found True. (In one file, those outside every conditional block: see lines_inside_blocks.h.)

#include <cstddef>

namespace oxle::project {
struct Project;
struct ProjectIndex;
}

namespace oxle::rules {

// The evaluation found the logical line starting at (file, line) True; a line it has no record
// of is not.
bool is_true_line(const project::ProjectIndex& index, std::size_t file, std::size_t line);
// The same, read from the evaluation itself, without the project's index.
bool is_true_line(const project::Project& project, std::size_t file, std::size_t line);

}  // namespace oxle::rules
