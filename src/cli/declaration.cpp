/*
 * Builds the command-line declaration as plain data. The argument builders stack: each adds fields
 * to the result of the one below it. cli_command assembles the top command from global_args and
 * the ten subcommands of augment_subcommands. full_definition then adds the parser's own parts:
 * help on every command, version where one is set, a help subcommand beside existing subcommands,
 * and the global options copied onto every command below the top. find_subcommand and find_arg
 * look entries up by name or alias and by id.
 */
#include "cli/declaration.h"

#include <algorithm>
#include <utility>

#include "cli/shared_options.h"

namespace oxle::cli {

// Linear search in declaration order; the first subcommand whose name or any alias matches wins,
// and nullptr means none. After full_definition the added help subcommand is found too.
const CommandDecl* CommandDecl::find_subcommand(std::string_view name_or_alias) const {
    for (const CommandDecl& sub : subcommands) {
        if (sub.name == name_or_alias || std::ranges::find(sub.aliases, name_or_alias) != sub.aliases.end()) {
            return &sub;
        }
    }
    return nullptr;
}

// After full_definition this also finds the added help and version options and the inherited
// global options.
const ArgDecl* CommandDecl::find_arg(std::string_view id) const {
    for (const ArgDecl& arg : args) {
        if (arg.id == id) return &arg;
    }
    return nullptr;
}

// The value kind stays None, so takes_value() is false; callers pass '\0' where an argument has no
// short name.
ArgDecl flag_arg(std::string id, std::string long_name, char short_name, std::string help) {
    ArgDecl arg;
    arg.id = std::move(id);
    arg.long_name = std::move(long_name);
    arg.short_name = short_name;
    arg.help = std::move(help);
    return arg;
}

ArgDecl option_arg(std::string id, std::string long_name, char short_name, std::string value_name, ValueKind value,
                   std::string help) {
    ArgDecl arg = flag_arg(std::move(id), std::move(long_name), short_name, std::move(help));
    arg.value_name = std::move(value_name);
    arg.value = value;
    return arg;
}

// Only the list's address is stored, so the list must outlive the declaration; the default comes
// from the list's default word, and there is none when the list has none.
ArgDecl words_arg(std::string id, std::string long_name, std::string value_name, const ValueList& words,
                  std::string help) {
    ArgDecl arg = option_arg(std::move(id), std::move(long_name), '\0', std::move(value_name), ValueKind::Words,
                             std::move(help));
    arg.words = &words;
    if (words.default_word) arg.default_value = std::string(*words.default_word);
    return arg;
}

// The empty long name is what makes is_positional() true.
ArgDecl positional_arg(std::string id, std::string value_name, ValueKind value, std::string help) {
    return option_arg(std::move(id), "", '\0', std::move(value_name), value, std::move(help));
}

namespace {

CommandDecl command(std::string name, std::string about) {
    CommandDecl decl;
    decl.name = std::move(name);
    decl.about = std::move(about);
    return decl;
}

ArgDecl paths_arg(std::string help) {
    ArgDecl arg = positional_arg("paths", "PATHS", ValueKind::Path, std::move(help));
    arg.many = true;
    return arg;
}

// Only one side of a conflict is recorded, so every pair in this file is declared on both
// arguments, as with fix and diff.
ArgDecl with_conflict(ArgDecl arg, std::string other_id) {
    arg.conflicts.push_back(std::move(other_id));
    return arg;
}

CommandDecl completions_command() {
    CommandDecl decl = command("completions", "Print a shell completion script to standard output");
    decl.aliases = {"completion"};
    // positional_arg takes no value list, so the shell list is attached directly; the argument is
    // required and has no default.
    ArgDecl shell = positional_arg("shell", "SHELL", ValueKind::Words, "");
    shell.words = &kShellList;
    shell.required = true;
    decl.args.push_back(std::move(shell));
    return decl;
}

CommandDecl coverage_command() {
    CommandDecl decl =
        command("coverage", "Explain static prerequisite analysis coverage as JSON without running Make");
    ArgDecl paths = paths_arg("Entry Makefiles to inspect, independently of MK216 enablement");
    // With no path given, coverage inspects the file named Makefile.
    paths.default_value = "Makefile";
    decl.args.push_back(std::move(paths));
    return decl;
}

CommandDecl check_command() {
    CommandDecl decl = command("check", "Lint Makefiles and print violations");
    decl.args = {
        paths_arg("Files or directories to check; defaults to the current directory"),
        with_conflict(flag_arg("fix", "fix", 'f', "Fix issues automatically where possible"), "diff"),
        with_conflict(flag_arg("diff", "diff", '\0', "Show the diff of available fixes without writing files"), "fix"),
        with_conflict(flag_arg("unsafe_fixes", "unsafe-fixes", '\0', "Also apply the fixes that can change what Make does"),
                      "no_unsafe_fixes"),
        with_conflict(
            flag_arg("no_unsafe_fixes", "no-unsafe-fixes", '\0', "Withhold the fixes that can change what Make does"),
            "unsafe_fixes"),
        words_arg("fail_on", "fail-on", "FAIL_ON", kFailOnList, "Control which severity causes exit code 1"),
    };
    return augment_shared_args(std::move(decl));
}

CommandDecl fmt_command() {
    CommandDecl decl = command("fmt", "Format the layout of Makefiles; lint findings are left to `check`");
    decl.args = {
        paths_arg("Files or directories to format; defaults to the current directory"),
        with_conflict(flag_arg("diff", "diff", '\0', "Show formatting changes without writing files"), "check"),
        with_conflict(flag_arg("check", "check", '\0', "Fail if formatting changes are required, without writing files"),
                      "diff"),
    };
    return augment_shared_args(std::move(decl));
}

CommandDecl init_command() {
    CommandDecl decl = command("init", "Create a starter .oxle.toml configuration");
    // output and pyproject name each other as conflicts, one entry on each side.
    ArgDecl output = option_arg("output", "output", 'o', "OUTPUT", ValueKind::Path, "Output file path");
    output.default_value = ".oxle.toml";
    decl.args = {
        with_conflict(std::move(output), "pyproject"),
        with_conflict(flag_arg("pyproject", "pyproject", '\0',
                               "Add [tool.oxle] to pyproject.toml, preserving existing content"),
                      "output"),
    };
    return decl;
}

CommandDecl rule_command() {
    CommandDecl decl = command("rule", "Show information about a rule or list all rules");
    decl.args = {
        positional_arg("rule", "RULE", ValueKind::Text, ""),
        flag_arg("fixable", "fixable", 'f', "Only list rules with automatic fixes"),
        option_arg("category", "category", '\0', "CATEGORY", ValueKind::Text, "Filter the rule list by category"),
        flag_arg("list_categories", "list-categories", '\0', "List available rule categories"),
    };
    return decl;
}

CommandDecl explain_command() {
    CommandDecl decl = command("explain", "Explain a rule with its rationale (the same as `oxle rule <RULE>`)");
    ArgDecl rule = positional_arg("rule", "RULE", ValueKind::Text, "");
    rule.required = true;
    decl.args.push_back(std::move(rule));
    return decl;
}

CommandDecl config_command() {
    CommandDecl decl = command("config", "Show or query the effective configuration");
    decl.args = {
        flag_arg("defaults", "defaults", '\0', "Show built-in defaults"),
        flag_arg("no_defaults", "no-defaults", '\0', "Show only settings differing from defaults"),
        words_arg("output", "output", "OUTPUT", kConfigOutputList, "Output format for the effective configuration"),
    };
    // get and file are config's only declared subcommands; full_definition later adds a help
    // subcommand beside them.
    CommandDecl get = command("get", "Query one effective configuration key");
    ArgDecl key = positional_arg("key", "KEY", ValueKind::Text, "");
    key.required = true;
    get.args.push_back(std::move(key));
    CommandDecl file = command("file", "Show the loaded configuration file");
    file.args = {
        positional_arg("path", "PATH", ValueKind::Path, "File or directory whose configuration should be resolved"),
        flag_arg("explain", "explain", '\0', "Also show inherited and shadowed configuration files"),
    };
    decl.subcommands = {std::move(get), std::move(file)};
    return decl;
}

std::vector<ArgDecl> global_args() {
    ArgDecl config = option_arg(std::string(kConfigId), "config", 'c', "CONFIG", ValueKind::Path,
                                "Path to a configuration file");
    ArgDecl no_config = flag_arg(std::string(kNoConfigId), "no-config", '\0',
                                 "Ignore configuration files and use built-in defaults");
    no_config.aliases = {"isolated"};
    ArgDecl color = words_arg(std::string(kColorId), "color", "COLOR", kColorChoiceList, "Control colored output");
    std::vector<ArgDecl> args{std::move(config), std::move(no_config), std::move(color)};
    // full_definition reads this flag to choose the options it copies onto every command below the
    // top.
    for (ArgDecl& arg : args) arg.global = true;
    return args;
}

ArgDecl help_arg() {
    ArgDecl arg = flag_arg("help", "help", 'h', "Print help");
    arg.builtin = BuiltIn::Help;
    return arg;
}

ArgDecl version_arg() {
    ArgDecl arg = flag_arg("version", "version", 'V', "Print version");
    arg.builtin = BuiltIn::Version;
    return arg;
}

CommandDecl help_command() {
    CommandDecl decl = command("help", "Print this message or the help of the given subcommand(s)");
    ArgDecl names = positional_arg("command", "COMMAND", ValueKind::Text, "");
    names.many = true;
    decl.args.push_back(std::move(names));
    decl.is_help_command = true;
    return decl;
}

// `inherited` holds the global options a command receives from above: none for
// the top command, which declares them, all of them for every command below.
void add_parser_builtins(CommandDecl& command, const std::vector<ArgDecl>& inherited,
                         const std::vector<ArgDecl>& globals) {
    // Inherited options go after the command's own arguments; the help option is then put first
    // and the version option second, ahead of both.
    command.args.insert(command.args.end(), inherited.begin(), inherited.end());
    command.args.insert(command.args.begin(), help_arg());
    // Only a command with a version set gets the version option; in cli_command only the top
    // command has one.
    if (command.version) command.args.insert(command.args.begin() + 1, version_arg());
    // Every command below the top receives all global options, whatever its depth, because globals
    // is passed as its inherited list.
    for (CommandDecl& sub : command.subcommands) add_parser_builtins(sub, globals, globals);
    if (!command.subcommands.empty()) {
        CommandDecl help = help_command();
        // The help subcommand is appended after the recursion, so it gets only this help option
        // and none of the global options.
        help.args.insert(help.args.begin(), help_arg());
        command.subcommands.push_back(std::move(help));
    }
}

}  // namespace

CommandDecl augment_subcommands(CommandDecl top) {
    // Any subcommands already on top are replaced by these ten.
    top.subcommands = {
        completions_command(), command("server", "Run the native language server over standard input/output"),
        coverage_command(),    check_command(),
        fmt_command(),         init_command(),
        rule_command(),        explain_command(),
        config_command(),      command("version", "Show detailed version information"),
    };
    return top;
}

CommandDecl cli_command() {
    CommandDecl top = augment_subcommands(command("oxle", ""));
    top.subcommand_required = true;
    top.help_without_arguments = true;
    top.args = global_args();
    // Only the top command gets a version, so only it gets the version option.
    top.version = OXLE_VERSION;
    top.about = "A fast linter for Makefiles";
    return top;
}

CommandDecl full_definition(CommandDecl declared) {
    std::vector<ArgDecl> globals;
    // The global options are copied out before add_parser_builtins changes the argument list.
    for (const ArgDecl& arg : declared.args) {
        if (arg.global) globals.push_back(arg);
    }
    // The top command already declares the global options itself, so it inherits none.
    add_parser_builtins(declared, {}, globals);
    return declared;
}

}  // namespace oxle::cli
