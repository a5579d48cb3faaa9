#pragma once
// Which directory entries the ignore files hide from discovery: ".ignore" files of a directory
// and of every directory above it, and, inside a git repository only, its ".gitignore" files
// (up to the repository's top directory), the repository's exclude file and git's global
// excludes file. Each file is read and parsed once per run; git itself is never run.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/string_hash.h"
#include "runner/ignore_patterns.h"

namespace oxle::runner {

// The user directories that locate git's own configuration.
struct GitUserDirs {
    std::optional<std::string> home;             // $HOME
    std::optional<std::string> xdg_config_home;  // $XDG_CONFIG_HOME
    static GitUserDirs from_environment();
};

// The last `core.excludesFile` value of one git configuration text, as written (no "~"
// expansion); none when the text does not set it.
std::optional<std::string> excludes_file_setting(std::string_view config_text);

// The global excludes file git would read: `core.excludesFile` of the user's configuration
// ($XDG_CONFIG_HOME/git/config, then ~/.gitconfig, the later one winning), "~/" expanded;
// otherwise $XDG_CONFIG_HOME/git/ignore or ~/.config/git/ignore. None when no home is known or
// the setting is empty. A relative result is relative to the repository's top directory.
std::optional<std::string> global_excludes_path(const GitUserDirs& dirs);

// The rules that apply to the entries of one directory, most important first.
class DirectoryIgnores {
public:
    // Whether the entry `name` of the directory is ignored: the first source whose last
    // matching pattern decides (".ignore" files before git's sources, deeper directories
    // before higher ones); a matching "!" pattern keeps the entry.
    bool is_ignored(std::string_view name, bool is_directory) const;
    bool empty() const { return levels_.empty(); }

private:
    friend class IgnoreMatcher;
    struct Level {
        std::string prefix;  // the directory relative to the file's base, with a trailing "/"
        const IgnorePatternList* patterns;
    };
    std::vector<Level> levels_;
};

// Which of the files that hold ignore rules a directory's listing showed: the walk lists every
// directory anyway, so the ones it lacks need not be asked for.
struct ListedIgnoreFiles {
    bool ignore = true;     // ".ignore"
    bool gitignore = true;  // ".gitignore"
    bool git = true;        // ".git"
};

// One per run: caches every ignore file it has read and what it learnt about each directory.
class IgnoreMatcher {
public:
    explicit IgnoreMatcher(GitUserDirs dirs);
    IgnoreMatcher(const IgnoreMatcher&) = delete;
    IgnoreMatcher& operator=(const IgnoreMatcher&) = delete;

    // The rules for the entries of `directory`, an absolute canonical path; `listed` tells which
    // ignore files `directory` itself may hold (its ancestors are always asked).
    DirectoryIgnores rules_for(std::string_view directory, ListedIgnoreFiles listed = {});

private:
    struct DirectoryFiles {
        const IgnorePatternList* ignore = nullptr;     // ".ignore"
        const IgnorePatternList* gitignore = nullptr;  // ".gitignore"
        // Set when the directory holds ".git": the repository's exclude file (empty when the
        // ".git" file names no readable git directory).
        std::optional<std::string> exclude_file;
    };
    const DirectoryFiles& files_of(std::string_view directory, ListedIgnoreFiles listed);
    // The parsed file at `path`, or null when it is missing, unreadable or has no pattern.
    const IgnorePatternList* patterns_at(const std::string& path, bool follow_link);
    const IgnorePatternList* global_patterns(const std::string& top_directory);

    GitUserDirs dirs_;
    std::optional<std::optional<std::string>> global_path_;  // looked up on first need
    // Looked up by view: every directory of a walk asks for each of its ancestors.
    std::unordered_map<std::string, DirectoryFiles, StringHash, std::equal_to<>> directories_;
    std::unordered_map<std::string, std::unique_ptr<IgnorePatternList>> files_;
};

}  // namespace oxle::runner
