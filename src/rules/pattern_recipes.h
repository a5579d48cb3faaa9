#pragma once
// The pattern rules with a recipe of a file or a project, as far as they can give a target that
// has no recipe of its own its recipe. Make skips that search for a phony target, so declaring
// such a target .PHONY would take its recipe away.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace oxle::syntax {
struct ParsedFile;
}
namespace oxle::project {
struct Project;
}

namespace oxle::rules {

// Reads the parsed file or project it was made from, which must outlive it.
class PatternRecipes {
public:
    static PatternRecipes of_file(const syntax::ParsedFile& parsed);
    static PatternRecipes of_project(const project::Project& project);

    // Whether some pattern rule matches `name` and each of its prerequisites, the stem put in,
    // is a target declared in the file or project or holds a reference (which cannot be told).
    // A prerequisite that only a file on disk could satisfy is taken as missing, as it would be
    // for Make's built-in rules, which the file does not show either.
    bool would_supply(std::string_view name) const;

private:
    struct Pattern {
        std::string target;
        std::vector<std::string> prerequisites;  // ordinary and order-only
    };

    std::vector<Pattern> patterns_;
    std::function<bool(const std::string&)> is_declared_target_;
};

}  // namespace oxle::rules
