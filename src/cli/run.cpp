/*
 * Turns the argument list into an exit status. run parses the arguments and, when the parser stops
 * early, its text and status are the whole result. Otherwise run sets the colour override and
 * dispatch visits the parsed command, handing each subcommand to its runner. check and fmt share
 * run_batch, which resolves the starting settings, applies the command-line overrides and calls
 * the file runner. server, coverage and config pass the --config and --no-config choices along
 * instead. Each write to standard output is checked, and a failed write becomes the run's error
 * instead of an exit status.
 */
#include "cli/run.h"

#include <string_view>
#include <variant>

#include "base/stdout_writer.h"
#include "base/terminal_color.h"
#include "cli/completions.h"
#include "cli/config_command.h"
#include "cli/coverage_command.h"
#include "cli/declaration.h"
#include "cli/init_command.h"
#include "cli/parser.h"
#include "cli/rule_command.h"
#include "config/loader.h"
#include "lsp/server.h"
#include "runner/config_cache.h"
#include "runner/run_files.h"

namespace oxle::cli {

namespace {

// The parser's text goes to the stream it chose. Only a failed standard-output write is turned
// into an error; otherwise the parser's status is returned.
Result<int> print_parser_exit(const ParserExit& exit) {
    if (exit.stream == Stream::Err) {
        write_stderr(exit.text);
    } else if (auto written = write_stdout(exit.text); !written) {
        return std::unexpected(std::move(written.error()));
    }
    return exit.status;
}

// Exit status 0 once the text is written; a failed write comes back as the error.
Result<int> write_and_succeed(std::string_view text) {
    if (auto written = write_stdout(text); !written) return std::unexpected(std::move(written.error()));
    return 0;
}

// The completion script is built from the full command declaration, with its name set to "oxle".
Result<int> run_completions(const Completions& completions) {
    CommandDecl definition = full_definition(cli_command());
    definition.name = "oxle";
    return write_and_succeed(completion_script(definition, completions.shell));
}

// OXLE_VERSION is joined to the neighbouring string literals at compile time, giving one line
// ending in a newline.
Result<int> run_version() { return write_and_succeed("oxle " OXLE_VERSION "\n"); }

// The flag conflict is checked before the server starts, so the pair is refused before any stdio
// traffic.
Result<int> run_server(const Cli& cli) {
    if (auto allowed = reject_config_conflict(cli); !allowed) return std::unexpected(std::move(allowed.error()));
    return lsp::serve_stdio(lsp::ServerOptions{cli.config, cli.no_config});
}

// The starting settings of `check` and `fmt`: the --config file, else the built-in defaults
// (then the runner finds each directory's own configuration unless --no-config is given).
Result<config::Settings> starting_settings(const Cli& cli) {
    // The conflict check comes first, so --config with --no-config fails even though --config
    // alone would be loaded.
    if (auto allowed = reject_config_conflict(cli); !allowed) return std::unexpected(std::move(allowed.error()));
    if (cli.config) return config::load_settings_file(*cli.config);
    return config::builtin_settings();
}

Result<int> run_batch(const Cli& cli, const std::vector<std::string>& paths, const runner::SharedArgs& shared,
                      runner::RunMode mode, runner::FailOn fail_on, runner::UnsafeFixesChoice unsafe_choice) {
    auto settings = starting_settings(cli);
    if (!settings) return std::unexpected(std::move(settings.error()));
    // Command-line overrides are applied onto the starting settings before any file is run, so
    // they sit above both the --config file and the defaults.
    if (auto applied = runner::apply_cli_overrides(*settings, shared, unsafe_choice); !applied) {
        return std::unexpected(std::move(applied.error()));
    }
    return runner::run_files(paths, *settings, shared, mode, fail_on, runner::ConfigOverride{cli.config, cli.no_config},
                             unsafe_choice);
}

Result<int> run_check(const Cli& cli, const CheckArgs& check) {
    using runner::UnsafeFixesChoice;
    // --unsafe-fixes is tested first, so it wins when both flags are given. With neither flag, the
    // configured setting decides.
    UnsafeFixesChoice unsafe_choice = check.unsafe_fixes      ? UnsafeFixesChoice::Allow
                                      : check.no_unsafe_fixes ? UnsafeFixesChoice::Forbid
                                                              : UnsafeFixesChoice::Configured;
    // --fix is tested before --diff, so giving both selects CheckFix.
    runner::RunMode mode = check.fix ? runner::RunMode::CheckFix
                           : check.diff ? runner::RunMode::CheckDiff
                                        : runner::RunMode::Check;
    return run_batch(cli, check.paths, check.shared, mode, check.fail_on, unsafe_choice);
}

Result<int> run_fmt(const Cli& cli, const FmtArgs& fmt_args) {
    // --check is tested before --diff, so giving both selects FmtCheck.
    runner::RunMode mode = fmt_args.check ? runner::RunMode::FmtCheck
                           : fmt_args.diff ? runner::RunMode::FmtDiff
                                           : runner::RunMode::Fmt;
    // fmt never fails on diagnostics and never allows unsafe fixes, whatever the shared options
    // say.
    return run_batch(cli, fmt_args.paths, fmt_args.shared, mode, runner::FailOn::Never,
                     runner::UnsafeFixesChoice::Forbid);
}

// Gathers the lambdas below into one overload set, so std::visit picks the handler by the type of
// the active alternative.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

// Every alternative of cli.command needs a handler here, or the visit does not compile. explain
// becomes a rule query carrying only its rule: no fixable filter, no category and no category
// listing.
Result<int> dispatch(const Cli& cli) {
    return std::visit(
        Overloaded{
            [](const Completions& completions) { return run_completions(completions); },
            [&](const Server&) { return run_server(cli); },
            [&](const Coverage& coverage) { return run_coverage_command(coverage.paths, cli.config, cli.no_config); },
            [&](const CheckArgs& check) { return run_check(cli, check); },
            [&](const FmtArgs& fmt_args) { return run_fmt(cli, fmt_args); },
            [](const Init& init) { return run_init_command(init); },
            [](const Rule& rule) {
                return run_rule_command(RuleQuery{rule.rule, rule.fixable, rule.category, rule.list_categories});
            },
            [](const Explain& explain) { return run_rule_command(RuleQuery{explain.rule, false, std::nullopt, false}); },
            [&](const Config& config) { return run_config_command(config, cli.config, cli.no_config); },
            [](const Version&) { return run_version(); },
        },
        cli.command);
}

}  // namespace

// The pair is refused only when both flags are set; either flag alone, or neither, passes.
Result<void> reject_config_conflict(const Cli& cli) {
    if (cli.config && cli.no_config) return std::unexpected(Error("--config cannot be combined with --no-config"));
    return {};
}

// Auto clears the override, so the terminal detection in terminal_color decides again.
void apply_color_choice(ColorChoice choice) {
    switch (choice) {
        case ColorChoice::Always:
            terminal_color::set_override(true);
            return;
        case ColorChoice::Never:
            terminal_color::set_override(false);
            return;
        case ColorChoice::Auto:
            terminal_color::set_override(std::nullopt);
            return;
    }
}

// The colour choice is applied before dispatch, so output from every subcommand follows it.
Result<int> run(std::span<const std::string> args) {
    ParseOutcome parsed = parse_command_line(args);
    if (const auto* exit = std::get_if<ParserExit>(&parsed)) return print_parser_exit(*exit);
    const Cli& cli = std::get<Cli>(parsed);
    apply_color_choice(cli.color);
    return dispatch(cli);
}

}  // namespace oxle::cli
