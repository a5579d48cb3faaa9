#pragma once
// The parsed command line: plain records filled once by the parser and
// read-only afterwards.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/value_lists.h"

namespace oxle::cli {

// The options shared by `check` and `fmt`. The eight list options keep their
// single value unsplit, commas included; splitting is the runner's job.
struct SharedArgs {
    std::optional<std::string> stdin_filename;
    std::optional<std::string> disable;
    std::optional<std::string> enable;
    std::optional<std::string> extend_enable;
    std::optional<std::string> extend_disable;
    std::optional<std::string> fixable;
    std::optional<std::string> unfixable;
    std::optional<std::string> exclude;
    std::optional<std::string> include;
    bool no_exclude = false;
    // Absent when not given, so that the configuration decides.
    std::optional<bool> respect_gitignore;
    bool quiet = false;
    bool silent = false;
    OutputFormat output_format = OutputFormat::Text;

    bool operator==(const SharedArgs&) const = default;
};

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
