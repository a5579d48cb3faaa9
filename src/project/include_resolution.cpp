/*
 * Turns the words of an include line into project files. Each word is tried against the root and
 * then each include path, in order. The first regular file or open document found is
 * canonicalized; a file not seen before is read, parsed and appended to the builder's file list
 * under its canonical path. A known file is not read again, and one still on the include stack is
 * recorded as a cycle and handed back with nothing to walk. Wildcard words are matched against a
 * directory listing merged with open documents, and otherwise stay as written. Open document text
 * always replaces disk content.
 */
#include "project/include_resolution.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "base/file_bytes.h"
#include "base/paths.h"
#include "base/source_text.h"
#include "base/system_error.h"
#include "base/utf8.h"
#include "base/white_space.h"

namespace oxle::project {

namespace {

bool contains_any(std::string_view text, std::string_view characters) {
    return text.find_first_of(characters) != std::string_view::npos;
}

// Words containing any of these are not resolved to files: load_include_word reports them
// Unresolved and missing_include_words skips them.
constexpr std::string_view kResolutionBlockers = "$%*?[";
// A word with any of these is never wildcard-expanded, so braces, tildes, references and escapes
// keep their written form.
constexpr std::string_view kWildcardBlockers = "[]{}~$\\";
constexpr std::string_view kWildcards = "*?";

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string_view strip_byte_order_mark(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) return text.substr(kByteOrderMark.size());
    return text;
}

// Keys are canonical paths; a key written with doubled separators still matches.
const std::string* find_overlay(const std::map<std::string, std::string, std::less<>>& overlays,
                                std::string_view path) {
    if (auto found = overlays.find(path); found != overlays.end()) return &found->second;
    for (const auto& [key, text] : overlays) {
        if (same_path(key, path)) return &text;
    }
    return nullptr;
}

bool is_overlay(const ProjectBuilder& builder, std::string_view candidate) {
    if (builder.options.overlays.empty()) return false;
    auto canonical = resolve_path(candidate);
    return canonical && find_overlay(builder.options.overlays, *canonical) != nullptr;
}

// The valid UTF-8 entry names of a directory; none when it cannot be listed completely.
std::optional<std::vector<std::string>> list_directory(const std::string& directory) {
    if (directory.empty()) return std::nullopt;
    DIR* handle = opendir(directory.c_str());
    if (handle == nullptr) return std::nullopt;
    std::vector<std::string> names;
    bool failed = false;
    while (true) {
        // errno is cleared before each readdir because a null return means either end of directory
        // or failure; only a set errno marks failure, and then the partial list is discarded.
        errno = 0;
        dirent* entry = readdir(handle);
        if (entry == nullptr) {
            failed = errno != 0;
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Names that are not valid UTF-8 are dropped, not reported.
        if (!utf8::first_invalid_byte(name)) names.emplace_back(name);
    }
    closedir(handle);
    if (failed) return std::nullopt;
    return names;
}

// The names to test against a pattern in `directory`: its entries and the open documents that
// lie in it; none when the word must stay unchanged.
std::optional<std::set<std::string>> wildcard_names(const ProjectBuilder& builder, const std::string& directory) {
    auto listed = list_directory(directory);
    if (!listed) return std::nullopt;
    // A std::set merges names from disk and from open documents without duplicates and keeps them
    // sorted, which fixes the order of the matches.
    std::set<std::string> names(std::make_move_iterator(listed->begin()), std::make_move_iterator(listed->end()));
    if (builder.options.overlays.empty()) return names;
    auto canonical = resolve_path(directory);
    if (!canonical) return std::nullopt;
    for (const auto& [key, text] : builder.options.overlays) {
        auto parent = parent_path(key);
        // An open document counts when its parent is the same path as the canonical directory, so
        // a document absent from the listing still matches.
        if (!parent || !same_path(*parent, *canonical)) continue;
        auto name = file_name(key);
        // A single overlay name that cannot be taken or is not valid UTF-8 abandons the whole
        // expansion.
        if (!name || utf8::first_invalid_byte(*name)) return std::nullopt;
        names.emplace(*name);
    }
    return names;
}

// The matches of one word, or none when the word stays as written.
std::optional<std::vector<std::string>> wildcard_matches(const ProjectBuilder& builder, std::string_view word) {
    if (!contains_any(word, kWildcards) || contains_any(word, kWildcardBlockers)) return std::nullopt;
    std::size_t slash = word.rfind('/');
    std::size_t pattern_start = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view prefix = word.substr(0, pattern_start);
    std::string_view pattern = word.substr(pattern_start);
    if (contains_any(prefix, kWildcards)) return std::nullopt;
    if (pattern.empty() || pattern == "." || pattern == "..") return std::nullopt;
    if (pattern.find("**") != std::string_view::npos) return std::nullopt;
    // Patterns that could match . or .. are refused, so ".*" leaves the word unchanged instead of
    // listing the directory and its parent.
    if (wildcard_match(pattern, ".") || wildcard_match(pattern, "..")) return std::nullopt;

    auto names = wildcard_names(builder, join_path(builder.root, prefix));
    if (!names) return std::nullopt;
    // Hidden names are matched only by a pattern that itself starts with a dot, so "*.mk" skips
    // ".local.mk".
    bool pattern_is_hidden = pattern.front() == '.';
    std::vector<std::string> matches;
    for (const std::string& name : *names) {
        // One non-ASCII entry anywhere in the directory, matching or not, keeps the word as
        // written.
        if (!is_ascii(name)) return std::nullopt;
        if (name.front() == '.' && !pattern_is_hidden) continue;
        if (!wildcard_match(pattern, name)) continue;
        // A matching name holding $, *, ?, [ or a backslash also cancels the whole expansion.
        if (contains_any(name, "$*?[\\")) return std::nullopt;
        // With max_files of 3, a fourth match leaves the word unexpanded rather than cutting the
        // list short.
        if (matches.size() == builder.options.max_files) return std::nullopt;
        matches.push_back(std::string(prefix) + name);
    }
    if (matches.empty()) return std::nullopt;
    return matches;
}

std::optional<std::size_t> stack_position(const ProjectBuilder& builder, std::size_t file) {
    auto found = std::find(builder.include_stack.begin(), builder.include_stack.end(), file);
    if (found == builder.include_stack.end()) return std::nullopt;
    return static_cast<std::size_t>(found - builder.include_stack.begin());
}

// The cycle runs from the first appearance of file on the stack to the top and is closed by file
// again: stack [0, 3, 5] with file 3 gives [3, 5, 3]. A given sequence is recorded once, and
// nothing new is recorded once kMaxIncludeCycles are kept.
void record_cycle(ProjectBuilder& builder, std::size_t first, std::size_t file, std::size_t line) {
    IncludeCycle cycle{{builder.include_stack.begin() + static_cast<std::ptrdiff_t>(first), builder.include_stack.end()},
                       line};
    cycle.files.push_back(file);
    if (builder.recorded_cycles.size() >= kMaxIncludeCycles) return;
    if (builder.recorded_cycles.insert(cycle.files).second) builder.include_cycles.push_back(std::move(cycle));
}

bool walk_budget_spent(const ProjectBuilder& builder) {
    return builder.file_visits >= builder.options.max_file_visits ||
           builder.walked_lines >= builder.options.max_walked_lines;
}

IncludeLoad already_loaded(ProjectBuilder& builder, std::size_t file, std::size_t line) {
    // A file on the include stack is reported Loaded with no file to walk, so the walk does not
    // re-enter it.
    if (auto position = stack_position(builder, file)) {
        record_cycle(builder, *position, file, line);
        return {IncludeStatus{IncludeStatus::Loaded{file}}, std::nullopt};
    }
    if (walk_budget_spent(builder)) return {IncludeStatus{IncludeStatus::LimitExceeded{}}, std::nullopt};
    // A file loaded earlier but not on the stack is handed back to be walked again, subject to the
    // walk budget.
    return {IncludeStatus{IncludeStatus::Loaded{file}}, file};
}

// The bytes of a regular file and its identity as the reading began.
Result<FileBytes> read_regular_file(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused right after.
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(system_error(errno));
    struct stat status {};
    // Type and size come from fstat on the open descriptor, so they describe the file being read,
    // not whatever the path names later.
    if (fstat(descriptor, &status) != 0) {
        int error = errno;
        close(descriptor);
        return std::unexpected(system_error(error));
    }
    if (!S_ISREG(status.st_mode)) {
        close(descriptor);
        return std::unexpected(Error("Not a regular file"));
    }
    // The size is checked before reading and again after each chunk, because the file may grow
    // while it is read.
    if (exceeds_source_limit(static_cast<std::uint64_t>(status.st_size))) {
        close(descriptor);
        return std::unexpected(system_error(EFBIG));
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    while (true) {
        ssize_t count = read(descriptor, buffer, sizeof buffer);
        // An interrupted read is retried; any other error closes the descriptor and returns that
        // errno.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            int error = errno;
            close(descriptor);
            return std::unexpected(system_error(error));
        }
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (exceeds_source_limit(bytes.size())) {
            close(descriptor);
            return std::unexpected(system_error(EFBIG));
        }
    }
    close(descriptor);
    return FileBytes{std::move(bytes), identity_of(status)};
}

// Through the run's cache, unless the file is an open document.
Result<SharedParse> read_and_parse(const ProjectOptions& options, const std::string& canonical) {
    // The shared cache is skipped for open documents, so their overlay text is parsed instead of a
    // cached parse of the disk file.
    if (options.parse_cache != nullptr && find_overlay(options.overlays, canonical) == nullptr) {
        auto cached = options.parse_cache->get_file(canonical);
        if (!cached) return std::unexpected(std::move(cached.error()));
        return std::move(cached->parse);
    }
    auto text = read_project_source(canonical, options.overlays);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::make_shared<const syntax::ParsedFile>(syntax::parse_owned_makefile(std::move(*text)));
}

}  // namespace

bool has_resolution_blocker(std::string_view word) { return contains_any(word, kResolutionBlockers); }

bool wildcard_match(std::string_view pattern, std::string_view name) {
    // Greedy match with one backtrack point: the last "*" seen.
    std::size_t p = 0, n = 0;
    std::optional<std::size_t> star;
    std::size_t star_name = 0;
    // Pattern a*c against abc: a matches; * records star=1 and star_name=1; c fails against b, so
    // the star takes b and matching resumes at n=2; c matches and p ends at 3, which is a match.
    // Each failure after a star retries one name character later.
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_name = n;
        } else if (star) {
            p = *star + 1;
            n = ++star_name;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing stars were skipped just above, so "a*" matches "a"; any other pattern text left
    // over means no match.
    return p == pattern.size();
}

// Splits at unescaped white space. A backslash run before a blank is halved, and an odd run keeps
// the blank inside the word. So a, one backslash, a space and b give the single word "a b", while
// two backslashes give "a" plus one backslash, then "b". Backslashes before other characters, or
// at the end, are copied unchanged.
std::vector<std::string> split_escaped_words(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    std::size_t backslashes = 0;
    auto finish_word = [&] {
        if (!current.empty()) words.push_back(std::move(current));
        current.clear();
    };
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (text[offset] == '\\') {
            ++backslashes;
            ++offset;
            continue;
        }
        std::size_t blank = white_space_length_at(text, offset);
        if (blank > 0) {
            current.append(backslashes / 2, '\\');
            if (backslashes % 2 == 1) {
                current.append(text.substr(offset, blank));
            } else {
                finish_word();
            }
            offset += blank;
        } else {
            current.append(backslashes, '\\');
            std::size_t length = utf8::sequence_length(static_cast<unsigned char>(text[offset]));
            current.append(text.substr(offset, length));
            // Advances by a whole UTF-8 sequence, clamped so a truncated sequence at the end
            // cannot step past the text.
            offset += std::min(length, text.size() - offset);
        }
        backslashes = 0;
    }
    current.append(backslashes, '\\');
    finish_word();
    return words;
}

std::vector<std::string> include_candidates(std::string_view root, std::string_view word,
                                            std::span<const std::string> include_paths) {
    // An absolute word has one candidate. A relative one is tried under the root first, then under
    // each include path in the given order, with relative include paths taken from the root. Root
    // /p, word a.mk and paths [inc, /usr/inc] give /p/a.mk, /p/inc/a.mk and /usr/inc/a.mk.
    if (is_absolute_path(word)) return {normalize_path_lexically(word)};
    std::vector<std::string> candidates;
    candidates.reserve(include_paths.size() + 1);
    candidates.push_back(normalize_path_lexically(join_path(root, word)));
    for (const std::string& directory : include_paths) {
        std::string base = is_absolute_path(directory) ? directory : join_path(root, directory);
        candidates.push_back(normalize_path_lexically(join_path(base, word)));
    }
    return candidates;
}

bool any_candidate_is_file(const ProjectBuilder& builder, std::string_view word) {
    auto candidates = include_candidates(builder.root, word, builder.options.include_paths);
    return std::any_of(candidates.begin(), candidates.end(),
                       [](const std::string& candidate) { return is_regular_file(candidate); });
}

std::vector<std::string> missing_include_words(const ProjectBuilder& builder, std::span<const std::string> words) {
    std::vector<std::string> missing;
    for (const std::string& word : words) {
        // A word counts as missing only when it has no blocker and no candidate is a regular file
        // on disk; open documents are not consulted here.
        if (!has_resolution_blocker(word) && !any_candidate_is_file(builder, word)) missing.push_back(word);
    }
    return missing;
}

std::optional<LenientInclude> expand_include_operand(const ProjectBuilder& builder, std::string_view word) {
    auto lenient = expand_with_undefined_reads(builder.scope, word);
    // None when the expansion fails or records no reads.
    if (!lenient || lenient->reads.empty()) return std::nullopt;
    auto words = split_escaped_words(lenient->text);
    auto missing = missing_include_words(builder, words);
    return LenientInclude{std::move(lenient->reads), std::move(words), std::move(missing)};
}

std::vector<std::string> expand_include_wildcards(const ProjectBuilder& builder, std::span<const std::string> words) {
    std::vector<std::string> expanded;
    for (const std::string& word : words) {
        if (auto matches = wildcard_matches(builder, word)) {
            std::move(matches->begin(), matches->end(), std::back_inserter(expanded));
        } else {
            expanded.push_back(word);
        }
    }
    return expanded;
}

IncludeLoad load_include_word(ProjectBuilder& builder, std::string_view word, std::size_t line) {
    // Steps run in a fixed order, and the first failure ends the load: blocker check, candidate
    // search, canonical path, known file, limits, then read and parse.
    if (has_resolution_blocker(word)) return {IncludeStatus{IncludeStatus::Unresolved{}}, std::nullopt};
    auto candidates = include_candidates(builder.root, word, builder.options.include_paths);
    auto found = std::find_if(candidates.begin(), candidates.end(), [&](const std::string& candidate) {
        // The first candidate that is a regular file or an open document wins, even if a later one
        // also exists.
        return is_regular_file(candidate) || is_overlay(builder, candidate);
    });
    if (found == candidates.end()) {
        return {IncludeStatus{IncludeStatus::NotFound{std::move(candidates)}}, std::nullopt};
    }
    auto canonical = resolve_path(*found);
    if (!canonical) {
        return {IncludeStatus{IncludeStatus::ReadError{display_text(*found), canonical.error().outermost()}},
                std::nullopt};
    }
    // Lookup is by canonical path, so two spellings of the same file share one entry.
    if (auto known = builder.path_index.find(*canonical); known != builder.path_index.end()) {
        return already_loaded(builder, known->second, line);
    }
    // Limits are checked before reading, so a refused file costs no read.
    if (builder.files.size() >= builder.options.max_files || walk_budget_spent(builder)) {
        return {IncludeStatus{IncludeStatus::LimitExceeded{}}, std::nullopt};
    }
    auto parsed = read_and_parse(builder.options, *canonical);
    if (!parsed) {
        return {IncludeStatus{IncludeStatus::ReadError{display_text(*canonical), parsed.error().outermost()}},
                std::nullopt};
    }
    // The new index is the old file count, and path_index maps the canonical path to it.
    std::size_t index = builder.files.size();
    builder.files.emplace_back(*canonical, std::move(*parsed), index);
    builder.path_index.emplace(std::move(*canonical), index);
    return {IncludeStatus{IncludeStatus::Loaded{index}}, index};
}

Result<std::string> read_project_source(std::string_view path,
                                        const std::map<std::string, std::string, std::less<>>& overlays) {
    if (const std::string* overlay = find_overlay(overlays, path)) {
        // An open document's text replaces the file on disk, with a leading byte order mark
        // removed.
        return std::string(strip_byte_order_mark(*overlay));
    }
    auto source = read_source_file(path);
    if (!source) return std::unexpected(std::move(source.error()));
    return std::move(source->text);
}

Result<SourceText> read_source_file(std::string_view path) {
    auto read = read_regular_file(std::string(path));
    if (!read) return std::unexpected(std::move(read.error()));
    SourceText source = decode_source_text(read->bytes);
    source.identity = read->identity;
    return source;
}

}  // namespace oxle::project
