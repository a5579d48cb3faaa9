#pragma once
// Which assignments of a variable may supply its value at a line of one Makefile, and whether
// an assignment's value text is expanded later (recursive flavour) or when the line is read.
// Nothing is evaluated; only the assignment records and their static branches are read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/records.h"

namespace oxle::syntax {

// GNU Make's built-in and special variables, in byte order.
inline constexpr std::array<std::string_view, 82> BUILTIN_VARIABLES = {
    ".DEFAULT_GOAL", ".FEATURES",    ".INCLUDE_DIRS", ".LIBPATTERNS", ".LOADED",      ".RECIPEPREFIX",
    ".SHELLFLAGS",   ".VARIABLES",   "AR",            "ARFLAGS",      "AS",           "CC",
    "CHECKOUT,v",    "CO",           "COFLAGS",       "COMPILE.C",    "COMPILE.F",    "COMPILE.S",
    "COMPILE.c",     "COMPILE.cc",   "COMPILE.cpp",   "COMPILE.def",  "COMPILE.f",    "COMPILE.m",
    "COMPILE.mod",   "COMPILE.p",    "COMPILE.r",     "COMPILE.s",    "CPP",          "CTANGLE",
    "CURDIR",        "CWEAVE",       "CXX",           "F77",          "F77FLAGS",     "FC",
    "GET",           "LD",           "LEX",           "LEX.l",        "LEX.m",        "LINK.C",
    "LINK.F",        "LINK.S",       "LINK.c",        "LINK.cc",      "LINK.cpp",     "LINK.f",
    "LINK.m",        "LINK.o",       "LINK.p",        "LINK.r",       "LINK.s",       "LINT",
    "LINT.c",        "M2C",          "MAKE",          "MAKEFILES",    "MAKEFILE_LIST", "MAKEFLAGS",
    "MAKEINFO",      "MAKELEVEL",    "MAKE_COMMAND",  "MAKE_HOST",    "MAKE_VERSION", "MFLAGS",
    "OBJC",          "OUTPUT_OPTION", "PC",           "PREPROCESS.F", "PREPROCESS.S", "PREPROCESS.r",
    "RM",            "SHELL",        "SUFFIXES",      "TANGLE",       "TEX",          "TEXI2DVI",
    "WEAVE",         "YACC",         "YACC.m",        "YACC.y",
};

// Exact, case-sensitive membership in BUILTIN_VARIABLES.
bool is_builtin_variable(std::string_view name);

// The assignments of one name that may supply its value at some point.
struct Binding {
    std::vector<std::size_t> definitions;  // indices into the file's assignments, in folding order
    bool defined = false;       // certainly has a value there
    bool has_override = false;  // an override assignment on an Active line was folded in

    bool operator==(const Binding&) const = default;
};

// Whether `assignment` (one of `assignments`) makes a recursively expanded variable.
bool is_recursive_flavor(std::span<const Assignment> assignments, const Assignment& assignment);

// The assignments of `name` (not target-specific) on lines before `line`, folded in list order.
Binding reaching_definitions(std::span<const Assignment> assignments, std::string_view name, std::size_t line);

// Folds assignments[index] into `binding`.
void add_reaching_definition(Binding& binding, std::span<const Assignment> assignments, std::size_t index);

// The flavour answers of is_recursive_flavor for a list that grows in line order, kept per name
// so that each question costs constant time instead of a pass over every earlier assignment.
class RunningFlavors {
public:
    // is_recursive_flavor(recorded assignments, assignment) for an assignment on a later line.
    bool is_recursive(const Assignment& assignment) const;
    // Takes note of an assignment appended to the list. The table keeps a view of its name, so
    // the assignment must stay in place while the table is used.
    void record(const Assignment& assignment);
    // Makes room for `names` variables.
    void reserve(std::size_t names);

private:
    // What the flavour of a "+=" needs from a Binding's definitions: the count of those that
    // are not "+=", and of those among them that are neither ":=" nor "::=".
    struct Counts {
        std::uint32_t not_append = 0;
        std::uint32_t not_simple = 0;
    };
    struct Summary {
        std::string_view name;  // a view of a recorded assignment's name
        std::uint32_t hash = 0;  // the low bits of the name's hash
        bool defined = false;
        bool has_override = false;
        Counts with_override;
        Counts without_override;
    };
    // An open-addressing slot: the low bits of the name's hash, and its summary's index + 1 (0
    // for free). The hash in the slot spares a visit to a summary of another name. Eight bytes,
    // and a table that grows with the names rather than sized for every assignment line: on
    // large files each new name's probe is a cache miss, fewer the smaller the table.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t summary = 0;
    };

    // The summary of `name`, or none.
    const Summary* find(std::string_view name, std::uint32_t hash) const;
    // The slot that holds `name` or the free slot where it goes.
    std::size_t slot_of(std::string_view name, std::uint32_t hash) const;
    void grow_slots(std::size_t capacity);

    std::vector<Summary> summaries_;  // in the order the names were first recorded
    std::vector<Slot> slots_;         // a power of two in size, at most half full
};

}  // namespace oxle::syntax
