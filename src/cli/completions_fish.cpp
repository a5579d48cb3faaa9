// The fish completion script: helper functions find the command the words
// before the cursor select, and one `complete` line per argument and
// subcommand offers what that command takes.

#include <fmt/format.h>

#include "cli/completion_model.h"

namespace oxle::cli::completion {

namespace {

// Fish single quotes escape both backslash and quote with a backslash, so a'b\c becomes 'a\'b\\c'.
std::string quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

// Writes one case per subcommand, listing "ID NAME" for each of its names and echoing the child
// id. These lines fill the switch in __NAME_subcommand, which prints nothing when no case matches.
std::string subcommand_cases(const std::vector<CompletedCommand>& commands) {
    std::string out;
    for (const CompletedCommand& command : commands) {
        for (const CommandDecl& sub : command.decl->subcommands) {
            std::vector<std::string> patterns;
            for (const std::string& name : names_of(sub)) patterns.push_back(quoted(command.id + " " + name));
            out += fmt::format("        case {}\n            echo {}\n", join(patterns, " "), child_id(command, sub));
        }
    }
    return out;
}

// Gathers every "ID SPELLING" whose option takes a separate value into one space-separated pattern
// list for the single case in __NAME_takes_value.
std::string takes_value_patterns(const std::vector<CompletedCommand>& commands) {
    std::vector<std::string> patterns;
    for (const CompletedCommand& command : commands) {
        for (const ArgDecl* arg : options_of(*command.decl)) {
            if (!takes_separate_value(*arg)) continue;
            for (const std::string& spelling : spellings_of(*arg)) patterns.push_back(quoted(command.id + " " + spelling));
        }
    }
    return join(patterns, " ");
}

// "-s e -l enable -l rules": fish wants every long spelling with its own -l.
std::string name_flags(const ArgDecl& arg) {
    std::vector<std::string> flags;
    if (arg.short_name != '\0') flags.push_back(std::string("-s ") + arg.short_name);
    flags.push_back("-l " + arg.long_name);
    for (const std::string& alias : arg.aliases) flags.push_back("-l " + alias);
    return join(flags, " ");
}

// An empty result leaves a flag without a value. -r -F requires a value and allows file names. -x
// requires a value and turns files off. For words a and b the result is " -x -a 'a b'", so fish
// splits the one quoted string into candidates.
std::string value_flags(const ArgDecl& arg) {
    if (!takes_separate_value(arg)) return "";
    if (arg.value == ValueKind::Path) return " -r -F";
    std::vector<std::string_view> words = words_of(arg);
    if (words.empty()) return " -x";
    return " -x -a " + quoted(join(std::vector<std::string>(words.begin(), words.end()), " "));
}

// Every line is guarded by __NAME_using ID, so it applies only when the words before the cursor
// select this command.
std::string command_lines(const std::string& name, const CompletedCommand& command) {
    const CommandDecl& decl = *command.decl;
    std::string condition = fmt::format("-n '__{}_using {}'", name, command.id);
    std::string out;
    bool files = false;
    // Unlike the table-based scripts, this offers the words of every positional, and files is set
    // if any positional is a path.
    for (const ArgDecl* arg : positionals_of(decl)) {
        if (arg->value == ValueKind::Path) files = true;
        std::vector<std::string_view> words = words_of(*arg);
        if (!words.empty()) {
            out += fmt::format("complete -c {} {} -a {}\n", name, condition,
                               quoted(join(std::vector<std::string>(words.begin(), words.end()), " ")));
        }
    }
    // Only a command that takes paths offers files for its positionals.
    if (!files) out += fmt::format("complete -c {} {} -f\n", name, condition);
    for (const CommandDecl& sub : decl.subcommands) {
        for (const std::string& sub_name : names_of(sub)) {
            // The subcommand name is not quoted; only the description passes through quoted.
            out += fmt::format("complete -c {} {} -a {} -d {}\n", name, condition, sub_name, quoted(sub.about));
        }
    }
    // Each option gets one line carrying all of its spellings together with its value flags.
    for (const ArgDecl* arg : options_of(decl)) {
        out += fmt::format("complete -c {} {} {}{} -d {}\n", name, condition, name_flags(*arg), value_flags(*arg),
                           quoted(arg->help));
    }
    return out;
}

// The __NAME_command walk reads the tokens before the cursor, without the program name. It keeps
// the same rules as the value tables: it skips an option's value, counts words after -- as
// positional, and follows subcommands only before the first positional.
constexpr std::string_view kHelpers = R"(# fish completion for {name}

# The command a word selects below another command.
function __{name}_subcommand
    switch "$argv[1] $argv[2]"
{subcommands}    end
end

# Succeeds when the option takes the next word as its value.
function __{name}_takes_value
    switch "$argv[1] $argv[2]"
        case {takes_value}
            return 0
    end
    return 1
end

# The command selected by the words before the cursor.
function __{name}_command
    set -l command {name}
    set -l skip 0
    set -l positionals 0
    set -l ended 0
    for word in (commandline -opc)[2..-1]
        if test $skip = 1
            set skip 0
        else if test $ended = 1
            set positionals (math $positionals + 1)
        else if test "$word" = "--"
            set ended 1
        else if string match -q -- '-*' $word
            __{name}_takes_value $command $word; and set skip 1
        else if set -l next (__{name}_subcommand $command $word); and test $positionals = 0
            set command $next
        else
            set positionals (math $positionals + 1)
        end
    end
    echo $command
end

function __{name}_using
    test (__{name}_command) = $argv[1]
end

)";

}  // namespace

// The command list is computed once and used for the helper switches and then for each command's
// complete lines, which follow the helpers.
std::string fish_script(const CommandDecl& top) {
    std::vector<CompletedCommand> commands = commands_of(top);
    std::string script = fmt::format(kHelpers, fmt::arg("name", top.name), fmt::arg("subcommands", subcommand_cases(commands)),
                                     fmt::arg("takes_value", takes_value_patterns(commands)));
    for (const CompletedCommand& command : commands) script += command_lines(top.name, command);
    return script;
}

}  // namespace oxle::cli::completion
