#include "runner/ignore_matcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/ascii.h"
#include "base/paths.h"

namespace oxle::runner {

namespace {

// Ignore files are small; anything larger is treated as absent rather than read into memory.
constexpr off_t kMaxIgnoreFileSize = 8 * 1024 * 1024;

// The whole regular file at `path`, or none. Ignore files inside the tree are opened without
// following a symbolic link, as git does; git's own files may be links.
std::optional<std::string> read_small_file(const std::string& path, bool follow_link) {
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow_link ? 0 : O_NOFOLLOW);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxIgnoreFileSize) {
        text.emplace();
        char buffer[65536];
        for (;;) {
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                text.reset();
                break;
            }
            if (got == 0) break;
            text->append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return text;
}

std::optional<std::string> non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// The first line of a small git bookkeeping file ("gitdir: ..." or a "commondir" path).
std::string first_line(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return std::string(line);
}

// The git directory named by a ".git" file ("gitdir: <path>", relative to its directory).
std::optional<std::string> git_dir_from_file(const std::string& directory, const std::string& dot_git) {
    std::optional<std::string> text = read_small_file(dot_git, true);
    if (!text) return std::nullopt;
    std::string line = first_line(*text);
    constexpr std::string_view kPrefix = "gitdir: ";
    if (!line.starts_with(kPrefix)) return std::nullopt;
    return join_path(directory, std::string_view(line).substr(kPrefix.size()));
}

// Where a repository keeps "info/exclude": the common directory of a linked worktree, else the
// git directory itself.
std::string common_git_dir(const std::string& git_dir) {
    std::optional<std::string> text = read_small_file(join_path(git_dir, "commondir"), true);
    if (!text) return git_dir;
    return join_path(git_dir, first_line(*text));
}

// Reads git configuration syntax just far enough for `core.excludesFile`: sections, comments,
// quoting, escapes and line continuations.
class GitConfigScanner {
public:
    explicit GitConfigScanner(std::string_view text) : text_(text) {}

    std::optional<std::string> excludes_file() {
        std::optional<std::string> found;
        while (skip_blank_and_comments()) {
            if (peek() == '[') {
                if (!read_section_header()) return found;
                continue;
            }
            std::string key = read_key();
            if (key.empty()) return found;  // git rejects the file here; keep what was read
            skip_spaces();
            if (peek() != '=') {
                skip_line();  // a boolean entry: no path
                continue;
            }
            ++pos_;
            std::string value = read_value();
            if (in_core_ && key == "excludesfile") found = std::move(value);
        }
        return found;
    }

private:
    int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
    static bool is_space(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
    static bool is_key_char(int c) {
        return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '-';
    }
    void skip_spaces() {
        while (is_space(peek())) ++pos_;
    }
    void skip_line() {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    }
    // Moves to the next entry or section; false at the end of the text.
    bool skip_blank_and_comments() {
        for (;;) {
            skip_spaces();
            int c = peek();
            if (c == -1) return false;
            if (c == '\n') {
                ++pos_;
            } else if (c == '#' || c == ';') {
                skip_line();
            } else {
                return true;
            }
        }
    }
    bool read_section_header() {
        std::size_t close = text_.find(']', pos_);
        if (close == std::string_view::npos) return false;
        std::string_view header = text_.substr(pos_ + 1, close - pos_ - 1);
        // "[core]" only: a subsection ("[core "x"]") or an old-style "[core.x]" is another section.
        in_core_ = equals_ignoring_ascii_case(header, "core");
        pos_ = close + 1;
        return true;
    }
    std::string read_key() {
        std::string key;
        while (is_key_char(peek())) key.push_back(ascii_lower(text_[pos_++]));
        return key;
    }
    std::string read_value() {
        std::string value;
        bool quoted = false;
        bool comment = false;
        std::size_t spaces = 0;
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '\n') break;
            if (c == '\r' && peek() == '\n') continue;
            if (!quoted && is_space(static_cast<unsigned char>(c))) {
                if (!value.empty()) ++spaces;
                continue;
            }
            if (!quoted && (c == '#' || c == ';')) comment = true;
            if (comment) continue;
            value.append(spaces, ' ');
            spaces = 0;
            if (c == '\\') {
                if (pos_ >= text_.size()) break;
                char escaped = text_[pos_++];
                if (escaped == '\r' && peek() == '\n') escaped = text_[pos_++];
                if (escaped == '\n') continue;  // line continuation
                value.push_back(escaped == 't' ? '\t' : escaped == 'n' ? '\n' : escaped == 'b' ? '\b' : escaped);
                continue;
            }
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            value.push_back(c);
        }
        return value;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    bool in_core_ = false;
};

// "~/..." and "~" name the home directory; everything else stays as written.
std::optional<std::string> expand_home(const std::string& path, const std::optional<std::string>& home) {
    if (path == "~" || path.starts_with("~/")) {
        if (!home) return std::nullopt;
        return *home + path.substr(1);
    }
    return path;
}

// `directory` below `ancestor` as "a/b/", empty when they are the same.
std::string prefix_below(std::string_view directory, std::string_view ancestor) {
    if (directory.size() == ancestor.size()) return {};
    std::size_t start = ancestor == "/" ? 1 : ancestor.size() + 1;
    std::string prefix(directory.substr(start));
    prefix.push_back('/');
    return prefix;
}

// The directory and each directory above it, up to "/".
std::vector<std::string_view> directory_and_ancestors(std::string_view directory) {
    std::vector<std::string_view> chain{directory};
    while (chain.back() != "/") {
        std::string_view current = chain.back();
        std::size_t slash = current.rfind('/');
        if (slash == std::string_view::npos) break;
        chain.push_back(slash == 0 ? std::string_view("/") : current.substr(0, slash));
    }
    return chain;
}

}  // namespace

GitUserDirs GitUserDirs::from_environment() {
    return GitUserDirs{non_empty_env("HOME"), non_empty_env("XDG_CONFIG_HOME")};
}

std::optional<std::string> excludes_file_setting(std::string_view config_text) {
    return GitConfigScanner(config_text).excludes_file();
}

std::optional<std::string> global_excludes_path(const GitUserDirs& dirs) {
    std::optional<std::string> config_home = dirs.xdg_config_home;
    if (!config_home && dirs.home) config_home = *dirs.home + "/.config";

    std::optional<std::string> setting;
    std::vector<std::string> config_files;
    if (config_home) config_files.push_back(*config_home + "/git/config");
    if (dirs.home) config_files.push_back(*dirs.home + "/.gitconfig");
    for (const std::string& file : config_files) {
        if (std::optional<std::string> text = read_small_file(file, true)) {
            if (std::optional<std::string> value = excludes_file_setting(*text)) setting = std::move(value);
        }
    }
    if (setting) {
        if (setting->empty()) return std::nullopt;
        return expand_home(*setting, dirs.home);
    }
    if (!config_home) return std::nullopt;
    return *config_home + "/git/ignore";
}

bool DirectoryIgnores::is_ignored(std::string_view name, bool is_directory) const {
    std::string path;
    for (const Level& level : levels_) {
        path.assign(level.prefix);
        path.append(name);
        IgnoreMatch verdict = level.patterns->match(path, is_directory);
        if (verdict != IgnoreMatch::None) return verdict == IgnoreMatch::Ignore;
    }
    return false;
}

IgnoreMatcher::IgnoreMatcher(GitUserDirs dirs) : dirs_(std::move(dirs)) {}

const IgnorePatternList* IgnoreMatcher::patterns_at(const std::string& path, bool follow_link) {
    auto [it, inserted] = files_.try_emplace(path);
    if (inserted) {
        std::optional<std::string> text = read_small_file(path, follow_link);
        if (text) {
            auto list = std::make_unique<IgnorePatternList>(IgnorePatternList::parse(*text));
            if (!list->empty()) it->second = std::move(list);
        }
    }
    return it->second.get();
}

namespace {

// For a directory that holds ".git": its repository's exclude file, empty when the ".git" file
// names no git directory (it still marks the top of a repository); none without a ".git".
std::optional<std::string> repository_exclude_file(std::string_view directory) {
    const std::string dot_git = join_path(directory, ".git");
    struct stat info {};
    if (::stat(dot_git.c_str(), &info) != 0) return std::nullopt;
    std::optional<std::string> git_dir;
    if (S_ISDIR(info.st_mode)) git_dir = dot_git;
    else if (S_ISREG(info.st_mode)) git_dir = git_dir_from_file(std::string(directory), dot_git);
    return git_dir ? join_path(common_git_dir(*git_dir), "info/exclude") : std::string();
}

}  // namespace

const IgnoreMatcher::DirectoryFiles& IgnoreMatcher::files_of(std::string_view directory, ListedIgnoreFiles listed) {
    auto it = directories_.find(directory);
    if (it != directories_.end()) return it->second;
    DirectoryFiles files;
    if (listed.ignore) files.ignore = patterns_at(join_path(directory, ".ignore"), false);
    if (listed.gitignore) files.gitignore = patterns_at(join_path(directory, ".gitignore"), false);
    if (listed.git) files.exclude_file = repository_exclude_file(directory);
    return directories_.emplace(directory, std::move(files)).first->second;
}

const IgnorePatternList* IgnoreMatcher::global_patterns(const std::string& top_directory) {
    if (!global_path_) global_path_ = global_excludes_path(dirs_);
    if (!*global_path_) return nullptr;
    return patterns_at(join_path(top_directory, **global_path_), true);
}

DirectoryIgnores IgnoreMatcher::rules_for(std::string_view directory, ListedIgnoreFiles listed) {
    DirectoryIgnores rules;
    std::vector<std::string_view> chain = directory_and_ancestors(directory);
    std::vector<const DirectoryFiles*> files;
    files.reserve(chain.size());
    for (std::size_t i = 0; i < chain.size(); ++i) {
        files.push_back(&files_of(chain[i], i == 0 ? listed : ListedIgnoreFiles{}));
    }

    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (files[i]->ignore) rules.levels_.push_back({prefix_below(directory, chain[i]), files[i]->ignore});
    }
    // git's sources count only inside a repository, and its ".gitignore" files only up to the
    // repository's top directory.
    std::vector<DirectoryIgnores::Level> git_levels;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (files[i]->gitignore) git_levels.push_back({prefix_below(directory, chain[i]), files[i]->gitignore});
        if (!files[i]->exclude_file) continue;
        std::string top(chain[i]);
        std::string prefix = prefix_below(directory, top);
        if (const IgnorePatternList* exclude = patterns_at(*files[i]->exclude_file, true)) {
            git_levels.push_back({prefix, exclude});
        }
        if (const IgnorePatternList* global = global_patterns(top)) git_levels.push_back({prefix, global});
        rules.levels_.insert(rules.levels_.end(), git_levels.begin(), git_levels.end());
        break;
    }
    return rules;
}

}  // namespace oxle::runner
