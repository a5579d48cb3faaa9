// The records the parser fills from a command line.

#include "cli/parser.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cli/declaration.h"

namespace oxle::cli {
namespace {

// parse_command_line takes a full argument vector with the program path first, so one is
// prepended; the outcome holds either the parsed Cli or a ParserExit with status, stream and text.
ParseOutcome parse(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/local/bin/oxle");
    return parse_command_line(args);
}

// On an early exit the test records a failure and still returns a Cli built from defaults, so
// later checks fail on their values instead of std::get throwing.
Cli parsed(std::vector<std::string> args) {
    ParseOutcome outcome = parse(args);
    if (auto* exit = std::get_if<ParserExit>(&outcome)) {
        ADD_FAILURE() << "parser exited with " << exit->status << ": " << exit->text;
        return Cli{Version{}, {}, false, ColorChoice::Auto};
    }
    return std::get<Cli>(outcome);
}

// A command other than check fails the expectation and gives a default CheckArgs, for the same
// reason.
CheckArgs parsed_check(std::vector<std::string> args) {
    Cli cli = parsed(std::move(args));
    EXPECT_TRUE(std::holds_alternative<CheckArgs>(cli.command));
    return std::holds_alternative<CheckArgs>(cli.command) ? std::get<CheckArgs>(cli.command) : CheckArgs{};
}

TEST(Parser, CheckWithoutOptionsHasEveryDefault) {
    CheckArgs check = parsed_check({"check"});
    EXPECT_TRUE(check.paths.empty());
    EXPECT_FALSE(check.fix || check.diff || check.unsafe_fixes || check.no_unsafe_fixes);
    EXPECT_EQ(check.fail_on, FailOn::Any);
    // Compared with a default SharedArgs, so any shared field the parser fills without being asked
    // makes this fail.
    EXPECT_EQ(check.shared, SharedArgs{});
    // Absent, not false: the configuration decides.
    EXPECT_FALSE(check.shared.respect_gitignore.has_value());
    EXPECT_EQ(check.shared.output_format, OutputFormat::Text);
}

// "-qs" bundles two short flags, "-" stays a positional path, and options after that positional
// are still parsed.
TEST(Parser, SharedOptionsAreFilledInFull) {
    CheckArgs check = parsed_check({"check", "--stdin-filename", "sub/Makefile", "-d", "MK101", "--rules", "MK001, MK002",
                                    "--extend-enable", "MK215", "--extend-disable", "MK201", "--fixable", "MK102",
                                    "--unfixable", "MK103", "--exclude", "vendor/**,build", "--include", "*.mk",
                                    "--no-exclude", "-qs", "--format", "sarif", "-", "--fail-on", "never"});
    const SharedArgs& shared = check.shared;
    EXPECT_EQ(shared.stdin_filename, "sub/Makefile");
    EXPECT_EQ(shared.disable, "MK101");
    EXPECT_EQ(shared.enable, "MK001, MK002");  // unsplit, commas and blanks kept
    EXPECT_EQ(shared.extend_enable, "MK215");
    EXPECT_EQ(shared.extend_disable, "MK201");
    EXPECT_EQ(shared.fixable, "MK102");
    EXPECT_EQ(shared.unfixable, "MK103");
    EXPECT_EQ(shared.exclude, "vendor/**,build");
    EXPECT_EQ(shared.include, "*.mk");
    EXPECT_TRUE(shared.no_exclude);
    EXPECT_TRUE(shared.quiet);
    EXPECT_TRUE(shared.silent);
    EXPECT_EQ(shared.output_format, OutputFormat::Sarif);
    EXPECT_EQ(check.paths, std::vector<std::string>{"-"});
    EXPECT_EQ(check.fail_on, FailOn::Never);
}

// The option is a flag that takes a value only in the --name=value spelling, so a following word
// is never used as its value.
TEST(Parser, RespectGitignoreTakesItsValueOnlyAfterEquals) {
    CheckArgs alone = parsed_check({"check", "--respect-gitignore", "false"});
    EXPECT_EQ(alone.shared.respect_gitignore, true);
    EXPECT_EQ(alone.paths, std::vector<std::string>{"false"});  // a separate word is a path
    EXPECT_EQ(parsed_check({"check", "--respect-gitignore=false"}).shared.respect_gitignore, false);
    EXPECT_EQ(parsed_check({"check", "--respect-gitignore=true"}).shared.respect_gitignore, true);
}

// The same command line with every "--name=" written as "--name" and an empty word.
std::vector<std::string> with_separate_empty_values(const std::vector<std::string>& args) {
    std::vector<std::string> separate;
    for (const std::string& arg : args) {
        if (arg.starts_with("--") && arg.ends_with('=')) {
            separate.push_back(arg.substr(0, arg.size() - 1));
            separate.emplace_back();
        } else {
            separate.push_back(arg);
        }
    }
    return separate;
}

// Walks the command and every subcommand recursively, collecting the long names and aliases of
// options that take their value as a separate word; positionals, flags and equals-only options are
// skipped, as are short names, which the case table does not use.
void collect_value_options(const CommandDecl& command, std::set<std::string>& names) {
    for (const ArgDecl& arg : command.args) {
        if (arg.is_positional() || !arg.takes_value() || arg.value_after_equals) continue;
        names.insert("--" + arg.long_name);
        for (const std::string& alias : arg.aliases) names.insert("--" + alias);
    }
    for (const CommandDecl& sub : command.subcommands) collect_value_options(sub, names);
}

// Each case is parsed twice, with "--name=" and with "--name" plus an empty word, and both must
// give the same Cli or the same exit.
TEST(Parser, EmptyValueAfterEqualsIsTheEmptyValue) {
    // A following word stays what it is instead of becoming the value.
    const std::vector<std::vector<std::string>> cases = {
        {"check", "--stdin-filename=", "-"},
        {"check", "--disable=", "a.mk"},
        {"check", "--enable=", "a.mk"},
        {"check", "--rules=", "a.mk"},
        {"fmt", "--extend-enable=", "a.mk"},
        {"check", "--extend-disable=", "a.mk"},
        {"check", "--fixable=", "a.mk"},
        {"fmt", "--unfixable=", "a.mk"},
        {"check", "--exclude=", "a.mk"},
        {"check", "--include=", "a.mk"},
        {"check", "--output-format=", "a.mk"},
        {"fmt", "--format=", "a.mk"},
        {"check", "--fail-on=", "a.mk"},
        {"--config=", "check", "a.mk"},
        {"check", "--config=", "a.mk"},
        {"--color=", "version"},
        {"init", "--output="},
        {"rule", "--category=", "MK001"},
        {"config", "--output=", "get", "dialect"},
    };
    // Collects the option names the table exercises, so the completeness check below can find
    // options with no case.
    std::set<std::string> covered;
    for (const std::vector<std::string>& args : cases) {
        std::string joined;
        for (const std::string& arg : args) {
            joined += arg + " ";
            // For example "--disable=" records "--disable"; other words are not option spellings.
            if (arg.ends_with('=')) covered.insert(arg.substr(0, arg.size() - 1));
        }
        SCOPED_TRACE(joined);
        const ParseOutcome equals = parse(args);
        const ParseOutcome separate = parse(with_separate_empty_values(args));
        // Both parses must land on the same alternative, either both a Cli or both a ParserExit.
        ASSERT_EQ(equals.index(), separate.index());
        if (const auto* cli = std::get_if<Cli>(&equals)) {
            EXPECT_EQ(*cli, std::get<Cli>(separate));
        } else {
            // Where the empty value is refused, for instance by an option with a fixed set of
            // values, both spellings must fail alike with status 2 and the same text.
            const ParserExit& exit = std::get<ParserExit>(equals);
            EXPECT_EQ(exit.status, 2);
            EXPECT_EQ(exit.status, std::get<ParserExit>(separate).status);
            EXPECT_EQ(exit.text, std::get<ParserExit>(separate).text);
        }
    }
    EXPECT_EQ(std::get<CheckArgs>(parsed({"check", "--enable=", "a.mk"}).command).shared.enable, "");
    // Past the separator an argument is a path, whatever it looks like.
    EXPECT_EQ(parsed_check({"check", "--", "--enable="}).paths, std::vector<std::string>{"--enable="});
    // Every option that takes a value is in the table.
    std::set<std::string> declared;
    // Walks the declared command tree, so an option added there without a row in the table fails
    // here with its own name.
    collect_value_options(full_definition(cli_command()), declared);
    for (const std::string& name : declared) EXPECT_TRUE(covered.contains(name)) << name << " has no case";
    // A flag given "=" stays the flag, as before.
    EXPECT_TRUE(std::get<Rule>(parsed({"rule", "--fixable="}).command).fixable);
    // An option the subcommand does not have is quoted as typed.
    const ParserExit exit = std::get<ParserExit>(parse({"rule", "--stdin-filename="}));
    // The unknown option is quoted with its equals sign still attached.
    EXPECT_NE(exit.text.find("--stdin-filename=\n"), std::string::npos) << exit.text;
}

// Every spelling or alias must fill the same field with the same value.
TEST(Parser, AliasesAndSpellingsGiveTheSameValues) {
    for (const char* spelling : {"--enable", "--rules", "-e"}) {
        EXPECT_EQ(parsed_check({"check", spelling, "MK001,MK002"}).shared.enable, "MK001,MK002") << spelling;
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", "--format", "json"}, {"check", "--output-format", "json"},
          {"check", "--format=json"}}) {
        EXPECT_EQ(parsed_check(args).shared.output_format, OutputFormat::Json);
    }
    EXPECT_TRUE(std::holds_alternative<Completions>(parsed({"completion", "zsh"}).command));
    EXPECT_EQ(std::get<Completions>(parsed({"completions", "powershell"}).command).shell, Shell::Powershell);
    // --isolated sets the same no_config field as --no-config.
    EXPECT_TRUE(parsed({"--isolated", "check"}).no_config);
}

// A global option given before the subcommand, after it, or inside a nested config subcommand must
// end up in the same top-level field.
TEST(Parser, GlobalOptionsAreAcceptedAtAnyDepth) {
    struct Case {
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {{"-c", "ci.toml", "check"}},
        {{"check", "-c", "ci.toml"}},
        {{"check", "--config=ci.toml"}},
        {{"config", "get", "dialect", "--config", "ci.toml"}},
        {{"config", "--config", "ci.toml", "file"}},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.args).config, "ci.toml");
    Cli cli = parsed({"fmt", "--color", "never", "--no-config"});
    EXPECT_EQ(cli.color, ColorChoice::Never);
    EXPECT_TRUE(cli.no_config);
    EXPECT_EQ(parsed({"version"}).color, ColorChoice::Auto);
    EXPECT_EQ(parsed({"--color=always", "version"}).color, ColorChoice::Always);
}

TEST(Parser, SubcommandRecordsAndDefaults) {
    // Without paths, coverage defaults to a single Makefile.
    EXPECT_EQ(std::get<Coverage>(parsed({"coverage"}).command).paths, std::vector<std::string>{"Makefile"});
    EXPECT_EQ(std::get<Coverage>(parsed({"coverage", "a.mk", "b.mk"}).command).paths,
              (std::vector<std::string>{"a.mk", "b.mk"}));

    Init init = std::get<Init>(parsed({"init", "--pyproject"}).command);
    // The output default is filled in even with --pyproject; the init command itself decides to
    // ignore it.
    EXPECT_EQ(init.output, ".oxle.toml");
    EXPECT_TRUE(init.pyproject);
    EXPECT_EQ(std::get<Init>(parsed({"init", "-o", "ci.toml"}).command).output, "ci.toml");

    Rule rule = std::get<Rule>(parsed({"rule"}).command);
    EXPECT_FALSE(rule.rule || rule.category || rule.fixable || rule.list_categories);
    // The rule name is kept as typed, lower case included; case is not normalised by the parser.
    rule = std::get<Rule>(parsed({"rule", "mk101", "-f", "--category", "style", "--list-categories"}).command);
    EXPECT_EQ(rule.rule, "mk101");
    EXPECT_TRUE(rule.fixable && rule.list_categories);
    EXPECT_EQ(rule.category, "style");

    EXPECT_EQ(std::get<Explain>(parsed({"explain", "MK001"}).command).rule, "MK001");

    Config config = std::get<Config>(parsed({"config"}).command);
    // Without a subcommand config has no nested command and prints TOML by default.
    EXPECT_FALSE(config.command.has_value());
    EXPECT_EQ(config.output, ConfigOutput::Toml);
    // Not declared as conflicting: the config command itself refuses the pair.
    config = std::get<Config>(parsed({"config", "--defaults", "--no-defaults", "--output", "json"}).command);
    EXPECT_TRUE(config.defaults && config.no_defaults);
    EXPECT_EQ(config.output, ConfigOutput::Json);
    config = std::get<Config>(parsed({"config", "get", "global.dialect"}).command);
    ASSERT_TRUE(config.command.has_value());
    EXPECT_EQ(std::get<Get>(*config.command).key, "global.dialect");
    config = std::get<Config>(parsed({"config", "file", "--explain"}).command);
    File file = std::get<File>(*config.command);
    // Without a path argument the file subcommand's path stays empty rather than taking a default.
    EXPECT_FALSE(file.path.has_value());
    EXPECT_TRUE(file.explain);

    FmtArgs fmt = std::get<FmtArgs>(parsed({"fmt", "--check", "a.mk"}).command);
    EXPECT_TRUE(fmt.check);
    EXPECT_FALSE(fmt.diff);
    EXPECT_EQ(fmt.paths, std::vector<std::string>{"a.mk"});
}

// Words after "--" are paths even when they start with a dash, and they join the positionals given
// before it in order.
TEST(Parser, SeparatorEndsOptionsAfterPositionals) {
    EXPECT_EQ(parsed_check({"check", "a.mk", "--", "--fix", "-b.mk"}).paths,
              (std::vector<std::string>{"a.mk", "--fix", "-b.mk"}));
    CheckArgs check = parsed_check({"check", "--fix", "--", "-x"});
    // An option before the separator is still parsed as an option.
    EXPECT_TRUE(check.fix);
    EXPECT_EQ(check.paths, std::vector<std::string>{"-x"});
    // A word that names a subcommand is a path once the subcommand is chosen.
    EXPECT_EQ(parsed_check({"check", "fmt"}).paths, std::vector<std::string>{"fmt"});
}

// Paths and the config file name keep their raw bytes, while a text value that is not valid UTF-8
// ends the parse with status 2 on standard error.
TEST(Parser, PathsNeedNotBeUtf8ButTextMust) {
    EXPECT_EQ(parsed_check({"check", "bad\xff.mk"}).paths, std::vector<std::string>{"bad\xff.mk"});
    EXPECT_EQ(parsed({"-c", "c\xfe.toml", "check"}).config, "c\xfe.toml");
    ParseOutcome outcome = parse({"check", "--exclude", "bad\xff"});
    ASSERT_TRUE(std::holds_alternative<ParserExit>(outcome));
    const ParserExit& exit = std::get<ParserExit>(outcome);
    EXPECT_EQ(exit.status, 2);
    EXPECT_EQ(exit.stream, Stream::Err);
    EXPECT_NE(exit.text.find("bad\xEF\xBF\xBD"), std::string::npos) << exit.text;  // shown with a replacement character
}

// Usage lines take only the last path component of argv[0], so the directory is dropped.
TEST(Parser, UsageLinesNameTheProgramByItsLastPathComponent) {
    ParseOutcome outcome = parse_command_line(std::vector<std::string>{"/opt/tools/my-oxle", "check", "--help"});
    ASSERT_TRUE(std::holds_alternative<ParserExit>(outcome));
    EXPECT_NE(std::get<ParserExit>(outcome).text.find("Usage: my-oxle check"), std::string::npos);
    // The version line keeps the command's own name.
    outcome = parse_command_line(std::vector<std::string>{"/opt/tools/my-oxle", "--version"});
    EXPECT_EQ(std::get<ParserExit>(outcome).text, "oxle 0.1.0\n");
}

}  // namespace
}  // namespace oxle::cli
