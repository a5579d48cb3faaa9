/*
 * Answers whether a name could come from one of Make's built-in rules by looking at case-folded
 * directory listings. has_builtin_implicit_input first checks the declared names for the name's
 * directory, then reads that directory under each search directory, caching every listing in the
 * shared state. listing_has_builtin_input judges one record, and PathProbes memoizes single-path
 * answers. An incomplete record or an exhausted bound answers yes.
 */
#include "rules/prerequisites/input_search.h"

#include <algorithm>

#include "base/ascii.h"

namespace oxle::rules::prerequisites {

namespace {

bool is_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Reads a directory's names into a new record, spending the state's entry budget.
FoldedNames read_listing(InputSearchState& state, const std::string& directory) {
    FoldedNames folded;
    // A directory holding RCS or SCCS may let built-in rules check files out from there, so its
    // listing cannot rule anything out; it is marked incomplete without being read.
    if (state.probes.may_exist(join_path(directory, "RCS")) || state.probes.may_exist(join_path(directory, "SCCS"))) {
        folded.incomplete = true;
        return folded;
    }
    const ListingOutcome outcome = state.probes.file_system().list(directory, [&](std::string_view name) {
        if (state.entry_budget == 0) {
            folded.incomplete = true;
            return false;
        }
        --state.entry_budget;
        insert_folded_name(folded, name);
        return !folded.incomplete;
    });
    if (outcome == ListingOutcome::Failed || outcome == ListingOutcome::EntryFailed) folded.incomplete = true;
    return folded;
}

bool first_name_from_starts_with(const FoldedNames& folded, const std::string& prefix,
                                 std::optional<std::string_view> excluded) {
    auto name = folded.names.lower_bound(prefix);
    // Names are unique, so when the first name at or after the prefix is the excluded one, the
    // next name decides; any other first name settles the answer alone.
    if (name != folded.names.end() && excluded && *name == *excluded) ++name;
    return name != folded.names.end() && name->starts_with(prefix);
}

}  // namespace

void insert_folded_name(FoldedNames& folded, std::string_view name) {
    if (!is_ascii(name)) {
        folded.incomplete = true;
        return;
    }
    folded.names.insert(to_ascii_lower(name));
}

bool PathProbes::may_exist(const std::string& path) {
    if (auto known = answers_.find(path); known != answers_.end()) return known->second;
    if (answers_.size() >= kMaxPathProbes) return true;
    const bool answer = file_system_.may_exist(path);
    answers_.emplace(path, answer);
    return answer;
}

std::string_view file_stem(std::string_view name) {
    if (name == "..") return name;
    const std::size_t dot = name.rfind('.');
    // Example: "foo.c" gives "foo", "a.b.c" gives "a.b", and ".bashrc" keeps its whole name
    // because its only dot leads.
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

bool listing_has_builtin_input(const FoldedNames& folded, std::string_view file_name,
                               std::optional<std::string_view> excluded) {
    if (folded.incomplete) return true;
    // A non-ASCII name cannot be folded the way the entries were, so a non-empty listing answers
    // yes; an empty, complete listing still answers no.
    if (!folded.names.empty() && !is_ascii(file_name)) return true;
    const std::string lower = to_ascii_lower(file_name);
    const std::string stem(file_stem(lower));
    auto holds = [&](const std::string& name) { return name != excluded && folded.names.contains(name); };
    // Example for "foo.o": a listed "foo" or "s.foo.o" answers at once, otherwise any
    // "foo.<suffix>" or "foo.o,<...>" entry does.
    if (holds(stem) || holds("s." + lower)) return true;
    return first_name_from_starts_with(folded, stem + ".", excluded) ||
           first_name_from_starts_with(folded, lower + ",", excluded);
}

bool has_builtin_implicit_input(InputSearchState& state, std::string_view name,
                                const std::vector<std::string>& directories,
                                std::optional<std::string_view> static_pattern_target) {
    const std::optional<std::string_view> leaf = file_name(name);
    if (!leaf) return true;
    const std::string directory = parent_path(name).value_or(std::string());
    std::optional<std::string> excluded;
    if (static_pattern_target) {
        const std::optional<std::string_view> target_leaf = file_name(*static_pattern_target);
        const std::optional<std::string> target_directory = parent_path(*static_pattern_target);
        // The static pattern target's file is excluded only when it sits in the same directory as
        // the name, since only then could it show up in the same listing.
        if (target_leaf && target_directory && same_path(*target_directory, directory)) {
            excluded = to_ascii_lower(*target_leaf);
        }
    }
    if (auto declared = state.folded_declared.find(directory); declared != state.folded_declared.end()) {
        if (listing_has_builtin_input(declared->second, *leaf, excluded)) return true;
    }
    for (const std::string& search_directory : directories) {
        std::string path = join_path(search_directory, directory);
        auto cached = state.listing_cache.find(path);
        if (cached == state.listing_cache.end()) {
            if (state.listing_cache.size() >= kMaxListings) return true;
            FoldedNames listing = read_listing(state, path);
            cached = state.listing_cache.emplace(std::move(path), std::move(listing)).first;
        }
        if (listing_has_builtin_input(cached->second, *leaf, excluded)) return true;
    }
    return false;
}

}  // namespace oxle::rules::prerequisites
