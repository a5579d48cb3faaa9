#pragma once
// The built-in Make functions as the static expander sees them: which names are evaluated,
// never executed or unsupported, and the evaluation of the 25 safe ones.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "project/expander.h"
#include "project/word_functions.h"

namespace oxle::project {

enum class FunctionClass : std::uint8_t {
    Evaluated,      // computed statically
    NeverExecuted,  // eval, file, info, shell, guile, error, warning: would have side effects
    Unsupported,    // let, call, intcmp, foreach, abspath, wildcard, realpath
};

// None when the name is not one of the 39 Make functions.
std::optional<FunctionClass> classify_function(std::string_view name);

// One call of an evaluated function. `arguments` is the text after the name with leading white
// space removed; `depth` is the caller's depth plus one, used for every argument expansion.
// A name that is not evaluated gives UnsupportedFunction.
Expansion evaluate_builtin_function(const ExpansionScope& scope, std::string_view name, std::string_view arguments,
                                    std::size_t depth, ExpansionContext& context);

}  // namespace oxle::project
