// The bash completion script: a self-contained completion function that walks
// the words before the cursor to find the command, then offers its options,
// its subcommands, an option's values or its positional values.

#include <fmt/format.h>

#include "base/posix_quote.h"
#include "cli/completion_model.h"

namespace oxle::cli::completion {

namespace {

// Copies the views into strings so that join can take them.
std::string words_text(const std::vector<std::string_view>& words) {
    return join(std::vector<std::string>(words.begin(), words.end()), " ");
}

// A case pattern "'command word'|'command other'" for each spelling.
std::string pattern(const std::string& id, const std::vector<std::string>& words) {
    std::vector<std::string> alternatives;
    // Each alternative is quoted whole so the arm matches the two-word key "$1 $2" built in the
    // script: id oxle__config with word get gives 'oxle__config get'.
    for (const std::string& word : words) alternatives.push_back(posix_single_quoted(id + " " + word));
    return join(alternatives, "|");
}

// The reply for the value of an argument: its words, files, or nothing.
std::string value_reply(const ArgDecl& arg, std::string_view fn) {
    // The generated value functions receive the word being completed as their third argument.
    constexpr std::string_view current = "\"$3\"";
    // Paths go through the generated _fn_files helper, which turns on filename mode; any kind
    // other than Path or Words offers nothing.
    if (arg.value == ValueKind::Path) return fmt::format("_{}_files {}", fn, current);
    if (arg.value == ValueKind::Words) {
        return fmt::format("COMPREPLY=($(compgen -W {} -- {}))", posix_single_quoted(words_text(words_of(arg))), current);
    }
    return "COMPREPLY=()";
}

std::string subcommand_cases(const std::vector<CompletedCommand>& commands) {
    std::string out;
    for (const CompletedCommand& command : commands) {
        for (const CommandDecl& sub : command.decl->subcommands) {
            // Gives one arm per subcommand, matching its name and each alias, and sets REPLY to
            // the child's id, the key every other generated function switches on.
            out += fmt::format("        {}) REPLY={} ;;\n", pattern(command.id, names_of(sub)), child_id(command, sub));
        }
    }
    return out;
}

std::string subcommand_list_cases(const std::vector<CompletedCommand>& commands) {
    std::string out;
    for (const CompletedCommand& command : commands) {
        std::vector<std::string> names;
        for (const CommandDecl& sub : command.decl->subcommands) {
            for (const std::string& name : names_of(sub)) names.push_back(name);
        }
        // A command without subcommands gets no arm, so REPLY stays empty and the script moves on
        // to positionals.
        if (!names.empty()) out += fmt::format("        {}) REPLY={} ;;\n", command.id, posix_single_quoted(join(names, " ")));
    }
    return out;
}

std::string takes_value_cases(const std::vector<CompletedCommand>& commands) {
    std::vector<std::string> alternatives;
    for (const CompletedCommand& command : commands) {
        for (const ArgDecl* arg : options_of(*command.decl)) {
            if (takes_separate_value(*arg)) alternatives.push_back(pattern(command.id, spellings_of(*arg)));
        }
    }
    // All alternatives share a single arm that returns 0, and the template's trailing return 1
    // covers every other option; with no alternatives, the case stays empty.
    return alternatives.empty() ? std::string() : fmt::format("        {}) return 0 ;;\n", join(alternatives, "|"));
}

std::string option_value_cases(const std::vector<CompletedCommand>& commands, std::string_view fn) {
    std::string out;
    for (const CompletedCommand& command : commands) {
        for (const ArgDecl* arg : options_of(*command.decl)) {
            // Unlike takes_value_cases, this includes options whose value only follows "=",
            // because "--opt=value" is completed through this function too.
            if (!arg->takes_value()) continue;
            out += fmt::format("        {}) {} ;;\n", pattern(command.id, spellings_of(*arg)), value_reply(*arg, fn));
        }
    }
    return out;
}

std::string option_list_cases(const std::vector<CompletedCommand>& commands) {
    std::string out;
    for (const CompletedCommand& command : commands) {
        std::vector<std::string> spellings;
        for (const ArgDecl* arg : options_of(*command.decl)) {
            for (const std::string& spelling : spellings_of(*arg)) spellings.push_back(spelling);
        }
        // Every command gets an arm, even one with no options, where REPLY becomes an empty list.
        out += fmt::format("        {}) REPLY={} ;;\n", command.id, posix_single_quoted(join(spellings, " ")));
    }
    return out;
}

std::string positional_cases(const std::vector<CompletedCommand>& commands, std::string_view fn) {
    std::string out;
    for (const CompletedCommand& command : commands) {
        std::vector<const ArgDecl*> positionals = positionals_of(*command.decl);
        if (positionals.empty()) continue;
        out += fmt::format("        {})\n", command.id);
        for (std::size_t index = 0; index < positionals.size(); ++index) {
            // A positional marked many matches its index and every later one, while the others
            // match only their exact index. Arms are tried in order, so many at index 0 also
            // answers for $2 = 3.
            out += fmt::format("            if (($2 {} {})); then {}; return; fi\n", positionals[index]->many ? ">=" : "==",
                               index, value_reply(*positionals[index], fn));
        }
        out += "            ;;\n";
    }
    return out;
}

// Doubled braces are literal braces for fmt, and single braces name the arguments. The main
// function sets skip for words consumed as option values, counts positional words in index, and
// stops treating words as options after "--". It follows a subcommand only while index is still 0.
constexpr std::string_view kTemplate = R"(# bash completion for {name}

_{fn}_files() {{
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$1"))
}}

# The command a word selects below another command, in REPLY.
_{fn}_subcommand() {{
    REPLY=
    case "$1 $2" in
{subcommands}    esac
}}

_{fn}_subcommand_names() {{
    REPLY=
    case "$1" in
{subcommand_names}    esac
}}

# Succeeds when the option takes the next word as its value.
_{fn}_takes_value() {{
    case "$1 $2" in
{takes_value}    esac
    return 1
}}

_{fn}_option_values() {{
    COMPREPLY=()
    case "$1 $2" in
{option_values}    esac
}}

_{fn}_options() {{
    REPLY=
    case "$1" in
{options}    esac
}}

# The values of the positional argument at index $2.
_{fn}_positional() {{
    COMPREPLY=()
    case "$1" in
{positionals}    esac
}}

_{fn}() {{
    local cur=${{COMP_WORDS[COMP_CWORD]}} command={name} index=0 skip=0 ended=0 word i REPLY
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${{COMP_WORDS[i]}}
        if ((skip)); then
            skip=0
            # "--option=value" arrives as three words.
            [[ $word == = ]] && skip=1
            continue
        fi
        if ((ended)); then
            index=$((index + 1))
            continue
        fi
        case $word in
            --) ended=1; continue ;;
            =) skip=1; continue ;;
            -*) _{fn}_takes_value "$command" "$word" && skip=1; continue ;;
        esac
        _{fn}_subcommand "$command" "$word"
        if [[ -n $REPLY && $index == 0 ]]; then
            command=$REPLY
        else
            index=$((index + 1))
        fi
    done

    if ((COMP_CWORD >= 2)) && [[ ${{COMP_WORDS[COMP_CWORD-1]}} == = ]]; then
        _{fn}_option_values "$command" "${{COMP_WORDS[COMP_CWORD-2]}}" "$cur"
        return 0
    fi
    if [[ $cur == = ]]; then
        _{fn}_option_values "$command" "${{COMP_WORDS[COMP_CWORD-1]}}" ""
        return 0
    fi
    if ((skip)); then
        _{fn}_option_values "$command" "${{COMP_WORDS[COMP_CWORD-1]}}" "$cur"
        return 0
    fi
    if ((!ended)) && [[ $cur == -* ]]; then
        _{fn}_options "$command"
        COMPREPLY=($(compgen -W "$REPLY" -- "$cur"))
        return 0
    fi
    if ((index == 0)); then
        _{fn}_subcommand_names "$command"
        if [[ -n $REPLY ]]; then
            COMPREPLY=($(compgen -W "$REPLY" -- "$cur"))
            return 0
        fi
    fi
    _{fn}_positional "$command" "$index" "$cur"
}}

complete -F _{fn} {name}
)";

std::string function_prefix(std::string_view name) {
    std::string prefix;
    // Every byte other than an ASCII letter or digit becomes "_", each byte of a multi-byte
    // character included; "my-tool" gives the helpers the prefix _my_tool.
    for (char c : name) prefix += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    return prefix;
}

}  // namespace

std::string bash_script(const CommandDecl& top) {
    // commands_of supplies every command in parent-first order, and fn prefixes each generated
    // helper, so these names stay apart from other scripts' functions.
    std::vector<CompletedCommand> commands = commands_of(top);
    std::string fn = function_prefix(top.name);
    return fmt::format(
        kTemplate, fmt::arg("name", top.name), fmt::arg("fn", fn), fmt::arg("subcommands", subcommand_cases(commands)),
        fmt::arg("subcommand_names", subcommand_list_cases(commands)),
        fmt::arg("takes_value", takes_value_cases(commands)), fmt::arg("option_values", option_value_cases(commands, fn)),
        fmt::arg("options", option_list_cases(commands)), fmt::arg("positionals", positional_cases(commands, fn)));
}

}  // namespace oxle::cli::completion
