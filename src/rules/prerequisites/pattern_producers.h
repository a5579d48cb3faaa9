#pragma once
// Whether some pattern rule of the project could make a name that nothing else provides: a
// search over the pattern targets in name order, trying each search directory, that follows at
// most one further pattern rule for a prerequisite (the nested search answers yes for any
// pattern that matches). So its depth is two whatever the project, and it takes one step of a
// shared budget per (pattern, directory) pair, declaration and prerequisite; a budget that runs
// out, a name outside the project root and anything it cannot compare answer yes, so that a
// prerequisite is called missing only when no rule could make it.

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/prerequisites/input_search.h"

namespace oxle::project {
struct Project;
}

namespace oxle::rules::prerequisites {

inline constexpr std::size_t kProducerSearchSteps = 10'000;

// The place of a rule statement: file index, line and column.
struct DeclarationSite {
    std::size_t file = 0;
    std::size_t line = 1;
    std::size_t column = 1;

    auto operator<=>(const DeclarationSite&) const = default;
};

// With `check_prerequisites` false only the match is asked for; `excluded` is the declaration
// whose prerequisite is being looked for, which cannot make it in turn.
bool find_pattern_producer(const project::Project& project, std::string_view name,
                           const std::vector<std::string>& directories, bool check_prerequisites,
                           std::size_t& budget, std::optional<DeclarationSite> excluded, InputSearchState& state);

}  // namespace oxle::rules::prerequisites
