#pragma once
// Variable bindings of one Makefile: which assignments of a variable may supply its value at a
// point (a line while Make reads the file, or a rule's recipe), and at which points each
// variable's value is expanded, directly or through the values of recursively expanded
// variables that name it. Static and within one file: no text is evaluated.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "syntax/parsed_file.h"
#include "syntax/reaching_definitions.h"

namespace oxle::syntax {

// A point at which a text is expanded; ordered by kind, then by value.
struct ExpansionSite {
    enum class Kind : std::uint8_t {
        AtLine = 0,    // while Make reads the file, at line `value`
        InRecipe = 1,  // when the recipe of rule `value` (an index into the file's rules) runs
    };
    Kind kind = Kind::AtLine;
    std::size_t value = 0;

    static constexpr ExpansionSite at_line(std::size_t line) { return {Kind::AtLine, line}; }
    static constexpr ExpansionSite in_recipe(std::size_t rule) { return {Kind::InRecipe, rule}; }

    auto operator<=>(const ExpansionSite&) const = default;
};

// Per variable name, the sites at which its value is expanded. Reads its file by reference and
// must not outlive it.
struct Bindings {
    const ParsedFile& file;
    std::map<std::string, std::set<ExpansionSite>, std::less<>> uses;
    // Names expanded in the recipe of every rule of `recipe_rules` (exported variables, and what
    // their values hand on). Those InRecipe sites are implied rather than listed in `uses`, which
    // would otherwise grow with names times rules (a file exporting everything).
    std::set<std::string, std::less<>> in_every_recipe;
    std::vector<std::size_t> recipe_rules;  // rules with a live, non-empty recipe line, ascending

    // Every site of `name`, the implied recipe sites included.
    std::set<ExpansionSite> sites_of(std::string_view name) const;
};

// A reference whose expansion waits for the value of the recursively expanded assignment
// `assignment` (an index into the file's assignments) to be expanded.
struct DeferredInto {
    std::size_t assignment = 0;
    bool operator==(const DeferredInto&) const = default;
};

// Where a reference is expanded: at a site, or wherever an assignment's value is.
using UseSite = std::variant<ExpansionSite, DeferredInto>;

// The binding of `name` for the recipe of rule `rule`: every assignment of the name that is not
// target-specific, whatever its line, then the target-specific ones whose targets match the rule.
Binding target_binding(const ParsedFile& file, std::size_t rule, std::string_view name);

// Whether every target of rule `rule` is literal (no "$" or "%") and one of `words`; false for a
// rule without targets or an empty list.
bool target_matches(const ParsedFile& file, std::size_t rule, std::span<const std::string> words);

// The expansion sites of every variable of the file. Never fails.
Bindings build_bindings(const ParsedFile& file);

// Whether the value of assignment `assignment` is the one in force at `site`.
bool is_value_expanded(const ParsedFile& file, std::size_t assignment, ExpansionSite site);

// Answers is_value_expanded for many assignments and sites of one file, sharing the work between
// the questions; a caller with many questions keeps one. Reads its file by reference.
class ValueExpansionJudge {
public:
    explicit ValueExpansionJudge(const ParsedFile& file);
    ~ValueExpansionJudge();
    ValueExpansionJudge(const ValueExpansionJudge&) = delete;
    ValueExpansionJudge& operator=(const ValueExpansionJudge&) = delete;

    bool is_value_expanded(std::size_t assignment, ExpansionSite site);
    // The same answer as asking for each site in turn until one holds.
    bool is_expanded_at_any(std::size_t assignment, const std::set<ExpansionSite>& sites);
    // The same over every site of the assignment's variable in `bindings`, implied ones included.
    bool is_expanded_anywhere(std::size_t assignment, const Bindings& bindings);

private:
    struct Judge;
    std::unique_ptr<Judge> judge_;
};

// Byte offset of the 1-based position (`line`, `column`) counted from `start_offset`; none when
// the line or column does not exist, the position is the end of the text, or it lies before
// `start_offset`.
std::optional<std::size_t> reference_offset(const ParsedFile& file, std::size_t start_offset, std::size_t line,
                                            std::size_t column);

// Where a reference in the value of target-specific assignment `assignment` on `line` is
// expanded: deferred into it when its flavour is recursive, else at that line.
UseSite target_assignment_site(const ParsedFile& file, std::size_t assignment, std::size_t line);

}  // namespace oxle::syntax
