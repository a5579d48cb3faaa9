#pragma once
// Paths as POSIX byte strings: their components, resolution against the file system and the
// short text shown to users. Nothing here changes the current directory or writes anything.

#include <compare>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace oxle {

// --- Path syntax (no file system) -------------------------------------------------------------
// Components: a leading "/" is the root; runs of "/" count as one; a trailing "/" adds nothing;
// "." survives only as the first component of a relative path; ".." is a parent component.

bool is_absolute_path(std::string_view path);

struct PathComponent {
    std::string_view text;  // "/" for the root
    std::size_t offset;     // where it starts in the path
};
std::vector<PathComponent> path_components(std::string_view path);

// A relative `path` is appended to `base` with one "/" between; an absolute one replaces it.
std::string join_path(std::string_view base, std::string_view path);

// The path without its last component (text as written up to there); none for "/" and "".
// A single relative component has the empty path as parent.
std::optional<std::string> parent_path(std::string_view path);

// The last component when it is a name (not the root, "." or "..").
std::optional<std::string_view> file_name(std::string_view path);

// The rest of `path` after the whole components of `prefix`, or none when it does not start so.
std::optional<std::string> strip_path_prefix(std::string_view path, std::string_view prefix);

// The name without leading "./" and the slashes that follow each one ("././a" and ".//a" are
// "a"), as Make reads a file name.
std::string_view strip_dot_slash(std::string_view name);

// Equality component by component ("/a//b/" equals "/a/b").
bool same_path(std::string_view a, std::string_view b);

// The path's bytes as UTF-8 text, invalid sequences replaced by U+FFFD.
std::string display_text(std::string_view path);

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
// "a/b" sorts before "a-b" and "/a//b/" equals "/a/b". Sets and maps of paths compare paths
// that share long prefixes, so most comparisons are settled at the first differing byte.
std::strong_ordering compare_paths(std::string_view a, std::string_view b);

struct PathLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return compare_paths(a, b) < 0; }
};

using PathSet = std::set<std::string, PathLess>;

// --- File system ------------------------------------------------------------------------------

// The error for a current directory that cannot be determined, over the system error.
Error current_dir_error(int error_number);

// getcwd; its failure is reported with current_dir_error.
Result<std::string> current_dir();

// realpath; the failure is the bare system error.
Result<std::string> real_path(std::string_view path);

// stat, following symbolic links: whether the path names anything, and whether a regular file.
bool path_exists(std::string_view path);
bool is_regular_file(std::string_view path);

// Removes "." and folds ".." without touching the file system.
std::string normalize_path_lexically(std::string_view path);

// The canonical path of an existing file, or the absolute, lexically normalised path of a
// missing one.
Result<std::string> resolve_path(std::string_view path);

// The canonical form of a path that may not exist yet, through its longest existing ancestor.
Result<std::string> lenient_canonicalize(std::string_view path);

// The canonical current directory, or none when it cannot be determined.
std::optional<std::string> current_dir_canonical();

// The display text of `path`, made relative to `base` when it lies below it.
std::string display_relative_to(const std::optional<std::string>& base, std::string_view path);

// The display text of `path` relative to the canonical current directory.
std::string display_path(std::string_view path);
// The same, shown relative to `base` (what current_dir_canonical gave) rather than asking again.
std::string display_path(std::string_view path, const std::optional<std::string>& base);

}  // namespace oxle
