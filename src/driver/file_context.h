#pragma once
// What the batch runner and the language server hand to the lint driver for one file.

#include <string_view>

#include "base/paths.h"
#include "config/settings.h"

namespace oxle::project {
class ParseCache;
}

namespace oxle::driver {

struct FileContext {
    // The file's path as the caller names it: for per-file-ignores, in errors, and as the sort
    // base when there is no project.
    std::string_view path;
    const config::Settings& settings;
    // Files linted by jobs of their own; a project run skips them among the other project files.
    const PathSet& own_jobs;
    bool root = false;        // a project is wanted for this file
    bool listed = false;      // a project run covers the file: skip project-scope per-file checks
    bool formatting = false;  // only formatter rules, never a project
    // The run's parses, which a project built for the file takes its included files from.
    project::ParseCache* parse_cache = nullptr;
};

}  // namespace oxle::driver
