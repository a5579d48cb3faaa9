#include "runner/discovery.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <memory>

#include "base/paths.h"
#include "base/utf8.h"
#include "config/glob.h"
#include "config/path_filters.h"
#include "driver/file_context.h"

namespace oxle::runner {

namespace {

enum class EntryType { Directory, RegularFile, Other };

EntryType type_of_mode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryType::Directory;
    if (S_ISREG(mode)) return EntryType::RegularFile;
    return EntryType::Other;
}

// The directory holding `path`, "." when it has no parent part.
std::string parent_or_current(std::string_view path) {
    std::optional<std::string> parent = parent_path(path);
    return parent && !parent->empty() ? *parent : std::string(".");
}

// The target of the symbolic link at `path`, or none when it is not a readable link.
std::optional<std::string> link_target(const std::string& path) {
    std::string buffer(4096, '\0');
    ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// A directory still to search, with its canonical path when known. The walk never follows a
// link, so below a canonical directory every entry's canonical path is the directory's joined
// with the entry's name: only command-line paths ask the system.
struct PendingDirectory {
    std::string path;
    std::optional<std::string> canonical;
};

// The canonical path of the entry `name` of a directory whose canonical path is `directory`;
// none when that is unknown, or when the result comes near the system's limit, where resolving
// can fail and the system must decide.
std::optional<std::string> canonical_entry(const std::optional<std::string>& directory, std::string_view name) {
    if (!directory || directory->size() + name.size() + 1 >= PATH_MAX / 2) return std::nullopt;
    return join_path(*directory, name);
}

std::optional<std::string> canonical_or_none(std::string_view path) {
    Result<std::string> canonical = real_path(path);
    return canonical ? std::optional(std::move(*canonical)) : std::nullopt;
}

// One search; its stack, walked set, files and walk errors live for one call.
class Discovery {
public:
    Discovery(std::string_view cwd, const DirectorySettings& settings_for, const GitUserDirs& git_dirs)
        : cwd_(cwd), settings_for_(settings_for), ignores_(git_dirs) {}

    Result<void> add_command_line_path(const std::string& path);
    Result<void> search_directories();
    DiscoveredFiles finish();

private:
    Result<void> add_named_file(const std::string& path);
    Result<void> walk(const PendingDirectory& directory);
    Result<void> add_walk_error(const std::string& path, int error_number);
    // The file `path` with its canonical path, resolved by the system when unknown.
    void add_file(std::string path, std::optional<std::string> canonical);
    // The ignore rules for the entries of `directory`; empty when it has no canonical form.
    DirectoryIgnores ignore_rules(const PendingDirectory& directory, ListedIgnoreFiles listed);

    std::string cwd_;
    const DirectorySettings& settings_for_;
    IgnoreMatcher ignores_;
    std::vector<PendingDirectory> stack_;
    PathSet walked_;
    std::map<std::string, std::string, PathLess> files_;  // path -> canonical path
    std::vector<WalkError> walk_errors_;
};

Result<void> Discovery::add_command_line_path(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return add_named_file(path);  // reading it later reports the problem
        if (std::optional<std::string> target = link_target(path)) {
            return std::unexpected(Error::format("Path '{}' is a symbolic link to '{}', which does not exist",
                                                 display_text(path), display_text(*target)));
        }
        return std::unexpected(Error::format("Path '{}' does not exist", display_text(path)));
    }
    switch (type_of_mode(info.st_mode)) {
        case EntryType::Directory: stack_.push_back({path, canonical_or_none(path)}); return {};
        case EntryType::RegularFile: return add_named_file(path);
        case EntryType::Other: break;
    }
    return std::unexpected(Error::format("Path '{}' is neither a file nor a directory", display_text(path)));
}

// A file named on the command line: neither the name test nor `include` applies to it.
Result<void> Discovery::add_named_file(const std::string& path) {
    Result<const config::Settings*> settings = settings_for_(parent_or_current(path));
    if (!settings) return std::unexpected(std::move(settings.error()));
    if (!excluded_by_patterns(**settings, path)) add_file(path, std::nullopt);
    return {};
}

void Discovery::add_file(std::string path, std::optional<std::string> canonical) {
    if (files_.contains(path)) return;
    std::string resolved = canonical ? std::move(*canonical) : canonicalize_or_keep(path);
    files_.emplace(std::move(path), std::move(resolved));
}

Result<void> Discovery::search_directories() {
    while (!stack_.empty()) {
        PendingDirectory directory = std::move(stack_.back());
        stack_.pop_back();
        if (!walked_.insert(join_path(cwd_, directory.path)).second) continue;
        if (Result<void> walked = walk(directory); !walked) return walked;
    }
    return {};
}

Result<void> Discovery::add_walk_error(const std::string& path, int error_number) {
    Result<const config::Settings*> settings = settings_for_(parent_or_current(path));
    if (!settings) return std::unexpected(std::move(settings.error()));
    if (!excluded_by_patterns(**settings, path) && !excluded_by_dir_patterns(**settings, path)) {
        walk_errors_.push_back({path, error_number});
    }
    return {};
}

DirectoryIgnores Discovery::ignore_rules(const PendingDirectory& directory, ListedIgnoreFiles listed) {
    std::optional<std::string> canonical =
        directory.canonical ? directory.canonical : canonical_or_none(directory.path);
    if (!canonical) return {};
    return ignores_.rules_for(*canonical, listed);
}

// The entries of an open directory, hidden ones aside, and which ignore files it holds; the
// error number of a failed read, if any, with the entries read before it.
struct Listing {
    struct Entry {
        std::string name;
        unsigned char type;  // d_type
    };
    std::vector<Entry> entries;
    ListedIgnoreFiles ignore_files{false, false, false};
    int error_number = 0;
};

Listing list_directory(DIR* dir) {
    Listing listing;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            listing.error_number = errno;
            return listing;
        }
        std::string_view name = entry->d_name;
        if (!name.starts_with('.')) {
            listing.entries.push_back({std::string(name), entry->d_type});
        } else if (name == ".ignore") {
            listing.ignore_files.ignore = true;
        } else if (name == ".gitignore") {
            listing.ignore_files.gitignore = true;
        } else if (name == ".git") {
            listing.ignore_files.git = true;
        }
    }
}

Result<void> Discovery::walk(const PendingDirectory& pending) {
    const std::string& directory = pending.path;
    Result<const config::Settings*> loaded = settings_for_(directory);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    const config::Settings& settings = **loaded;

    std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
    if (!dir) return add_walk_error(directory, errno);
    const Listing listing = list_directory(dir.get());
    dir.reset();
    const DirectoryIgnores ignores =
        settings.global.respect_gitignore ? ignore_rules(pending, listing.ignore_files) : DirectoryIgnores{};

    for (const Listing::Entry& entry : listing.entries) {
        std::string_view name = entry.name;
        std::string path = join_path(directory, name);

        EntryType type = EntryType::Other;
        if (entry.type == DT_DIR) {
            type = EntryType::Directory;
        } else if (entry.type == DT_REG) {
            type = EntryType::RegularFile;
        } else if (entry.type == DT_UNKNOWN) {
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0) {
                if (Result<void> added = add_walk_error(path, errno); !added) return added;
                continue;
            }
            type = type_of_mode(info.st_mode);
        }
        if (type == EntryType::Other) continue;  // links, devices, sockets, pipes
        if (!ignores.empty() && ignores.is_ignored(name, type == EntryType::Directory)) continue;

        if (type == EntryType::Directory) {
            stack_.push_back({std::move(path), canonical_entry(pending.canonical, name)});
        } else if (!utf8::first_invalid_byte(name) && is_makefile_name(name) &&
                   !config::is_path_excluded(settings, path)) {
            add_file(std::move(path), canonical_entry(pending.canonical, name));
        }
    }
    if (listing.error_number != 0) return add_walk_error(directory, listing.error_number);
    return {};
}

DiscoveredFiles Discovery::finish() {
    std::stable_sort(walk_errors_.begin(), walk_errors_.end(),
                     [](const WalkError& a, const WalkError& b) { return compare_paths(a.path, b.path) < 0; });
    auto duplicate = std::unique(walk_errors_.begin(), walk_errors_.end(), [](const WalkError& a, const WalkError& b) {
        return compare_paths(a.path, b.path) == 0;
    });
    walk_errors_.erase(duplicate, walk_errors_.end());
    DiscoveredFiles discovered;
    discovered.files.reserve(files_.size());
    discovered.canonical_paths.reserve(files_.size());
    for (auto& [path, canonical] : files_) {
        discovered.files.push_back(path);
        discovered.canonical_paths.push_back(std::move(canonical));
    }
    discovered.walk_errors = std::move(walk_errors_);
    return discovered;
}

// The exclude patterns of `settings` tested against `path` relative to its configuration root,
// each pattern first passed through `adjust` (which may drop it by returning none).
template <class Adjust>
bool any_exclude_matches(const config::Settings& settings, std::string_view path, Adjust adjust) {
    if (settings.global.exclude.empty()) return false;
    const std::string relative = config::relative_to_root(config::config_root(settings), path);
    return std::any_of(settings.global.exclude.begin(), settings.global.exclude.end(), [&](const std::string& pattern) {
        std::optional<std::string> adjusted = adjust(pattern);
        return adjusted && config::glob_match(*adjusted, relative);
    });
}

}  // namespace

Result<DiscoveredFiles> discover_files(const std::vector<std::string>& paths, std::string_view cwd,
                                       const DirectorySettings& settings_for, const GitUserDirs& git_dirs) {
    Discovery discovery(cwd, settings_for, git_dirs);
    for (const std::string& path : paths) {
        if (Result<void> added = discovery.add_command_line_path(path); !added) return std::unexpected(added.error());
    }
    if (Result<void> searched = discovery.search_directories(); !searched) return std::unexpected(searched.error());
    return discovery.finish();
}

bool is_makefile_name(std::string_view name) {
    return name == "GNUmakefile" || name == "Makefile" || name == "makefile" || name.ends_with(".mk") ||
           name.ends_with(".make");
}

bool excluded_by_patterns(const config::Settings& settings, std::string_view path) {
    return any_exclude_matches(settings, path, [](const std::string& pattern) { return std::optional(pattern); });
}

bool excluded_by_dir_patterns(const config::Settings& settings, std::string_view path) {
    return any_exclude_matches(settings, path, [](std::string pattern) -> std::optional<std::string> {
        std::replace(pattern.begin(), pattern.end(), '\\', '/');
        if (pattern.size() < 3 || !pattern.ends_with("/**")) return std::nullopt;
        pattern.resize(pattern.size() - 3);
        return pattern;
    });
}

std::string canonicalize_or_keep(std::string_view path) {
    Result<std::string> canonical = real_path(path);
    return canonical ? *canonical : std::string(path);
}

}  // namespace oxle::runner
