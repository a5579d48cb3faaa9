#pragma once
// Rules that read the shell commands of recipes: MK203, a command that runs make directly
// instead of $(MAKE), and MK212, a recipe line whose last command is a 'cd' that the next line,
// run in a fresh shell, never sees.

#include <cstddef>
#include <string_view>

#include "rules/registered_rule.h"

namespace oxle::rules {

// The last path component (after the last '/' or '\') is exactly make, gmake, make.exe or
// gmake.exe.
bool is_make_command(std::string_view word);

// NAME=value with NAME of ASCII letters, digits and '_', not starting with a digit.
bool is_shell_assignment(std::string_view word);

struct CdCommand {
    bool is_cd = false;
    std::size_t offset = 0;  // of the 'cd' word in the command; meaningful when is_cd
};

// Whether the last command word of a recipe command, past leading assignments and comments, is
// 'cd'.
CdCommand last_command_is_cd(std::string_view command);

class RecursiveMakeRule final : public RegisteredRule {
public:
    RecursiveMakeRule() : RegisteredRule("MK203") {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
};

class LostDirectoryChangeRule final : public RegisteredRule {
public:
    LostDirectoryChangeRule() : RegisteredRule("MK212") {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
    // With .ONESHELL in any project file the whole project runs recipes in one shell.
    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;
};

}  // namespace oxle::rules
