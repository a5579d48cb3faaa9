// Rules the declaration must keep as it grows, checked on the parser's full
// definition: a clash here would make an option unreachable or ambiguous.

#include "cli/declaration.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cli/completion_model.h"

namespace oxle::cli {
namespace {

// Checks one command and then its subcommands recursively, with path naming the command chain in
// failure traces. Ids must be unique, no positional may follow one that takes every value, option
// spellings must not repeat within a command, value-taking options need a value name, word-list
// values need a word table, and only built-in arguments may use -h or -V.
void check_command(const CommandDecl& command, const std::string& path) {
    SCOPED_TRACE(path);
    std::set<std::string> spellings;
    std::set<std::string> ids;
    bool many_seen = false;
    for (const ArgDecl& arg : command.args) {
        EXPECT_TRUE(ids.insert(arg.id).second) << "duplicate id " << arg.id;
        if (arg.is_positional()) {
            EXPECT_FALSE(many_seen) << arg.id << " follows a positional that takes every value";
            many_seen = many_seen || arg.many;
            continue;
        }
        for (const std::string& spelling : completion::spellings_of(arg)) {
            EXPECT_TRUE(spellings.insert(spelling).second) << "duplicate spelling " << spelling;
        }
        if (arg.takes_value()) {
            EXPECT_FALSE(arg.value_name.empty()) << arg.id;
        }
        if (arg.value == ValueKind::Words) {
            EXPECT_NE(arg.words, nullptr) << arg.id;
        }
        if (arg.builtin == BuiltIn::None) {
            EXPECT_TRUE(arg.short_name != 'h' && arg.short_name != 'V') << arg.id;
        }
    }
    // Each conflict must name an argument of the same command and be declared on both sides;
    // ASSERT returns from this call, which skips the checks of its subcommands.
    for (const ArgDecl& arg : command.args) {
        for (const std::string& other : arg.conflicts) {
            const ArgDecl* target = command.find_arg(other);
            ASSERT_NE(target, nullptr) << arg.id << " conflicts with unknown " << other;
            EXPECT_NE(std::find(target->conflicts.begin(), target->conflicts.end(), arg.id), target->conflicts.end())
                << "conflict " << arg.id << " / " << other << " is declared on one side only";
        }
    }
    std::set<std::string> names;
    // Names from names_of must be unique among sibling subcommands, and each subcommand is then
    // checked in turn.
    for (const CommandDecl& sub : command.subcommands) {
        for (const std::string& name : completion::names_of(sub)) {
            EXPECT_TRUE(names.insert(name).second) << "duplicate subcommand name " << name;
        }
        check_command(sub, path + " " + sub.name);
    }
}

TEST(Declaration, NamesIdsAndConflictsAreConsistent) {
    // full_definition gives the whole tree the parser uses, so every command is checked.
    CommandDecl definition = full_definition(cli_command());
    check_command(definition, definition.name);
}

TEST(Declaration, SubcommandsAndGlobalsInTheirOrder) {
    CommandDecl definition = full_definition(cli_command());
    std::vector<std::string> names;
    for (const CommandDecl& sub : definition.subcommands) names.push_back(sub.name);
    EXPECT_EQ(names, (std::vector<std::string>{"completions", "server", "coverage", "check", "fmt", "init", "rule",
                                               "explain", "config", "version", "help"}));
    // The global options reach every command below the top, after its own.
    const CommandDecl* get = definition.find_subcommand("config")->find_subcommand("get");
    ASSERT_NE(get, nullptr);
    ASSERT_GE(get->args.size(), 3u);
    // config, no-config and color are appended last, in that order, after get's own arguments.
    EXPECT_EQ(get->args[get->args.size() - 3].id, kConfigId);
    EXPECT_EQ(get->args[get->args.size() - 2].id, kNoConfigId);
    EXPECT_EQ(get->args.back().id, kColorId);
    // The shared options follow check's own, in their order.
    const CommandDecl* check = definition.find_subcommand("check");
    std::vector<std::string> ids;
    for (const ArgDecl& arg : check->args) ids.push_back(arg.id);
    // check's own arguments come first, then the shared selection and output options, then the
    // three globals.
    EXPECT_EQ(ids, (std::vector<std::string>{"help", "paths", "fix", "diff", "unsafe_fixes", "no_unsafe_fixes",
                                             "fail_on", "stdin_filename", "disable", "enable", "extend_enable",
                                             "extend_disable", "fixable", "unfixable", "exclude", "include",
                                             "no_exclude", "respect_gitignore", "quiet", "silent", "output_format",
                                             "config", "no_config", "color"}));
}

}  // namespace
}  // namespace oxle::cli
