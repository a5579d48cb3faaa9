#pragma once
// From the value of one include operand to files of the project: splitting into words,
// wildcards in the last path component, candidate paths, reading and parsing. Nothing here
// runs a command or writes a file; a word that cannot be resolved without guessing is
// Unresolved.

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/source_text.h"
#include "project/project.h"

namespace oxle::project {

// Splits at white space; a backslash run before a blank escapes it when odd and is halved.
std::vector<std::string> split_escaped_words(std::string_view text);

// The root (then each include directory) joined with the word, lexically normalised; an
// absolute word is its own only candidate.
std::vector<std::string> include_candidates(std::string_view root, std::string_view word,
                                            std::span<const std::string> include_paths);

// The words without resolution blockers of which no candidate is a regular file on disk.
std::vector<std::string> missing_include_words(const ProjectBuilder& builder,
                                               std::span<const std::string> words);

// What the operand gives with undefined variables read as empty text; none when it has no
// value even so, or when it reads no undefined variable.
std::optional<LenientInclude> expand_include_operand(const ProjectBuilder& builder, std::string_view word);

// Every word as itself or, when it has "*" or "?" in its last component and nothing else
// prevents it, the matching names in byte order.
std::vector<std::string> expand_include_wildcards(const ProjectBuilder& builder,
                                                  std::span<const std::string> words);

// Whether a wildcard pattern of "*" and "?" matches the whole name; other bytes are literal.
bool wildcard_match(std::string_view pattern, std::string_view name);

struct IncludeLoad {
    IncludeStatus status;
    std::optional<std::size_t> walk;  // the file to walk now
};

// Locates, reads and parses one word; appends a new file or an include cycle to the builder.
IncludeLoad load_include_word(ProjectBuilder& builder, std::string_view word, std::size_t line);

// The overlay text or the file's bytes decoded leniently, without a byte-order mark. Only a
// regular file is read: a FIFO or device is refused without blocking on it.
Result<std::string> read_project_source(std::string_view path,
                                        const std::map<std::string, std::string, std::less<>>& overlays);

// A regular file's bytes decoded as every reader of a source decodes them; a FIFO or device is
// refused without blocking on it.
Result<SourceText> read_source_file(std::string_view path);

// Whether some candidate of the word is a regular file on disk.
bool any_candidate_is_file(const ProjectBuilder& builder, std::string_view word);

// Whether the word holds "$", "%", "*", "?" or "[", so it is never looked up as a file.
bool has_resolution_blocker(std::string_view word);

}  // namespace oxle::project
