#include "cli/run.h"

#include <string_view>
#include <variant>

#include "base/terminal_color.h"
#include "cli/completions.h"
#include "cli/declaration.h"
#include "cli/output.h"
#include "cli/parser.h"

namespace oxle::cli {

namespace {

Result<int> print_parser_exit(const ParserExit& exit) {
    if (exit.stream == Stream::Err) {
        write_stderr(exit.text);
    } else if (auto written = write_stdout(exit.text); !written) {
        return std::unexpected(std::move(written.error()));
    }
    return exit.status;
}

Result<int> write_and_succeed(std::string_view text) {
    if (auto written = write_stdout(text); !written) return std::unexpected(std::move(written.error()));
    return 0;
}

Result<int> run_completions(const Completions& completions) {
    CommandDecl definition = full_definition(cli_command());
    definition.name = "oxle";
    return write_and_succeed(completion_script(definition, completions.shell));
}

Result<int> run_version() { return write_and_succeed("oxle " OXLE_VERSION "\n"); }

// The commands whose work is not part of the program yet. They are parsed and
// validated in full, then refuse to run rather than pretend to succeed.
Result<int> not_available(std::string_view name) {
    return std::unexpected(Error::format("The '{}' command is not available yet", name));
}

Result<int> not_available_with_config(const Cli& cli, std::string_view name) {
    if (auto allowed = reject_config_conflict(cli); !allowed) return std::unexpected(std::move(allowed.error()));
    return not_available(name);
}

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

Result<int> dispatch(const Cli& cli) {
    return std::visit(
        Overloaded{
            [](const Completions& completions) { return run_completions(completions); },
            [&](const Server&) { return not_available_with_config(cli, "server"); },
            [&](const Coverage&) { return not_available_with_config(cli, "coverage"); },
            [&](const CheckArgs&) { return not_available_with_config(cli, "check"); },
            [&](const FmtArgs&) { return not_available_with_config(cli, "fmt"); },
            [](const Init&) { return not_available("init"); },
            [](const Rule&) { return not_available("rule"); },
            [](const Explain&) { return not_available("explain"); },
            [&](const Config&) { return not_available_with_config(cli, "config"); },
            [](const Version&) { return run_version(); },
        },
        cli.command);
}

}  // namespace

Result<void> reject_config_conflict(const Cli& cli) {
    if (cli.config && cli.no_config) return std::unexpected(Error("--config cannot be combined with --no-config"));
    return {};
}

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

Result<int> run(std::span<const std::string> args) {
    ParseOutcome parsed = parse_command_line(args);
    if (const auto* exit = std::get_if<ParserExit>(&parsed)) return print_parser_exit(*exit);
    const Cli& cli = std::get<Cli>(parsed);
    apply_color_choice(cli.color);
    return dispatch(cli);
}

}  // namespace oxle::cli
