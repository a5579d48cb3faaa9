/*
 * Each subcommand has its own struct, and Cli holds exactly one of them in a variant next to the
 * global options. The config subcommands nest in a second variant inside Config. Every struct
 * defaults operator==, so two parses compare member by member, including the shared runner
 * options.
 */
#pragma once
// The parsed command line: plain records filled once by the parser and
// read-only afterwards; they compare by value.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/value_lists.h"
#include "runner/run_options.h"

namespace oxle::cli {

// The options shared by `check` and `fmt` are the runner's record.
using runner::SharedArgs;

struct Completions {
    Shell shell = Shell::Bash;
    bool operator==(const Completions&) const = default;
};
struct Server {
    bool operator==(const Server&) const = default;
};
struct Coverage {
    std::vector<std::string> paths;
    bool operator==(const Coverage&) const = default;
};
struct CheckArgs {
    std::vector<std::string> paths;
    bool fix = false;
    bool diff = false;
    bool unsafe_fixes = false;
    // The positive and negative flags are stored side by side rather than folded into one setting,
    // so each records on its own whether it was set.
    bool no_unsafe_fixes = false;
    FailOn fail_on = FailOn::Any;
    SharedArgs shared;
    bool operator==(const CheckArgs&) const = default;
};
struct FmtArgs {
    std::vector<std::string> paths;
    bool diff = false;
    bool check = false;
    SharedArgs shared;
    bool operator==(const FmtArgs&) const = default;
};
struct Init {
    std::string output;
    bool pyproject = false;
    bool operator==(const Init&) const = default;
};
struct Rule {
    std::optional<std::string> rule;
    bool fixable = false;
    std::optional<std::string> category;
    bool list_categories = false;
    bool operator==(const Rule&) const = default;
};
struct Explain {
    std::string rule;
    bool operator==(const Explain&) const = default;
};
struct Get {
    std::string key;
    bool operator==(const Get&) const = default;
};
struct File {
    std::optional<std::string> path;
    bool explain = false;
    bool operator==(const File&) const = default;
};
using ConfigCommands = std::variant<Get, File>;
struct Config {
    std::optional<ConfigCommands> command;
    bool defaults = false;
    // As with the unsafe-fix flags, both spellings are kept as separate fields.
    bool no_defaults = false;
    ConfigOutput output = ConfigOutput::Toml;
    bool operator==(const Config&) const = default;
};
struct Version {
    bool operator==(const Version&) const = default;
};

// The ten subcommands, in the order of the grammar.
using Commands = std::variant<Completions, Server, Coverage, CheckArgs, FmtArgs, Init, Rule, Explain, Config, Version>;

struct Cli {
    Commands command;
    // Kept apart from no_config; nothing in the record stops both from being set.
    std::optional<std::string> config;
    bool no_config = false;
    ColorChoice color = ColorChoice::Auto;
    bool operator==(const Cli&) const = default;
};

}  // namespace oxle::cli
