// The zsh completion script: one function per command built on `_arguments`,
// which also keeps options from being offered twice and honours conflicts.

#include <fmt/format.h>

#include "base/posix_quote.h"
#include "cli/completion_model.h"

namespace oxle::cli::completion {

namespace {

// Brackets, colons and backslashes are special inside an `_arguments` spec.
std::string spec_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '[' || c == ']' || c == ':') out += '\\';
        out += c;
    }
    return out;
}

std::string action_of(const ArgDecl& arg) {
    if (arg.value == ValueKind::Path) return "_files";
    if (arg.value == ValueKind::Words) {
        std::vector<std::string_view> words = words_of(arg);
        return "(" + join(std::vector<std::string>(words.begin(), words.end()), " ") + ")";
    }
    return " ";  // free text: show the value name, offer nothing
}

// What follows a name in a spec: "+" lets a short option's value be joined or
// separate, "=" does the same for a long one, "=-" requires it joined.
std::string name_suffix(const ArgDecl& arg, const std::string& spelling) {
    if (!arg.takes_value()) return "";
    if (arg.value_after_equals) return "=-";
    return spelling.size() == 2 ? "+" : "=";
}

std::string option_spec(const CommandDecl& command, const ArgDecl& arg) {
    std::vector<std::string> excluded = spellings_of(arg);
    for (const std::string& id : arg.conflicts) {
        if (const ArgDecl* other = command.find_arg(id)) {
            for (const std::string& spelling : spellings_of(*other)) excluded.push_back(spelling);
        }
    }
    std::vector<std::string> names;
    for (const std::string& spelling : spellings_of(arg)) names.push_back(spelling + name_suffix(arg, spelling));
    std::string value;
    if (arg.takes_value()) {
        value = (arg.value_after_equals ? "::" : ":") + spec_escaped(arg.value_name) + ":" + action_of(arg);
    }
    std::string names_text = names.size() == 1 ? posix_single_quoted(names.front()) : "{" + join(names, ",") + "}";
    return posix_single_quoted("(" + join(excluded, " ") + ")") + names_text +
           posix_single_quoted("[" + spec_escaped(arg.help) + "]" + value);
}

std::string positional_spec(const ArgDecl& arg) {
    std::string prefix = arg.many ? "*:" : "";
    std::string colons = arg.required ? ":" : "::";
    return posix_single_quoted(prefix + colons + spec_escaped(arg.value_name) + ":" + action_of(arg));
}

std::string commands_function(const CompletedCommand& command) {
    std::vector<std::string> entries;
    for (const CommandDecl& sub : command.decl->subcommands) {
        for (const std::string& name : names_of(sub)) {
            std::string escaped;
            for (char c : sub.about) escaped += c == ':' ? std::string("\\:") : std::string(1, c);
            entries.push_back(posix_single_quoted(name + ":" + escaped));
        }
    }
    return fmt::format(
        "_{0}_commands() {{\n"
        "    local commands; commands=(\n        {1}\n    )\n"
        "    _describe -t commands '{2} commands' commands \"$@\"\n"
        "}}\n\n",
        command.id, join(entries, "\n        "), command.decl->name);
}

std::string dispatch_cases(const CompletedCommand& command) {
    std::string out;
    for (const CommandDecl& sub : command.decl->subcommands) {
        out += fmt::format("            ({}) _{} ;;\n", join(names_of(sub), "|"), child_id(command, sub));
    }
    return out;
}

std::string command_function(const CompletedCommand& command) {
    const CommandDecl& decl = *command.decl;
    std::vector<std::string> specs;
    for (const ArgDecl* arg : options_of(decl)) specs.push_back(option_spec(decl, *arg));
    for (const ArgDecl* arg : positionals_of(decl)) specs.push_back(positional_spec(*arg));
    std::string out;
    if (!decl.subcommands.empty()) {
        out += commands_function(command);
        specs.push_back(fmt::format("'{}: :_{}_commands'", decl.subcommand_required ? "" : ":", command.id));
        specs.push_back(fmt::format("'*::: :->{}'", command.id));
    }
    out += fmt::format("_{}() {{\n", command.id);
    out += "    local context curcontext=\"$curcontext\" state state_descr line ret=1\n";
    out += "    typeset -A opt_args\n";
    // Below a subcommand its own function completes options; "-A" keeps this
    // command from taking them for its own.
    std::string flags = decl.subcommands.empty() ? "-s -S -C" : "-s -S -C -A '-*'";
    out += "    _arguments " + flags + " \\\n        " + join(specs, " \\\n        ") + " \\\n        && ret=0\n";
    if (!decl.subcommands.empty()) {
        out += fmt::format(
            "    case $state in\n"
            "        ({0})\n"
            "        words=($line[1] \"${{words[@]}}\")\n"
            "        (( CURRENT += 1 ))\n"
            "        curcontext=\"${{curcontext%:*:*}}:{0}-command-$line[1]:\"\n"
            "        case $line[1] in\n{1}"
            "        esac\n"
            "        ;;\n"
            "    esac\n",
            command.id, dispatch_cases(command));
    }
    out += "    return ret\n}\n\n";
    return out;
}

}  // namespace

std::string zsh_script(const CommandDecl& top) {
    std::string script = fmt::format("#compdef {}\n\n", top.name);
    for (const CompletedCommand& command : commands_of(top)) script += command_function(command);
    // Loaded by compinit from $fpath the function is called; sourced, it is registered.
    script += fmt::format(
        "if [ \"$funcstack[1]\" = \"_{0}\" ]; then\n    _{0} \"$@\"\nelse\n    compdef _{0} {0}\nfi\n", top.name);
    return script;
}

}  // namespace oxle::cli::completion
