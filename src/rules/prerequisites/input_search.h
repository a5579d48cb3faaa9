#pragma once
// The state one prerequisite analysis shares between its file-system questions: the declared
// target names, their case-folded form by directory, the directory listings read so far and
// the answers about single paths. Every question about the disk is answered once per path per
// analysis and the totals are bounded: at most kMaxListings directories listed, at most
// kDirectoryEntryBudget entries read, at most kMaxPathProbes paths probed. Past a bound the
// answer is "may exist", so an exhausted search reports less, never more. One analysis, one
// thread; the state is dropped with the analysis.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/paths.h"
#include "rules/prerequisites/file_system_view.h"

namespace oxle::project {
struct ProjectTarget;
}

namespace oxle::rules::prerequisites {

inline constexpr std::size_t kMaxListings = 1024;
inline constexpr std::size_t kDirectoryEntryBudget = 100'000;
inline constexpr std::size_t kMaxPathProbes = 100'000;

// What is known about the file names of one directory.
struct FoldedNames {
    std::set<std::string, std::less<>> names;  // ASCII-lower-cased
    // The names are not fully known: every question about the directory is answered yes.
    bool incomplete = false;

    bool operator==(const FoldedNames&) const = default;
};

// Adds the ASCII-lower-cased name, or marks the record incomplete for a name that is not ASCII.
void insert_folded_name(FoldedNames& folded, std::string_view name);

// Path probes answered once per path; after kMaxPathProbes distinct paths the rest answer
// "may exist" without asking.
class PathProbes {
public:
    explicit PathProbes(const FileSystemView& file_system) : file_system_(file_system) {}

    bool may_exist(const std::string& path);
    const FileSystemView& file_system() const { return file_system_; }

private:
    const FileSystemView& file_system_;
    std::unordered_map<std::string, bool> answers_;
};

struct InputSearchState {
    InputSearchState(std::set<std::string, std::less<>> declared,
                     std::map<std::string, FoldedNames, PathLess> folded, const FileSystemView& file_system)
        : declared_names(std::move(declared)), folded_declared(std::move(folded)), probes(file_system) {}

    std::set<std::string, std::less<>> declared_names;
    std::map<std::string, FoldedNames, PathLess> folded_declared;
    std::map<std::string, FoldedNames, PathLess> listing_cache;
    std::size_t entry_budget = kDirectoryEntryBudget;
    PathProbes probes;
    // The pattern targets of the project in name order, gathered on the producer search's first
    // call, so that a search per prerequisite does not walk every target of the project.
    struct PatternTargets {
        std::vector<const project::ProjectTarget*> targets;
        std::size_t declared = 0;  // those with a declaration
        // Per statement (file, line, column), the declared pattern targets it alone declares.
        std::map<std::tuple<std::size_t, std::size_t, std::size_t>, std::size_t> declared_only_at;
    };
    std::optional<PatternTargets> pattern_targets;
};

// The stem of a file name as Make's built-in rules take it: the text before the last '.',
// unless there is none or the only one leads; ".." is its own stem.
std::string_view file_stem(std::string_view name);

// Whether a built-in rule could make `file_name` from a name the directory holds: its bare
// stem, an SCCS "s." file, an RCS ",v" file or a same-stem file with another suffix (letter
// case ignored); `excluded` (lower-cased) never counts.
bool listing_has_builtin_input(const FoldedNames& folded, std::string_view file_name,
                               std::optional<std::string_view> excluded);

// Whether `name` may be the product of a built-in rule from a file in its directory under one
// of `directories`, or of a declared target; `static_pattern_target` is the target of a static
// pattern rule whose own file must not count.
bool has_builtin_implicit_input(InputSearchState& state, std::string_view name,
                                const std::vector<std::string>& directories,
                                std::optional<std::string_view> static_pattern_target);

}  // namespace oxle::rules::prerequisites
