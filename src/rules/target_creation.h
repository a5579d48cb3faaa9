#pragma once
// Whether a recipe command makes a file or directory named like its target (mkdir, touch, or a
// compiler's -o): such a target names a real file and need not be .PHONY.

#include <optional>
#include <string>
#include <string_view>

namespace oxle::project {
struct Project;
}

namespace oxle::rules {

// How a mkdir operand that holds a reference is read: `project` null refuses it; otherwise it
// is expanded with the project's final variables.
struct OperandMode {
    const project::Project* project = nullptr;
};

// True when the command is one simple command (no separator) that creates `target`.
bool recipe_creates_target(std::string_view command, std::string_view target, OperandMode mode);

// The directory a mkdir operand stands for, or none when it cannot be told or is no plain path:
// empty, white space, a shell metacharacter or a leading '-'. "$@", "$(@)" and "${@}" stand for
// the target.
std::optional<std::string> normalize_mkdir_operand(std::string_view word, std::string_view target);
// As above, with any other reference expanded from the project's final state; refused when it
// does not expand statically, expands to nothing, or reads a variable that some target
// overrides.
std::optional<std::string> normalize_mkdir_operand_in_project(std::string_view word, std::string_view target,
                                                              const project::Project& project);

}  // namespace oxle::rules
