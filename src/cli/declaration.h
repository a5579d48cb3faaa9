#pragma once
// The command-line declaration as plain data. The parser, the help pages and the
// shell completion scripts are all derived from it, so an argument added here
// appears everywhere at once.

#include <optional>
#include <string>
#include <vector>

#include "cli/value_lists.h"

namespace oxle::cli {

enum class ValueKind {
    None,   // a flag: no value
    Path,   // taken as the platform passes it; need not be UTF-8
    Text,   // must be valid UTF-8
    Words,  // one word of a value list
};

// What the parser itself contributes to a definition, with its own texts.
enum class BuiltIn { None, Help, Version };

struct ArgDecl {
    std::string id;                    // the record field that receives the value
    std::string long_name;             // without "--"; empty for a positional
    char short_name = '\0';
    std::vector<std::string> aliases;  // further long names, all visible
    std::string value_name;
    ValueKind value = ValueKind::None;
    const ValueList* words = nullptr;  // for ValueKind::Words
    // The value is optional and recognised only when joined with "=".
    bool value_after_equals = false;
    bool many = false;                 // a positional taking one or more values
    bool required = false;
    bool global = false;               // accepted at any depth
    std::optional<std::string> default_value;
    std::vector<std::string> conflicts;  // ids of arguments of the same command
    std::string help;
    BuiltIn builtin = BuiltIn::None;

    bool is_positional() const { return long_name.empty(); }
    bool takes_value() const { return value != ValueKind::None; }
};

struct CommandDecl {
    std::string name;
    std::vector<std::string> aliases;  // all visible
    std::string about;
    std::vector<ArgDecl> args;
    std::vector<CommandDecl> subcommands;
    bool subcommand_required = false;
    bool help_without_arguments = false;
    std::optional<std::string> version;
    // The `help` subcommand the parser adds to commands that have subcommands.
    bool is_help_command = false;

    const CommandDecl* find_subcommand(std::string_view name_or_alias) const;
    const ArgDecl* find_arg(std::string_view id) const;
};

// Shorthands for declaring arguments; further properties are set on the result.
ArgDecl flag_arg(std::string id, std::string long_name, char short_name, std::string help);
ArgDecl option_arg(std::string id, std::string long_name, char short_name, std::string value_name, ValueKind value,
                   std::string help);
ArgDecl words_arg(std::string id, std::string long_name, std::string value_name, const ValueList& words,
                  std::string help);
ArgDecl positional_arg(std::string id, std::string value_name, ValueKind value, std::string help);

// Ids of the global options.
inline constexpr std::string_view kConfigId = "config";
inline constexpr std::string_view kNoConfigId = "no_config";
inline constexpr std::string_view kColorId = "color";

// The complete declaration of the top command `oxle` as the program declares it.
CommandDecl cli_command();

// Appends the ten subcommands, each with its arguments.
CommandDecl augment_subcommands(CommandDecl top);

// The declaration as the parser sees it: the help option on every command, the
// version option on the top command, a `help` subcommand beside other
// subcommands, and the global options repeated on every command below the top.
CommandDecl full_definition(CommandDecl declared);

}  // namespace oxle::cli
