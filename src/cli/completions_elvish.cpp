// The elvish completion script: an argument completer whose tables, generated
// from the declaration, tell it how words select commands and what each
// command and option takes.

#include <fmt/format.h>

#include "cli/completion_model.h"

namespace oxle::cli::completion {

namespace {

// Elvish single-quoted strings escape a quote by doubling it, so it's becomes 'it''s'; nothing
// else needs escaping inside them.
std::string quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// `files`, or the list of words (empty for free text).
std::string values_of(const ArgDecl& arg) {
    // The bare word files is what the script's offer compares against before handing over to
    // edit:complete-filename. Any other kind becomes a list of quoted words, and an empty list []
    // gives free text no candidates.
    if (arg.value == ValueKind::Path) return "files";
    std::vector<std::string> words;
    for (std::string_view word : words_of(arg)) words.push_back(quoted(word));
    return "[" + join(words, " ") + "]";
}

// The script's candidates reads $pair[0] as the text to insert and shows $pair[1] after it in the
// display.
std::string pair(std::string_view text, std::string_view description) {
    return "[" + quoted(text) + " " + quoted(description) + "]";
}

// Each vector holds "&key=value" entries for one of the five maps in the script. Keys join a
// command id and a word with one space, matching the script's $command' '$word lookups.
struct Tables {
    std::vector<std::string> subcommands;
    std::vector<std::string> option_values;
    std::vector<std::string> positional_values;
    std::vector<std::string> options;
    std::vector<std::string> commands;
};

// Called once per command, in commands_of order, and only appends to the shared tables.
void add_command(Tables& tables, const CompletedCommand& command) {
    const CommandDecl& decl = *command.decl;
    std::vector<std::string> options;
    for (const ArgDecl* arg : options_of(decl)) {
        for (const std::string& spelling : spellings_of(*arg)) {
            options.push_back(pair(spelling, arg->help));
            if (takes_separate_value(*arg)) {
                // Recorded under "ID SPELLING" so the walk sets skip on this option, and the value
                // word that follows is completed from these values.
                tables.option_values.push_back("&" + quoted(command.id + " " + spelling) + "=" + values_of(*arg));
            }
        }
    }
    // Every command gets an options entry, even an empty "&id=[]", so $options[$command] has a key
    // for each command id the script can reach.
    tables.options.push_back("&" + command.id + "=[" + join(options, " ") + "]");
    std::vector<std::string> subcommands;
    for (const CommandDecl& sub : decl.subcommands) {
        for (const std::string& name : names_of(sub)) {
            subcommands.push_back(pair(name, sub.about));
            // Every name of a subcommand maps to the same child id, so any spelling moves the walk
            // to one command.
            tables.subcommands.push_back("&" + quoted(command.id + " " + name) + "=" + child_id(command, sub));
        }
    }
    // Only commands with subcommands get an entry; the script checks has-key before listing them.
    if (!subcommands.empty()) tables.commands.push_back("&" + command.id + "=[" + join(subcommands, " ") + "]");
    // Positionals here are one taking values of one kind: offer the first's.
    std::vector<const ArgDecl*> positionals = positionals_of(decl);
    // Only the first positional's values are offered, whatever position the cursor is at.
    if (!positionals.empty()) tables.positional_values.push_back("&" + command.id + "=" + values_of(*positionals.front()));
}

// An empty map must be written [&], because [] would be an empty list and break has-key.
std::string table(const std::vector<std::string>& entries) {
    if (entries.empty()) return "[&]";
    return "[\n        " + join(entries, "\n        ") + "\n    ]";
}

// Doubled braces are literal braces once fmt fills the template. The walk reads every word but the
// last, which is the one being completed. It skips an option's value, counts everything after --
// as positional, and follows a subcommand only before the first positional.
constexpr std::string_view kTemplate = R"(# elvish completion for {name}
use str

set edit:completion:arg-completer[{name}] = {{|@words|
    var subcommands = {subcommands}
    var option-values = {option_values}
    var positional-values = {positional_values}
    var options = {options}
    var commands = {commands}

    fn offer {{|values current|
        if (eq $values files) {{
            edit:complete-filename $current
        }} else {{
            all $values
        }}
    }}
    fn candidates {{|pairs|
        for pair $pairs {{
            edit:complex-candidate $pair[0] &display=$pair[0]' '$pair[1]
        }}
    }}

    var command = {name}
    var skip = $false
    var ended = $false
    var positionals = 0
    for word $words[1..-1] {{
        if $skip {{
            set skip = $false
        }} elif $ended {{
            set positionals = (+ $positionals 1)
        }} elif (eq $word --) {{
            set ended = $true
        }} elif (str:has-prefix $word -) {{
            set skip = (has-key $option-values $command' '$word)
        }} elif (and (== $positionals 0) (has-key $subcommands $command' '$word)) {{
            set command = $subcommands[$command' '$word]
        }} else {{
            set positionals = (+ $positionals 1)
        }}
    }}

    var current = $words[-1]
    if $skip {{
        offer $option-values[$command' '$words[-2]] $current
    }} elif (and (not $ended) (str:has-prefix $current -)) {{
        candidates $options[$command]
    }} elif (and (== $positionals 0) (has-key $commands $command)) {{
        candidates $commands[$command]
    }} elif (has-key $positional-values $command) {{
        offer $positional-values[$command] $current
    }}
}}
)";

}  // namespace

// The script starts from {name} as its current command. Lookups for the top command therefore use
// the ids that commands_of gives.
std::string elvish_script(const CommandDecl& top) {
    Tables tables;
    for (const CompletedCommand& command : commands_of(top)) add_command(tables, command);
    return fmt::format(kTemplate, fmt::arg("name", top.name), fmt::arg("subcommands", table(tables.subcommands)),
                       fmt::arg("option_values", table(tables.option_values)),
                       fmt::arg("positional_values", table(tables.positional_values)),
                       fmt::arg("options", table(tables.options)), fmt::arg("commands", table(tables.commands)));
}

}  // namespace oxle::cli::completion
