#include "cli/parser.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/utf8.h"
#include "cli/declaration.h"
#include "cli/fill.h"
#include "cli/matches.h"

namespace oxle::cli {

namespace {

constexpr int kUsageStatus = 2;

std::string join_names(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

// One command of the declaration next to the CLI11 objects built for it.
struct BuiltCommand {
    const CommandDecl* decl = nullptr;
    CLI::App* app = nullptr;
    std::vector<std::pair<const ArgDecl*, CLI::Option*>> options;
    std::vector<BuiltCommand> subcommands;
};

std::string quoted_lossy(std::string_view text) { return "'" + utf8::decode_lossy(text) + "'"; }

std::string words_description(const ValueList& list) {
    std::string text = "{";
    for (std::string_view word : list.words) {
        if (text.size() > 1) text += ",";
        text += word;
    }
    return text + "}";
}

std::string possible_values(const ValueList& list) {
    std::string text;
    for (std::string_view word : list.words) {
        if (!text.empty()) text += ", ";
        text += word;
    }
    return text;
}

// Exact, case-sensitive matching; an option whose value is optional reaches
// the validator with an empty text when given without one.
CLI::Validator words_validator(const ValueList& list, bool value_optional) {
    return CLI::Validator(
        [&list, value_optional](std::string& text) -> std::string {
            if (value_optional && text.empty()) return {};
            if (find_word(list, text)) return {};
            return "invalid value " + quoted_lossy(text) + " [possible values: " + possible_values(list) + "]";
        },
        words_description(list));
}

CLI::Validator text_validator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (!utf8::first_invalid_byte(text)) return {};
            return "invalid UTF-8 was detected in " + quoted_lossy(text);
        },
        "");
}

// CLI11 lets a flag take a value joined with "="; a flag here never does. Flags
// are declared as options expecting zero values (not CLI11 flags), so that a
// flag given alone leaves an empty result and a joined value can be told apart.
CLI::Validator flag_validator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (text.empty()) return {};
            return "unexpected value " + quoted_lossy(text) + "; the flag takes no value";
        },
        "");
}

// CLI11 reads "--name=" as "--name" alone and then takes the next word as the value, where the
// user meant the empty value that "--name ''" gives. No process argument can hold a NUL byte, so
// one stands for that empty value until the option's first check turns it back into "".
const std::string kEmptyJoinedValue(1, '\0');

CLI::Validator empty_joined_value() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (text == kEmptyJoinedValue) text.clear();
            return {};
        },
        "");
}

using NameSet = std::set<std::string, std::less<>>;

void collect_long_names(const CommandDecl& decl, NameSet& names) {
    for (const ArgDecl& arg : decl.args) {
        if (arg.is_positional() || arg.builtin != BuiltIn::None) continue;
        names.insert(arg.long_name);
        names.insert(arg.aliases.begin(), arg.aliases.end());
    }
    for (const CommandDecl& sub : decl.subcommands) collect_long_names(sub, names);
}

bool is_empty_joined_value(std::string_view arg, const NameSet& long_names) {
    return arg.size() > 3 && arg.starts_with("--") && arg.ends_with('=') && long_names.contains(arg.substr(2, arg.size() - 3));
}

// The arguments after the program path, last first as CLI11 takes them, each declared "--name="
// before the separator "--" given the marked empty value.
std::vector<std::string> parser_arguments(std::span<const std::string> args, const CommandDecl& decl) {
    NameSet long_names;
    collect_long_names(decl, long_names);
    std::vector<std::string> marked;
    bool after_separator = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        after_separator = after_separator || args[i] == "--";
        marked.push_back(!after_separator && is_empty_joined_value(args[i], long_names) ? args[i] + kEmptyJoinedValue
                                                                                         : args[i]);
    }
    std::reverse(marked.begin(), marked.end());
    return marked;
}

std::string option_names(const ArgDecl& arg) {
    std::string names;
    if (arg.short_name != '\0') names = std::string("-") + arg.short_name + ",";
    names += "--" + arg.long_name;
    for (const std::string& alias : arg.aliases) names += ",--" + alias;
    return names;
}

CLI::Option* add_positional(CLI::App& app, const ArgDecl& arg) {
    CLI::Option* option = app.add_option(arg.value_name, arg.help);
    if (arg.many) option->expected(1, CLI::detail::expected_max_vector_size)->allow_extra_args();
    if (arg.required) option->required();
    return option;
}

CLI::Option* add_named(CLI::App& app, const ArgDecl& arg) {
    CLI::Option* option = app.add_option(option_names(arg), arg.help);
    // A second use is an error; the parser never lets a later use win.
    option->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    option->transform(empty_joined_value());  // first of its checks
    if (!arg.takes_value()) {
        option->expected(0, 0)->check(flag_validator());
    } else if (arg.value_after_equals) {
        // Taking no separate word keeps a following path a path; CLI11 still
        // accepts a value joined with "=".
        option->expected(0, 0)->option_text("[=" + arg.value_name + "]:" + words_description(*arg.words));
    } else {
        option->type_name(arg.value_name);
    }
    if (arg.default_value) option->default_str(*arg.default_value);
    return option;
}

CLI::Option* add_arg(CLI::App& app, const ArgDecl& arg) {
    switch (arg.builtin) {
        case BuiltIn::Help:
            return app.set_help_flag(option_names(arg), arg.help);
        case BuiltIn::Version:
            return nullptr;  // set with the version text by the caller
        case BuiltIn::None:
            break;
    }
    CLI::Option* option = arg.is_positional() ? add_positional(app, arg) : add_named(app, arg);
    if (arg.value == ValueKind::Text) option->check(text_validator());
    if (arg.value == ValueKind::Words) option->check(words_validator(*arg.words, arg.value_after_equals));
    return option;
}

CLI::Option* find_option(const BuiltCommand& built, std::string_view id) {
    for (const auto& [arg, option] : built.options) {
        if (arg->id == id) return option;
    }
    return nullptr;
}

void add_conflicts(BuiltCommand& built) {
    for (const auto& [arg, option] : built.options) {
        for (const std::string& other : arg->conflicts) {
            if (CLI::Option* other_option = find_option(built, other)) option->excludes(other_option);
        }
    }
}

// CLI11 2.1 hands every word after "--" back to the parent command once a
// positional taking several values holds one, so `check a -- -x` would fail. A
// hidden positional after it that never fills keeps "--" in this command; it
// takes no word itself, since the positional before it accepts them all.
void keep_separator_in_command(CLI::App& app, const CommandDecl& decl) {
    for (const ArgDecl& arg : decl.args) {
        if (arg.is_positional() && arg.many) {
            app.add_option("AFTER_SEPARATOR")->group("");
            return;
        }
    }
}

// Usage lines without the hidden positional, which CLI11 would show as "[]".
class UsageFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string name) const override {
        std::string usage = CLI::Formatter::make_usage(app, std::move(name));
        if (auto hidden = usage.find(" []"); hidden != std::string::npos) usage.erase(hidden, 3);
        return usage;
    }
};

void build_command(CLI::App& app, const CommandDecl& decl, std::string_view version_line, BuiltCommand& built) {
    built.decl = &decl;
    built.app = &app;
    for (const CommandDecl& sub_decl : decl.subcommands) {
        CLI::App* sub = app.add_subcommand(sub_decl.name, sub_decl.about);
        for (const std::string& alias : sub_decl.aliases) sub->alias(alias);
        build_command(*sub, sub_decl, version_line, built.subcommands.emplace_back());
    }
    if (decl.subcommand_required) {
        app.require_subcommand(1);
    } else if (!decl.subcommands.empty()) {
        app.require_subcommand(0, 1);
    }
    for (const ArgDecl& arg : decl.args) {
        if (arg.builtin == BuiltIn::Version) {
            app.set_version_flag(option_names(arg), std::string(version_line), arg.help);
            continue;
        }
        if (CLI::Option* option = add_arg(app, arg); option != nullptr && arg.builtin == BuiltIn::None) {
            built.options.emplace_back(&arg, option);
        }
    }
    add_conflicts(built);
    keep_separator_in_command(app, decl);
}

struct Parser {
    CommandDecl decl;
    std::unique_ptr<CLI::App> app;
    BuiltCommand built;
};

std::unique_ptr<Parser> make_parser(std::string_view program_name) {
    auto parser = std::make_unique<Parser>();
    parser->decl = full_definition(cli_command());
    const CommandDecl& decl = parser->decl;
    // The version line keeps the command's own name whatever the program is called.
    std::string version_line = decl.name + " " + decl.version.value_or("");
    parser->app = std::make_unique<CLI::App>(decl.about, program_name.empty() ? decl.name : std::string(program_name));
    // Subcommands take the formatter of their parent when they are added.
    parser->app->formatter(std::make_shared<UsageFormatter>());
    build_command(*parser->app, decl, version_line, parser->built);
    return parser;
}

// The last component of the program path, when it is valid UTF-8.
std::string program_name_of(std::span<const std::string> args) {
    if (args.empty()) return {};
    std::string_view path = args.front();
    if (auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    if (utf8::first_invalid_byte(path)) return {};
    return std::string(path);
}

// The text of an error that quotes an argument as given, without the mark of an empty value.
std::string without_marks(std::string text) {
    std::erase(text, kEmptyJoinedValue.front());
    return text;
}

ParserExit render_exit(CLI::App& app, const CLI::Error& error) {
    std::ostringstream out;
    std::ostringstream err;
    int code = app.exit(error, out, err);
    if (code == 0) return ParserExit{0, Stream::Out, out.str()};
    return ParserExit{kUsageStatus, Stream::Err, without_marks(err.str())};
}

ParserExit usage_error(CLI::App& app, std::string message) {
    return render_exit(app, CLI::Error("UsageError", std::move(message), kUsageStatus));
}

// The built commands selected on the command line, outermost first.
std::vector<const BuiltCommand*> selected_chain(const BuiltCommand& top) {
    std::vector<const BuiltCommand*> chain{&top};
    for (bool found = true; found;) {
        found = false;
        for (const BuiltCommand& sub : chain.back()->subcommands) {
            if (sub.app->parsed()) {
                chain.push_back(&sub);
                found = true;
                break;
            }
        }
    }
    return chain;
}

ArgMatch match_of(const ArgDecl& arg, const CLI::Option& option) {
    ArgMatch match;
    match.given = option.count() > 0;
    if (match.given && arg.takes_value()) {
        match.values = option.results();
    } else if (!match.given && arg.default_value) {
        match.values = {*arg.default_value};
    }
    return match;
}

// A global option is declared on every command; it may still be given only once.
std::optional<CLI::Error> merge_globals(const std::vector<const BuiltCommand*>& chain, std::vector<Matches>& matches) {
    for (const ArgDecl& arg : chain.front()->decl->args) {
        if (!arg.global) continue;
        std::size_t uses = 0;
        for (std::size_t level = 0; level < chain.size(); ++level) {
            const ArgMatch* match = matches[level].find(arg.id);
            if (match == nullptr || !match->given) continue;
            ++uses;
            if (level > 0) matches.front().args[arg.id] = *match;
        }
        if (uses > 1) return CLI::ArgumentMismatch::AtMost("--" + arg.long_name, 1, uses);
    }
    return std::nullopt;
}

Matches link_matches(std::vector<Matches>& levels, const std::vector<const BuiltCommand*>& chain) {
    for (std::size_t level = levels.size() - 1; level > 0; --level) {
        levels[level - 1].subcommand_name = chain[level]->decl->name;
        levels[level - 1].subcommand = std::make_shared<const Matches>(std::move(levels[level]));
    }
    return std::move(levels.front());
}

Matches matches_of(const BuiltCommand& built) {
    Matches matches;
    for (const auto& [arg, option] : built.options) matches.args[arg->id] = match_of(*arg, *option);
    return matches;
}

// `help` names a command path below the command that offers it; `path` holds
// the names of the commands down to that one.
ParserExit help_for(const BuiltCommand& owner, std::vector<std::string> path, const std::vector<std::string>& names,
                    CLI::App& top) {
    const BuiltCommand* target = &owner;
    for (const std::string& name : names) {
        const BuiltCommand* next = nullptr;
        for (const BuiltCommand& sub : target->subcommands) {
            if (sub.decl == target->decl->find_subcommand(name)) next = &sub;
        }
        if (next == nullptr) return usage_error(top, "unrecognized subcommand " + quoted_lossy(name));
        target = next;
        path.push_back(target->app->get_name());
    }
    // The formatter is asked directly: App::help would show the help of the
    // `help` subcommand itself, which is the one selected.
    const CLI::App& app = *target->app;
    return ParserExit{0, Stream::Out, app.get_formatter()->make_help(&app, join_names(path), CLI::AppFormatMode::Normal)};
}

// CLI11 reports a word where a subcommand is required as a missing subcommand; the user gave one,
// so the word is named instead. None when a subcommand was chosen or no word was left over.
std::optional<std::string> unknown_subcommand(const CLI::App& app, const CommandDecl& decl) {
    if (!decl.subcommand_required || !app.get_subcommands().empty()) return std::nullopt;
    for (const std::string& word : app.remaining()) {
        if (!word.starts_with('-')) return word;
    }
    return std::nullopt;
}

}  // namespace

ParseOutcome parse_command_line(std::span<const std::string> args) {
    auto parser = make_parser(program_name_of(args));
    CLI::App& app = *parser->app;
    if (args.size() <= 1 && parser->decl.help_without_arguments) {
        return ParserExit{kUsageStatus, Stream::Err, app.help()};
    }
    try {
        app.parse(parser_arguments(args, parser->decl));
    } catch (const CLI::ParseError& error) {
        if (auto typed = unknown_subcommand(app, parser->decl)) {
            return usage_error(app, "unrecognized subcommand " + quoted_lossy(*typed));
        }
        return render_exit(app, error);
    }

    std::vector<const BuiltCommand*> chain = selected_chain(parser->built);
    std::vector<Matches> levels;
    for (const BuiltCommand* built : chain) levels.push_back(matches_of(*built));
    if (auto error = merge_globals(chain, levels)) return render_exit(app, *error);
    if (chain.back()->decl->is_help_command) {
        std::vector<std::string> path;
        for (std::size_t level = 0; level + 1 < chain.size(); ++level) path.push_back(chain[level]->app->get_name());
        return help_for(*chain[chain.size() - 2], std::move(path), levels.back().args["command"].values, app);
    }

    auto cli = cli_from_matches(link_matches(levels, chain));
    if (!cli) {
        // Rendered against a fresh definition, so that its usage line is complete.
        auto fresh = make_parser(program_name_of(args));
        return usage_error(*fresh->app, cli.error().to_string());
    }
    return std::move(*cli);
}

}  // namespace oxle::cli
