/*
 * Answers the `rule` subcommand. From a query it builds the category list, one rule's explanation
 * or a table of rules, then writes that text to standard output. rule_command_text chooses in a
 * fixed order: list_categories first, then a named rule, then the filtered table. Rules come from
 * rules::all_rules. Whether a rule is on by default is judged against config::builtin_settings,
 * which is rebuilt on each explanation or table call.
 */
#include "cli/rule_command.h"

#include <cerrno>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/stdout_writer.h"
#include "base/system_error.h"
#include "config/loader.h"
#include "config/rule_options.h"
#include "config/toml_writer.h"
#include "lint/lint_rule.h"
#include "lint/rule_registry.h"
#include "rules/rule_set.h"

namespace oxle::cli {
namespace {

using RulePtr = std::shared_ptr<const lint::LintRule>;

// Case and separators are ignored, e.g. "Best_Practice" becomes "best-practice" and maps to
// BestPractices. The singular form is accepted alongside the plural.
std::optional<lint::Category> parse_category(std::string_view typed) {
    std::string word = to_ascii_lower(typed);
    for (char& c : word) {
        if (c == '_') c = '-';
    }
    if (word == "syntax") return lint::Category::Syntax;
    if (word == "style") return lint::Category::Style;
    if (word == "best-practices" || word == "best-practice") return lint::Category::BestPractices;
    return std::nullopt;
}

// Codes are compared after upper-casing the input, so a code typed in lower case still matches.
// Returns null when no rule has that code.
RulePtr find_rule(const std::vector<RulePtr>& rules, std::string_view typed) {
    const std::string code = to_ascii_upper(typed);
    for (const RulePtr& rule : rules) {
        if (rule->code() == code) return rule;
    }
    return nullptr;
}

// A rule counts as enabled by default only when its code is in the built-in settings' rule list.
bool on_by_default(const config::Settings& builtin, std::string_view code) {
    for (const RulePtr& rule : builtin.rules) {
        if (rule->code() == code) return true;
    }
    return false;
}

std::string_view fix_word(const lint::LintRule& rule) {
    // Empty for rules without a fix, so that table cell is only padding.
    if (!rule.fixable()) return "";
    return rule.fix_is_unsafe() ? "unsafe fix" : "fix";
}

// Besides the formatting rules, a rule that reports unreadable or undecodable files runs in
// `fmt` too, since `fmt` reads files the same way.
bool runs_in_fmt(const lint::LintRule& rule) {
    if (rule.formats()) return true;
    // The rule is asked about a permission-denied unreadable path and an invalid UTF-8 issue. A
    // nonempty answer to either one means it reports read problems.
    const lint::ReadIssue probes[] = {
        lint::Unreadable{lint::UnreadableKind::OtherPath, os_error_text(EACCES)},
        lint::InvalidUtf8{1, 1},
    };
    for (const lint::ReadIssue& probe : probes) {
        if (!rule.check_read_issue(probe).empty()) return true;
    }
    return false;
}

std::string explanation(const lint::LintRule& rule) {
    const config::Settings builtin = config::builtin_settings();
    const std::string_view code = rule.code();
    std::string out = fmt::format("{} - {}\n", code, rule.name());
    out += fmt::format("Category: {}\n", lint::category_word(rule.category()));
    out += fmt::format("Default: {}\n", on_by_default(builtin, code) ? "enabled" : "disabled");
    out += fmt::format("Fixable: {}\n",
                       rule.fixable() ? fmt::format("yes ({} fix)", rule.fix_is_unsafe() ? "unsafe" : "safe") : "no");
    out += fmt::format("Scope: {}\n", rule.project_scope() ? "project" : "file");
    out += fmt::format("Commands: {}\n", runs_in_fmt(rule) ? "check, fmt" : "check");
    const config::Table& options = config::rule_settings_get(builtin.rule_settings, code)->options;
    if (!options.empty()) out += "Configuration defaults:\n";
    for (const auto& [name, value] : options) {
        out += fmt::format("  {} = {}\n", config::option_display_name(code, name), config::toml_value_display(value));
    }
    out += fmt::format("Documentation: {}\n", lint::rule_doc_url(code));
    out += fmt::format("\n{}\n", rule.description());
    return out;
}

std::string rule_table(const std::vector<RulePtr>& rules, bool fixable_only, std::optional<lint::Category> category) {
    const config::Settings builtin = config::builtin_settings();
    std::string out;
    for (const RulePtr& rule : rules) {
        if (fixable_only && !rule->fixable()) continue;
        if (category && rule->category() != *category) continue;
        // Columns are the code, a 7-wide default/opt-in word, a 10-wide fix word and the name. 7
        // fits "default" and 10 fits "unsafe fix", so the names line up.
        out += fmt::format("{}  {:<7}  {:<10}  {}\n", rule->code(), on_by_default(builtin, rule->code()) ? "default" : "opt-in",
                           fix_word(*rule), rule->name());
    }
    return out;
}

}  // namespace

Error unknown_rule_category_error(std::string_view category) {
    return Error::format("Unknown rule category: {}", category);
}

Result<std::string> rule_command_text(const RuleQuery& query) {
    // Every other field of the query is ignored here. The words are spelled the way parse_category
    // accepts them.
    if (query.list_categories) return std::string("syntax\nstyle\nbest-practices\n");
    const std::vector<RulePtr> rules = rules::all_rules();
    // A named rule takes precedence, and the category and fixable filters are then ignored.
    if (query.rule) {
        RulePtr rule = find_rule(rules, *query.rule);
        if (!rule) return std::unexpected(Error::format("Unknown rule: {}", *query.rule));
        return explanation(*rule);
    }
    std::optional<lint::Category> category;
    if (query.category) {
        category = parse_category(*query.category);
        // An unknown category fails before anything is listed, so no partial table is printed.
        if (!category) return std::unexpected(unknown_rule_category_error(*query.category));
    }
    return rule_table(rules, query.fixable, category);
}

Result<int> run_rule_command(const RuleQuery& query) {
    auto text = rule_command_text(query);
    if (!text) return std::unexpected(std::move(text.error()));
    // Nothing is written when building the text fails. A failed write becomes the command's error
    // instead of exit status 0.
    if (auto written = write_stdout(*text); !written) return std::unexpected(std::move(written.error()));
    return 0;
}

}  // namespace oxle::cli
