/*
 * Turns parser matches into the typed Cli record. cli_from_matches first fills the chosen
 * subcommand through fill_command, which looks the name up in kFillers; config is handled apart
 * because of its nested subcommands. The global options are then read from the top matches. Each
 * Filler reads values by argument id, and finish passes the record through or yields an error,
 * such as one recorded with fail.
 */
#include "cli/fill.h"

#include <functional>
#include <string_view>
#include <utility>

#include "cli/shared_options.h"

namespace oxle::cli {

namespace {

Commands fill_completions(Filler& fill) { return Completions{fill.word<Shell>("shell", kShellList)}; }

Commands fill_server(Filler&) { return Server{}; }

Commands fill_coverage(Filler& fill) { return Coverage{fill.values("paths")}; }

Commands fill_check(Filler& fill) {
    CheckArgs args;
    args.paths = fill.values("paths");
    args.fix = fill.flag("fix");
    args.diff = fill.flag("diff");
    args.unsafe_fixes = fill.flag("unsafe_fixes");
    args.no_unsafe_fixes = fill.flag("no_unsafe_fixes");
    args.fail_on = fill.word<FailOn>("fail_on", kFailOnList);
    args.shared = shared_args_from_matches(fill);
    return args;
}

Commands fill_fmt(Filler& fill) {
    FmtArgs args;
    args.paths = fill.values("paths");
    args.diff = fill.flag("diff");
    args.check = fill.flag("check");
    args.shared = shared_args_from_matches(fill);
    return args;
}

Commands fill_init(Filler& fill) {
    Init init;
    init.output = fill.required_value("output");
    init.pyproject = fill.flag("pyproject");
    return init;
}

Commands fill_rule(Filler& fill) {
    Rule rule;
    rule.rule = fill.optional_value("rule");
    rule.fixable = fill.flag("fixable");
    rule.category = fill.optional_value("category");
    rule.list_categories = fill.flag("list_categories");
    return rule;
}

Commands fill_explain(Filler& fill) { return Explain{fill.required_value("rule")}; }

// No nested subcommand means plain config; the nested matches get their own Filler, and any error
// it reports is moved to the outer one so the outer finish reports it.
std::optional<ConfigCommands> fill_config_command(const Matches& config, Filler& outer) {
    if (!config.subcommand) return std::nullopt;
    Filler fill(*config.subcommand);
    std::optional<ConfigCommands> command;
    if (config.subcommand_name == "get") {
        command = Get{fill.required_value("key")};
    } else if (config.subcommand_name == "file") {
        File file;
        file.path = fill.optional_value("path");
        file.explain = fill.flag("explain");
        command = std::move(file);
    } else {
        // An unknown name leaves command empty; the error surfaces through the outer filler.
        fill.fail(Error::format("the subcommand '{}' wasn't recognized", config.subcommand_name));
    }
    // Only the check result of finish is used here.
    if (auto checked = fill.finish(0); !checked) outer.fail(std::move(checked.error()));
    return command;
}

Commands fill_config(const Matches& config, Filler& fill) {
    Config record;
    record.command = fill_config_command(config, fill);
    record.defaults = fill.flag("defaults");
    record.no_defaults = fill.flag("no_defaults");
    record.output = fill.word<ConfigOutput>("output", kConfigOutputList);
    return record;
}

Commands fill_version(Filler&) { return Version{}; }

struct CommandFiller {
    std::string_view name;
    Commands (*fill)(Filler&);
};

// Indexed by name; `config` is filled apart because of its own subcommands.
constexpr CommandFiller kFillers[] = {
    {"completions", fill_completions}, {"server", fill_server}, {"coverage", fill_coverage},
    {"check", fill_check},             {"fmt", fill_fmt},       {"init", fill_init},
    {"rule", fill_rule},               {"explain", fill_explain}, {"version", fill_version},
};

Result<Commands> fill_command(const Matches& top) {
    // The declaration marks a subcommand as required, and matches without one still fail here.
    if (!top.subcommand) return std::unexpected(Error("a subcommand is required but one was not provided"));
    const Matches& sub = *top.subcommand;
    Filler fill(sub);
    // fill_config also needs the matches to reach config's nested subcommand, so it does not fit
    // the table's one-argument signature.
    if (top.subcommand_name == "config") return fill.finish(fill_config(sub, fill));
    for (const CommandFiller& filler : kFillers) {
        if (filler.name == top.subcommand_name) return fill.finish(filler.fill(fill));
    }
    return std::unexpected(Error::format("the subcommand '{}' wasn't recognized", top.subcommand_name));
}

}  // namespace

Result<Cli> cli_from_matches(const Matches& top) {
    // A subcommand error returns before any global option is read.
    auto command = fill_command(top);
    if (!command) return std::unexpected(std::move(command.error()));
    Filler fill(top);
    // The global fields are set just below from the top matches.
    Cli cli{std::move(*command), {}, false, ColorChoice::Auto};
    cli.config = fill.optional_value(kConfigId);
    cli.no_config = fill.flag(kNoConfigId);
    cli.color = fill.word<ColorChoice>(kColorId, kColorChoiceList);
    return fill.finish(std::move(cli));
}

}  // namespace oxle::cli
