#pragma once
// What every completion script needs from the declaration: the commands with
// stable identifiers, how words lead from one command to another, and the
// spellings and values of each argument. Used by the per-shell generators.

#include <string>
#include <string_view>
#include <vector>

#include "cli/declaration.h"

namespace oxle::cli::completion {

struct CompletedCommand {
    std::string id;  // the names from the top joined by "__", e.g. "oxle__config__get"
    const CommandDecl* decl = nullptr;
};

// Every command of the definition, the top command first, parents before children.
std::vector<CompletedCommand> commands_of(const CommandDecl& top);

std::string child_id(const CompletedCommand& parent, const CommandDecl& child);

// The name and the aliases.
std::vector<std::string> names_of(const CommandDecl& command);

// "-e", "--enable", "--rules": every spelling of a named argument.
std::vector<std::string> spellings_of(const ArgDecl& arg);

// The argument takes its value as the next word (or joined with "=").
bool takes_separate_value(const ArgDecl& arg);

// The value-list words of an argument; empty unless it takes one.
std::vector<std::string_view> words_of(const ArgDecl& arg);

// Named arguments and positionals, in declaration order.
std::vector<const ArgDecl*> options_of(const CommandDecl& command);
std::vector<const ArgDecl*> positionals_of(const CommandDecl& command);

// The texts joined by a separator.
std::string join(const std::vector<std::string>& texts, std::string_view separator);

// Generators, one per shell.
std::string bash_script(const CommandDecl& top);
std::string zsh_script(const CommandDecl& top);
std::string fish_script(const CommandDecl& top);
std::string elvish_script(const CommandDecl& top);
std::string powershell_script(const CommandDecl& top);

}  // namespace oxle::cli::completion
