/*
 * Dispatches to the generator for the chosen shell, handing each one the same definition.
 */
#include "cli/completions.h"

#include "cli/completion_model.h"

namespace oxle::cli {

std::string completion_script(const CommandDecl& definition, Shell shell) {
    switch (shell) {
        case Shell::Bash:
            return completion::bash_script(definition);
        case Shell::Elvish:
            return completion::elvish_script(definition);
        case Shell::Fish:
            return completion::fish_script(definition);
        case Shell::Powershell:
            return completion::powershell_script(definition);
        case Shell::Zsh:
            return completion::zsh_script(definition);
    }
    // Reached only for a value outside the listed enumerators, and gives an empty script.
    return {};
}

}  // namespace oxle::cli
