#pragma once
// What the prerequisite analysis records for one root when it is asked for coverage: why the
// root cannot be judged, which rule lines were left out, and the outcome word of every
// target-to-prerequisite edge with counts per word.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rules/prerequisites/root_blockers.h"

namespace oxle::rules::prerequisites {

// A rule line whose prerequisites were left out.
struct LocalExclusion {
    std::string source;  // path of the project file holding the rule line
    std::string reason;  // always "unresolved_prerequisites"
    std::uint64_t line = 1;

    bool operator==(const LocalExclusion&) const = default;
};

struct CoverageEdge {
    std::string target;        // as the project index holds it
    std::string prerequisite;  // after static-pattern substitution and leading "./" removal
    std::string source;        // path of the project file holding the rule line
    std::string outcome;
    std::uint64_t line = 1;
    bool order_only = false;

    bool operator==(const CoverageEdge&) const = default;
};

struct PrerequisiteCoverage {
    std::vector<LocalExclusion> local_exclusions;  // by file index, then line
    std::vector<CoverageEdge> edges;               // by target name, then prerequisite order
    RootBlockerCounts root_blockers;
    std::map<std::string, std::uint64_t, std::less<>> outcomes;  // only words that occurred

    bool operator==(const PrerequisiteCoverage&) const = default;
};

}  // namespace oxle::rules::prerequisites
