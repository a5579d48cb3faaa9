#pragma once
// How a project check that runs a per-file check over every project file says where each finding
// lies: every finding of one file gets that file's canonical path.

#include <vector>

#include "lint/diagnostic.h"

namespace oxle::project {
struct ProjectFile;
}

namespace oxle::rules {

// Moves `findings` to the end of `out` in order, each with its path set to `file`'s path (a path
// it carried before is replaced). The list handed over is released.
void with_file_path(const project::ProjectFile& file, std::vector<lint::Diagnostic>&& findings,
                    std::vector<lint::Diagnostic>& out);

}  // namespace oxle::rules
