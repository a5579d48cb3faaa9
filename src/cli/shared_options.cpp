/*
 * Declares the options that check and fmt share, and reads them back after parsing.
 * augment_shared_args appends the declarations in one fixed order. shared_args_from_matches asks
 * the filler for each option by the same identifier, so an id changed in one function must change
 * in the other. Text options keep their raw comma-separated value as an optional string.
 */
#include "cli/shared_options.h"

#include <utility>

namespace oxle::cli {

namespace {

// Text-valued option: every argument goes straight to option_arg, with ValueKind::Text filled in.
ArgDecl text_option(std::string id, std::string long_name, char short_name, std::string value_name,
                    std::string help) {
    return option_arg(std::move(id), std::move(long_name), short_name, std::move(value_name), ValueKind::Text,
                      std::move(help));
}

}  // namespace

CommandDecl augment_shared_args(CommandDecl command) {
    // The declaration of --enable also carries the alias "rules".
    ArgDecl enable = text_option("enable", "enable", 'e', "ENABLE", "Enable only specific rules (comma-separated)");
    enable.aliases = {"rules"};
    // respect-gitignore takes its value from the boolean word list, so only "true" or "false" are
    // valid. Its declaration also has value_after_equals set.
    ArgDecl respect_gitignore = option_arg("respect_gitignore", "respect-gitignore", '\0', "RESPECT_GITIGNORE",
                                           ValueKind::Words, "Respect .gitignore files while scanning directories");
    respect_gitignore.words = &kBooleanList;
    respect_gitignore.value_after_equals = true;
    // output-format takes one of the output format words and carries the alias "format".
    ArgDecl output_format =
        words_arg("output_format", "output-format", "OUTPUT_FORMAT", kOutputFormatList, "Output format for diagnostics");
    output_format.aliases = {"format"};

    // The order of this vector is the order in which the options are appended after the command's
    // own arguments.
    std::vector<ArgDecl> shared{
        option_arg("stdin_filename", "stdin-filename", '\0', "STDIN_FILENAME", ValueKind::Path,
                   "Read stdin as this file (requires '-' as the only path); never writes it"),
        text_option("disable", "disable", 'd', "DISABLE", "Disable specific rules (comma-separated)"),
        std::move(enable),
        text_option("extend_enable", "extend-enable", '\0', "EXTEND_ENABLE",
                    "Add rules to the enabled set (comma-separated)"),
        text_option("extend_disable", "extend-disable", '\0', "EXTEND_DISABLE",
                    "Add rules to the disabled set (comma-separated)"),
        text_option("fixable", "fixable", '\0', "FIXABLE", "Only allow these rules to be fixed (comma-separated)"),
        text_option("unfixable", "unfixable", '\0', "UNFIXABLE", "Prevent these rules from being fixed (comma-separated)"),
        text_option("exclude", "exclude", '\0', "EXCLUDE", "Exclude file patterns (comma-separated)"),
        text_option("include", "include", '\0', "INCLUDE", "Include only file patterns (comma-separated)"),
        flag_arg("no_exclude", "no-exclude", '\0', "Disable configured excludes"),
        std::move(respect_gitignore),
        flag_arg("quiet", "quiet", 'q', "Suppress summary output"),
        flag_arg("silent", "silent", 's', "Suppress diagnostics and summaries"),
        std::move(output_format),
    };
    // Move iterators move each declaration into the command instead of copying it.
    command.args.insert(command.args.end(), std::make_move_iterator(shared.begin()),
                        std::make_move_iterator(shared.end()));
    return command;
}

// Each id asked for here is one declared in augment_shared_args. Flags become bools,
// respect_gitignore is read as an optional boolean, and output_format is read through the same
// word list it was declared with.
SharedArgs shared_args_from_matches(Filler& fill) {
    SharedArgs shared;
    shared.stdin_filename = fill.optional_value("stdin_filename");
    shared.disable = fill.optional_value("disable");
    shared.enable = fill.optional_value("enable");
    shared.extend_enable = fill.optional_value("extend_enable");
    shared.extend_disable = fill.optional_value("extend_disable");
    shared.fixable = fill.optional_value("fixable");
    shared.unfixable = fill.optional_value("unfixable");
    shared.exclude = fill.optional_value("exclude");
    shared.include = fill.optional_value("include");
    shared.no_exclude = fill.flag("no_exclude");
    shared.respect_gitignore = fill.optional_boolean("respect_gitignore");
    shared.quiet = fill.flag("quiet");
    shared.silent = fill.flag("silent");
    shared.output_format = fill.word<OutputFormat>("output_format", kOutputFormatList);
    return shared;
}

}  // namespace oxle::cli
