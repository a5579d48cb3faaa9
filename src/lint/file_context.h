#pragma once
// What the batch runner and the language server hand to the lint driver for one file.

#include <compare>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "config/settings.h"

namespace oxle::lint {

// Walks the components of a path as the project model counts them: a leading "/" is the root,
// runs of "/" count as one, a trailing "/" adds nothing and "." survives only as the first
// component of a relative path. Yields views into the path, allocating nothing.
class PathComponentCursor {
public:
    explicit PathComponentCursor(std::string_view path) : path_(path), at_start_(true) {}

    std::optional<std::string_view> next() {
        if (at_start_ && !path_.empty() && path_.front() == '/') {
            at_start_ = false;
            position_ = 1;
            return path_.substr(0, 1);
        }
        while (true) {
            while (position_ < path_.size() && path_[position_] == '/') ++position_;
            if (position_ == path_.size()) return std::nullopt;
            std::size_t end = path_.find('/', position_);
            if (end == std::string_view::npos) end = path_.size();
            std::string_view component = path_.substr(position_, end - position_);
            position_ = end;
            const bool first = at_start_;
            at_start_ = false;
            if (component != "." || first) return component;
        }
    }

private:
    std::string_view path_;
    std::size_t position_ = 0;
    bool at_start_;
};

// Paths ordered component by component, each component's bytes compared lexicographically, so
// "a/b" sorts before "a-b" and "/a//b/" equals "/a/b".
inline std::strong_ordering compare_paths(std::string_view a, std::string_view b) {
    PathComponentCursor left(a);
    PathComponentCursor right(b);
    while (true) {
        auto l = left.next();
        auto r = right.next();
        if (!l || !r) return l.has_value() <=> r.has_value();
        if (int c = l->compare(*r); c != 0) return c <=> 0;
    }
}

struct PathLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return compare_paths(a, b) < 0; }
};

using PathSet = std::set<std::string, PathLess>;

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
};

}  // namespace oxle::lint
