/*
 * Reports recipe lines whose leading command flags repeat one of '@', '-' and '+', and offers a
 * safe edit that writes the run back with each flag kept once. Each check first gives up on a
 * whole file or project whose recipe text might not be what Make runs. It then passes a
 * line-activity predicate to examine_recipe_lines, which filters recipe lines by their parsed flag
 * marks and hands each one to a single PrefixExaminer per file. The examiner cuts the physical
 * line to the characters before the command, strips the recipe prefix and examines the trailing
 * run of flags.
 */
#include "rules/repeated_recipe_prefix_rule.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "project/project.h"
#include "rules/line_texts.h"
#include "rules/project_certainty.h"
#include "rules/rule_support.h"
#include "rules/with_file_path.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {
namespace {

constexpr bool is_flag(char c) { return c == '@' || c == '-' || c == '+'; }

// A cheap filter taken from the parse: a line with no flag mark has nothing to repeat, so its text
// is never read.
bool has_flag_mark(const syntax::RecipeLine& recipe) { return recipe.silent || recipe.ignore_errors || recipe.always; }

// The flags of a run with every repetition removed, first appearances kept in order.
std::string distinct_flags(std::string_view run) {
    std::string distinct;
    for (const char flag : run) {
        // For example, the run "@-@@" gives "@-", so a run repeats a flag exactly when its
        // distinct flags are fewer than its characters.
        if (distinct.find(flag) == std::string::npos) distinct += flag;
    }
    return distinct;
}

// Examines the recipe lines of one file; the file's lines are cut on the first recipe line that
// needs them, once, whatever the number of recipe lines.
class PrefixExaminer {
public:
    // The three referenced objects must outlive the examiner; lines_ stays empty until examine
    // first needs text.
    PrefixExaminer(std::string_view code, const syntax::ParsedFile& parsed, std::string_view text)
        : code_(code), parsed_(parsed), text_(text) {}

    std::optional<lint::Diagnostic> examine(const syntax::RecipeLine& recipe) {
        const std::size_t n = recipe.line;
        if (n == 0) return std::nullopt;
        // When the parser could not determine the prefix, the bytes before the command are not
        // known to be one, so no finding is made; a line beyond physical_lines is not judged here
        // and goes on.
        if (n <= parsed_.physical_lines.size() && !parsed_.physical_lines[n - 1].prefix_known) return std::nullopt;
        // Built on the first recipe line that gets this far and reused for every later one.
        if (!lines_) lines_.emplace(text_);
        // The text holds fewer lines than the parse names, so the two disagree.
        if (lines_->count() < n) return std::nullopt;
        // There are column - 1 characters before the command; the scan counts UTF-8 characters, so
        // column stays a character count while leading_text is in bytes.
        const std::string leading_text = scan_command_prefix_run(lines_->line(n), recipe.column - 1);
        std::string_view leading = leading_text;
        // For a recipe that is not inline, the bytes before the flags begin with the recipe
        // prefix; it must fit inside leading and end on a character boundary, otherwise the parse
        // and the text disagree and nothing is reported.
        if (!recipe.inline_) {
            const std::size_t prefix = recipe.prefix.size();
            if (prefix > leading.size()) return std::nullopt;
            if (prefix < leading.size() && utf8::is_continuation(static_cast<unsigned char>(leading[prefix]))) {
                return std::nullopt;
            }
            leading.remove_prefix(prefix);
        }
        // The run is the longest stretch of flag characters right before the command, found by
        // walking back from its end.
        std::size_t run_start = leading.size();
        while (run_start > 0 && is_flag(leading[run_start - 1])) --run_start;
        const std::string_view run = leading.substr(run_start);
        std::string distinct = distinct_flags(run);
        if (distinct.size() == run.size()) return std::nullopt;
        return finding(recipe, run.size(), std::move(distinct));
    }

private:
    lint::Diagnostic finding(const syntax::RecipeLine& recipe, std::size_t run_length, std::string distinct) const {
        // Each flag is one ASCII character, so the run starts run_length columns before the
        // command. For example, with "\t@@-echo" and the command at column 5, leading "\t@@-"
        // loses the prefix "\t", the run "@@-" has length 3, first_flag is 2, and the edit
        // replaces columns 2 to 5 with "@-".
        const std::uint64_t first_flag = recipe.column - run_length;
        lint::Diagnostic diagnostic = finding_at(code_, "Repeated recipe command prefix has no additional effect",
                                                 recipe.line, first_flag, lint::Severity::Warning);
        diagnostic.fix = lint::Fix{"Keep each recipe command prefix once",
                                   {lint::TextEdit{recipe.line, first_flag, recipe.line, recipe.column, std::move(distinct)}},
                                   lint::Applicability::Safe};
        diagnostic.fixable = true;
        return diagnostic;
    }

    std::string_view code_;
    const syntax::ParsedFile& parsed_;
    std::string_view text_;
    std::optional<LineTexts> lines_;
};

// Examines every recipe line with a flag mark that `active` accepts, in rule and recipe order.
template <class Active>
void examine_recipe_lines(std::string_view code, const syntax::ParsedFile& parsed, std::string_view text,
                          Active active, std::vector<lint::Diagnostic>& findings) {
    // One examiner per file, so that file's line texts are cut at most once.
    PrefixExaminer examiner(code, parsed, text);
    for (const syntax::RuleDecl& rule : parsed.rules) {
        for (const syntax::RecipeLine& recipe : rule.recipe) {
            // The activity test takes the recipe's own physical line.
            if (!has_flag_mark(recipe) || !active(recipe.line)) continue;
            if (auto found = examiner.examine(recipe)) findings.push_back(std::move(*found));
        }
    }
}

// An unrecognized line, or one that spells an eval call, may produce recipe lines the parse does
// not show.
bool may_hide_recipe_text(const syntax::LogicalLine& line) {
    return line.kind.kind == syntax::LineKind::Unrecognized || line.text.find("$(eval") != std::string::npos ||
           line.text.find("${eval") != std::string::npos;
}

// What a file alone cannot tell: recipes from other files, one-shell recipes, eval'd text,
// computed targets, or a parse that went wrong.
bool file_recipes_are_uncertain(const syntax::ParsedFile& parsed, std::string_view text) {
    // An included file could add recipe lines or set .ONESHELL. The plain text search for
    // .ONESHELL also matches mentions in comments or values, which only makes the rule silent more
    // often.
    if (!parsed.includes.empty()) return true;
    if (text.find(".ONESHELL") != std::string_view::npos) return true;
    for (const syntax::RuleDecl& rule : parsed.rules) {
        // A target holding a reference is computed, so its rule's recipe cannot be tied to a known
        // target.
        if (std::ranges::any_of(rule.targets, [](const std::string& t) { return t.find('$') != std::string::npos; })) {
            return true;
        }
    }
    if (std::ranges::any_of(parsed.lines, may_hide_recipe_text)) return true;
    return parsed.oneshell || !parsed.issues.empty();
}

// Per physical line: whether a logical line starting there lies in statically active branches.
std::vector<bool> statically_active_starts(const syntax::ParsedFile& parsed) {
    // The table is sized by the largest start line, so indexing by any start line stays in bounds;
    // positions that start no logical line stay false.
    std::size_t last = 0;
    for (const syntax::LogicalLine& line : parsed.lines) last = std::max<std::size_t>(last, line.start_line());
    std::vector<bool> active(last + 1, false);
    for (const syntax::LogicalLine& line : parsed.lines) {
        active[line.start_line()] = line.branch == syntax::StaticBranch::Active;
    }
    return active;
}

}  // namespace

// Counts characters, not bytes. Each step advances by the UTF-8 sequence length of the lead byte,
// clamped to the bytes left, so a truncated sequence at the line's end cannot step past it.
std::string scan_command_prefix_run(std::string_view line, std::size_t count) {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < count && offset < line.size(); ++i) {
        offset += std::min(utf8::sequence_length(static_cast<unsigned char>(line[offset])), line.size() - offset);
    }
    return std::string(line.substr(0, offset));
}

std::vector<lint::Diagnostic> RepeatedRecipePrefixRule::check(const syntax::ParsedFile& parsed,
                                                              std::string_view text) const {
    std::vector<lint::Diagnostic> findings;
    if (file_recipes_are_uncertain(parsed, text)) return findings;
    const std::vector<bool> active = statically_active_starts(parsed);
    // A line number beyond the table counts as not active.
    examine_recipe_lines(code(), parsed, text, [&](std::size_t line) { return line < active.size() && active[line]; },
                         findings);
    return findings;
}

std::vector<lint::Diagnostic> RepeatedRecipePrefixRule::check_project(const project::Project& project) const {
    std::vector<lint::Diagnostic> findings;
    // Without a certain target graph, the project may hold recipe lines the evaluation did not
    // see.
    if (!project_graph_is_certain(project)) return findings;
    // A .ONESHELL target anywhere in the project, or any file's oneshell flag, may join recipe
    // lines into one shell script, so the whole project is skipped.
    if (project::project_index(project).targets.contains(".ONESHELL")) return findings;
    if (std::ranges::any_of(project.files, [](const project::ProjectFile& file) { return file.parsed.oneshell; })) {
        return findings;
    }
    for (const project::ProjectFile& file : project.files) {
        // A file with parse issues is skipped on its own; the other files still report.
        if (!file.parsed.issues.empty()) continue;
        const auto active = [&](std::size_t line) {
            // Only lines the evaluation recorded as True count; lines it did not record, or
            // recorded with any other value, are skipped.
            const project::TriState* activity = project.scope.line_activity.find(project::FileLine{file.index, line});
            return activity != nullptr && *activity == project::TriState::True;
        };
        std::vector<lint::Diagnostic> found;
        examine_recipe_lines(code(), file.parsed, file.source, active, found);
        // The file's findings gain its path and are appended to the project's findings.
        with_file_path(file, std::move(found), findings);
    }
    return findings;
}

}  // namespace oxle::rules
