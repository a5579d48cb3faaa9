// The PowerShell completion script: a native argument completer whose tables,
// generated from the declaration, tell it how words select commands and what
// each command and option takes.

#include <fmt/format.h>

#include "cli/completion_model.h"

namespace oxle::cli::completion {

namespace {

// PowerShell single-quoted strings escape a quote by doubling it, so it's becomes 'it''s'.
std::string quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// 'files', or an array of words (empty for free text).
std::string values_of(const ArgDecl& arg) {
    if (arg.value == ValueKind::Path) return "'files'";
    std::vector<std::string> words;
    for (std::string_view word : words_of(arg)) words.push_back(quoted(word));
    return "@(" + join(words, ", ") + ")";
}

// The leading comma keeps each pair an array of its own inside the list.
std::string pair(std::string_view text, std::string_view description) {
    return ",@(" + quoted(text) + ", " + quoted(description) + ")";
}

// Each vector holds "'key' = value" lines for one hashtable literal in the script. Keys join a
// command id and a word with a space, matching the script's "$command $word" lookups.
struct Tables {
    std::vector<std::string> subcommands;
    std::vector<std::string> option_values;
    std::vector<std::string> positional_values;
    std::vector<std::string> options;
    std::vector<std::string> commands;
};

// Puts each pair on its own line inside an array literal, indented to sit within the hashtable.
std::string list(const std::vector<std::string>& pairs) {
    return "@(\n            " + join(pairs, "\n            ") + "\n        )";
}

// Appends only to the shared tables, once per command in commands_of order.
void add_command(Tables& tables, const CompletedCommand& command) {
    const CommandDecl& decl = *command.decl;
    std::vector<std::string> options;
    for (const ArgDecl* arg : options_of(decl)) {
        for (const std::string& spelling : spellings_of(*arg)) {
            options.push_back(pair(spelling, arg->help));
            if (takes_separate_value(*arg)) {
                // Keyed "ID SPELLING", so the walk sets $skip on this option and later looks up
                // its values through $previous.
                tables.option_values.push_back(quoted(command.id + " " + spelling) + " = " + values_of(*arg));
            }
        }
    }
    // Every command gets an options entry, so $options[$command] exists for each reachable command
    // id.
    tables.options.push_back(quoted(command.id) + " = " + list(options));
    std::vector<std::string> subcommands;
    for (const CommandDecl& sub : decl.subcommands) {
        for (const std::string& name : names_of(sub)) {
            subcommands.push_back(pair(name, sub.about));
            tables.subcommands.push_back(quoted(command.id + " " + name) + " = " + quoted(child_id(command, sub)));
        }
    }
    // Commands without subcommands get no entry; the script checks ContainsKey before offering
    // subcommands.
    if (!subcommands.empty()) tables.commands.push_back(quoted(command.id) + " = " + list(subcommands));
    std::vector<const ArgDecl*> positionals = positionals_of(decl);
    if (!positionals.empty()) {
        // Only the first positional's values are used, whatever position is being completed.
        tables.positional_values.push_back(quoted(command.id) + " = " + values_of(*positionals.front()));
    }
}

// An empty table is written @{} so the script still gets a hashtable it can call ContainsKey on.
std::string table(const std::vector<std::string>& entries) {
    if (entries.empty()) return "@{}";
    return "@{\n        " + join(entries, "\n        ") + "\n    }";
}

// Doubled braces are literal braces once fmt fills the template. The walk stops at the first
// element ending at or after the cursor, so the word being completed is never counted. $previous
// keeps the last word walked, which is the option whose value is being completed. Results are
// filtered by a case-sensitive prefix match on the typed word.
constexpr std::string_view kTemplate = R"(# PowerShell completion for {name}
using namespace System.Management.Automation
using namespace System.Management.Automation.Language

Register-ArgumentCompleter -Native -CommandName '{name}' -ScriptBlock {{
    param($wordToComplete, $commandAst, $cursorPosition)

    $subcommands = {subcommands}
    $optionValues = {option_values}
    $positionalValues = {positional_values}
    $options = {options}
    $commands = {commands}

    $command = '{name}'
    $skip = $false
    $ended = $false
    $positionals = 0
    $previous = ''
    foreach ($element in ($commandAst.CommandElements | Select-Object -Skip 1)) {{
        if ($element.Extent.EndOffset -ge $cursorPosition) {{ break }}
        $word = $element.Extent.Text
        if ($skip) {{
            $skip = $false
        }} elseif ($ended) {{
            $positionals++
        }} elseif ($word -eq '--') {{
            $ended = $true
        }} elseif ($word.StartsWith('-')) {{
            $skip = $optionValues.ContainsKey("$command $word")
        }} elseif ($positionals -eq 0 -and $subcommands.ContainsKey("$command $word")) {{
            $command = $subcommands["$command $word"]
        }} else {{
            $positionals++
        }}
        $previous = $word
    }}

    $values = $null
    $pairs = $null
    if ($skip) {{
        $values = $optionValues["$command $previous"]
    }} elseif (-not $ended -and $wordToComplete.StartsWith('-')) {{
        $pairs = $options[$command]
        $type = [CompletionResultType]::ParameterName
    }} elseif ($positionals -eq 0 -and $commands.ContainsKey($command)) {{
        $pairs = $commands[$command]
        $type = [CompletionResultType]::ParameterValue
    }} elseif ($positionalValues.ContainsKey($command)) {{
        $values = $positionalValues[$command]
    }}
    # Paths are left to PowerShell's own completion of file names.
    if ($values -is [string]) {{ return }}
    $results = @()
    if ($null -ne $values) {{
        $results = $values | ForEach-Object {{ [CompletionResult]::new($_, $_, [CompletionResultType]::ParameterValue, $_) }}
    }} elseif ($null -ne $pairs) {{
        $results = $pairs | ForEach-Object {{ [CompletionResult]::new($_[0], $_[0], $type, $_[1]) }}
    }}
    $results | Where-Object {{ $_.CompletionText.StartsWith($wordToComplete, [StringComparison]::Ordinal) }}
}}
)";

}  // namespace

// Tables are filled for every command and then substituted whole into the template; any empty
// table becomes @{}.
std::string powershell_script(const CommandDecl& top) {
    Tables tables;
    for (const CompletedCommand& command : commands_of(top)) add_command(tables, command);
    return fmt::format(kTemplate, fmt::arg("name", top.name), fmt::arg("subcommands", table(tables.subcommands)),
                       fmt::arg("option_values", table(tables.option_values)),
                       fmt::arg("positional_values", table(tables.positional_values)),
                       fmt::arg("options", table(tables.options)), fmt::arg("commands", table(tables.commands)));
}

}  // namespace oxle::cli::completion
