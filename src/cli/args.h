#pragma once
// The parsed command line: plain records filled once by the parser and
// read-only afterwards.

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
};
struct Server {};
struct Coverage {
    std::vector<std::string> paths;
};
struct CheckArgs {
    std::vector<std::string> paths;
    bool fix = false;
    bool diff = false;
    bool unsafe_fixes = false;
    bool no_unsafe_fixes = false;
    FailOn fail_on = FailOn::Any;
    SharedArgs shared;
};
struct FmtArgs {
    std::vector<std::string> paths;
    bool diff = false;
    bool check = false;
    SharedArgs shared;
};
struct Init {
    std::string output;
    bool pyproject = false;
};
struct Rule {
    std::optional<std::string> rule;
    bool fixable = false;
    std::optional<std::string> category;
    bool list_categories = false;
};
struct Explain {
    std::string rule;
};
struct Get {
    std::string key;
};
struct File {
    std::optional<std::string> path;
    bool explain = false;
};
using ConfigCommands = std::variant<Get, File>;
struct Config {
    std::optional<ConfigCommands> command;
    bool defaults = false;
    bool no_defaults = false;
    ConfigOutput output = ConfigOutput::Toml;
};
struct Version {};

// The ten subcommands, in the order of the grammar.
using Commands = std::variant<Completions, Server, Coverage, CheckArgs, FmtArgs, Init, Rule, Explain, Config, Version>;

struct Cli {
    Commands command;
    std::optional<std::string> config;
    bool no_config = false;
    ColorChoice color = ColorChoice::Auto;
};

}  // namespace oxle::cli
