#pragma once
// What rule MK211 knows of one file's variables: whether the one-letter variable that a
// shell-style reference such as "$VAR" reads is defined where the reference stands. A global
// assignment defines it everywhere; a target-specific one in the recipes of its targets and,
// unless private, of everything they depend on in turn, in other immediate assignments for its
// targets, and on the lines whose values Make reads later; an exported target-specific one in
// every recipe.
//
// Built from the file alone, once per check. The line tables are filled at once; what a letter's
// target-specific values reach is worked out on the first question that needs it and kept, as is
// each answer per rule and per assignment, so that a file costs time linear in its size however
// many references it holds.

#include <cstddef>
#include <memory>

namespace oxle::syntax {
struct ParsedFile;
}

namespace oxle::rules {

class ShellReferenceScopes {
public:
    // Borrows `parsed`, which must outlive the object.
    explicit ShellReferenceScopes(const syntax::ParsedFile& parsed);
    ~ShellReferenceScopes();
    ShellReferenceScopes(const ShellReferenceScopes&) = delete;
    ShellReferenceScopes& operator=(const ShellReferenceScopes&) = delete;

    // The 1-based physical line belongs to a logical line of kind Recipe.
    bool is_recipe_line(std::size_t line) const;
    // Some rule's recipe (an inline one included) covers the physical line.
    bool has_recipe_targets(std::size_t line) const;

    // Whether a reference on `line` to the one-letter variable `letter` (an ASCII letter or '_')
    // finds it defined. `in_recipe`: the reference lies in the recipe part of a line that has
    // recipe targets.
    bool is_known(char letter, std::size_t line, bool in_recipe);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace oxle::rules
