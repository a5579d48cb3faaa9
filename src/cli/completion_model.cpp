/*
 * Flattens a command declaration tree into a parent-first list of commands, whose ids join the
 * names from the top with "__". It also offers small views of one declaration: its names, option
 * spellings and value words, and its options and positionals split in declaration order. The
 * results hold pointers into the declaration, which must outlive them.
 */
#include "cli/completion_model.h"

namespace oxle::cli::completion {

namespace {

void collect(const CommandDecl& command, std::string id, std::vector<CompletedCommand>& out) {
    out.push_back({id, &command});
    // Depth-first recursion puts each parent before its subtree. Ids use only the primary name,
    // never aliases, and are built exactly as child_id builds them, so the two agree.
    for (const CommandDecl& sub : command.subcommands) collect(sub, id + "__" + sub.name, out);
}

}  // namespace

std::vector<CompletedCommand> commands_of(const CommandDecl& top) {
    std::vector<CompletedCommand> commands;
    collect(top, top.name, commands);
    return commands;
}

std::string child_id(const CompletedCommand& parent, const CommandDecl& child) { return parent.id + "__" + child.name; }

std::vector<std::string> names_of(const CommandDecl& command) {
    std::vector<std::string> names{command.name};
    names.insert(names.end(), command.aliases.begin(), command.aliases.end());
    return names;
}

std::vector<std::string> spellings_of(const ArgDecl& arg) {
    std::vector<std::string> spellings;
    // A short_name of '\0' means there is none; short 'e', long "enable" and alias "rules" give
    // "-e", "--enable", "--rules".
    if (arg.short_name != '\0') spellings.push_back(std::string("-") + arg.short_name);
    spellings.push_back("--" + arg.long_name);
    for (const std::string& alias : arg.aliases) spellings.push_back("--" + alias);
    return spellings;
}

// An argument whose value must follow "=" is excluded, so the word after it is not consumed as its
// value.
bool takes_separate_value(const ArgDecl& arg) { return arg.takes_value() && !arg.value_after_equals; }

std::vector<std::string_view> words_of(const ArgDecl& arg) {
    // Also empty when the kind is Words but no list is attached.
    if (arg.value != ValueKind::Words || arg.words == nullptr) return {};
    return {arg.words->words.begin(), arg.words->words.end()};
}

std::vector<const ArgDecl*> options_of(const CommandDecl& command) {
    std::vector<const ArgDecl*> options;
    for (const ArgDecl& arg : command.args) {
        if (!arg.is_positional()) options.push_back(&arg);
    }
    return options;
}

std::vector<const ArgDecl*> positionals_of(const CommandDecl& command) {
    std::vector<const ArgDecl*> positionals;
    for (const ArgDecl& arg : command.args) {
        if (arg.is_positional()) positionals.push_back(&arg);
    }
    return positionals;
}

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += separator;
        joined += texts[i];
    }
    return joined;
}

}  // namespace oxle::cli::completion
