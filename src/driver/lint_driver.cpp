/*
 * Lints one Makefile and puts its findings in order. lint_parsed decides whether a project is
 * needed and builds one. run_rules then runs the file's own pass, where each rule's findings are
 * filtered by per-file-ignores, re-graded and given the fix policy. It fills in missing end
 * positions and applies the file's inline directives. With a project, project_pass adds the
 * project-scope findings and the other project files' per-file findings, each put through its own
 * file's ignores, ranges and directives. The merged list is sorted with the linted file first, and
 * record_analysis_failure turns a failed lint into one finding for the language server.
 */
#include "driver/lint_driver.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "base/utf8.h"
#include "base/white_space.h"
#include "config/path_filters.h"
#include "lint/lint_rule.h"
#include "lint/rule_codes.h"
#include "project/project.h"
#include "syntax/parsed_file.h"

namespace oxle::driver {

Error LintError::to_error() const {
    // A bad inline directive converts itself; in every other case the variant holds an Error, so
    // std::get cannot throw here.
    if (const auto* invalid = invalid_inline_config()) return invalid->to_error();
    return std::get<Error>(reason);
}

namespace {

// Per-file-ignores of one file, answered once per rule code: the patterns are matched against
// the path made relative to the configuration root, which can cost a canonicalisation.
class IgnoreFilter {
public:
    IgnoreFilter(const config::Settings& settings, std::string_view path) : settings_(settings), path_(path) {}

    // Only codes that rule_code_index knows get a cached answer; an unknown code is matched
    // against the patterns again on every call.
    bool ignores(std::string_view code) {
        auto index = lint::rule_code_index(code);
        if (!index) return config::is_ignored_for_path(settings_, path_, code);
        auto& answer = answers_[*index];
        if (!answer) answer = config::is_ignored_for_path(settings_, path_, code);
        return *answer;
    }

private:
    const config::Settings& settings_;
    // A view and a reference: the filter must not outlive the path or the settings it was built
    // from.
    std::string_view path_;
    // One slot per known rule code, empty until that code is first asked about.
    std::array<std::optional<bool>, lint::kRuleCount> answers_{};
};

void apply_severity_override(const config::Settings& settings, lint::Diagnostic& diagnostic) {
    // Without an entry, or with an entry that sets no severity, the severity the rule chose
    // stands.
    const config::RuleSettings* entry = config::rule_settings_get(settings.rule_settings, diagnostic.code);
    if (entry && entry->severity) diagnostic.severity = *entry->severity;
}

bool wants_project(const FileContext& context, const syntax::ParsedFile& parsed) {
    // Formatting and non-root files never get a project. Otherwise any project-scoped rule among
    // all configured rules is enough, as is a single include, even when no such rule is active.
    if (!context.root || context.formatting) return false;
    const auto& rules = context.settings.rules;
    return std::ranges::any_of(rules, [](const auto& rule) { return rule->project_scope(); }) ||
           !parsed.includes.empty();
}

// Formatting promises to keep what Make reads, so it withholds unsafe fixes whatever the
// configuration allows; the fix stays attached for reports.
void withhold_unsafe_fix_when_formatting(const FileContext& context, lint::Diagnostic& diagnostic) {
    if (context.formatting && diagnostic.fix && diagnostic.fix->applicability == lint::Applicability::Unsafe) {
        diagnostic.fixable = false;
    }
}

bool runs_in_own_pass(const FileContext& context, const lint::LintRule& rule) {
    // In formatting mode only formatter rules run. A listed file leaves its project-scope rules to
    // the project run that covers it.
    if (context.formatting && !rule.formats()) return false;
    if (context.listed && rule.project_scope()) return false;
    return true;
}

std::vector<lint::Diagnostic> own_pass(const syntax::ParsedFile& parsed, std::string_view text,
                                       const FileContext& context) {
    const config::Settings& settings = context.settings;
    IgnoreFilter ignore(settings, context.path);
    std::vector<lint::Diagnostic> kept;
    for (const auto& rule : settings.rules) {
        if (!runs_in_own_pass(context, *rule)) continue;
        // Ignored findings are dropped before any other work is done on them. The re-grading and
        // fix steps below can only lower `fixable`; none of them sets it again.
        for (lint::Diagnostic& diagnostic : rule->check(parsed, text)) {
            if (ignore.ignores(diagnostic.code)) continue;
            apply_severity_override(settings, diagnostic);
            apply_fix_policy(settings, diagnostic);
            withhold_unsafe_fix_when_formatting(context, diagnostic);
            kept.push_back(std::move(diagnostic));
        }
    }
    return kept;
}

std::vector<lint::Diagnostic> project_check_findings(const project::Project& project,
                                                     const config::Settings& settings) {
    // A finding that names no file belongs to the project's entry file, so group_by_file can place
    // it with that file's findings.
    const std::string& entry_path = project.files[project.entry].path;
    std::vector<lint::Diagnostic> found;
    for (const auto& rule : settings.rules) {
        // Every rule's check_project runs here, project-scoped or not. Per-file-ignores are not
        // applied yet: project_pass filters each file's group. Formatting never reaches this
        // point, because wants_project refuses a project then.
        for (lint::Diagnostic& diagnostic : rule->check_project(project)) {
            if (!diagnostic.path) diagnostic.path = entry_path;
            apply_severity_override(settings, diagnostic);
            apply_fix_policy(settings, diagnostic);
            found.push_back(std::move(diagnostic));
        }
    }
    return found;
}

bool is_other_linted_file(const project::Project& project, const project::ProjectFile& file,
                          const FileContext& context) {
    // Skips the entry file, whose own pass has already run, any file that a job of its own lints,
    // and any file the settings exclude.
    return file.index != project.entry && !context.own_jobs.contains(file.path) &&
           !config::is_path_excluded(context.settings, file.path);
}

// The per-file checks over the project files that no job of their own lints. Their findings
// never carry a fix: only the file being linted is ever rewritten.
void append_other_file_findings(const project::Project& project, const FileContext& context,
                                std::vector<lint::Diagnostic>& found) {
    const config::Settings& settings = context.settings;
    for (const project::ProjectFile& file : project.files) {
        if (!is_other_linted_file(project, file, context)) continue;
        IgnoreFilter ignore(settings, file.path);
        for (const auto& rule : settings.rules) {
            // Project-scope rules are skipped here, since check_project already ran them over the
            // whole project.
            if (rule->project_scope()) continue;
            for (lint::Diagnostic& diagnostic : rule->check(file.parsed, file.source)) {
                if (ignore.ignores(diagnostic.code)) continue;
                // Every finding is tagged with its file's path, so that it is grouped, filtered
                // and sorted as another file's finding. The severity override applies, but the fix
                // policy does not, because the fix is dropped right after.
                diagnostic.path = file.path;
                apply_severity_override(settings, diagnostic);
                diagnostic.fixable = false;
                diagnostic.fix.reset();
                found.push_back(std::move(diagnostic));
            }
        }
    }
}

// One group per distinct project file path, keyed by path; a finding naming no project file is
// dropped.
using Groups = std::map<std::string_view, std::vector<lint::Diagnostic>, PathLess>;

Groups group_by_file(const project::Project& project, std::vector<lint::Diagnostic> found) {
    Groups groups;
    // A group is made for every project file first, so project_pass's lookup for each file always
    // finds one. The keys are views into the project's paths, and PathLess lets differently
    // spelled paths such as "a//b" and "a/b" meet in one group.
    for (const project::ProjectFile& file : project.files) groups.try_emplace(file.path);
    for (lint::Diagnostic& diagnostic : found) {
        if (!diagnostic.path) continue;
        auto group = groups.find(std::string_view(*diagnostic.path));
        // A finding whose path names no project file finds no group and is dropped here.
        if (group != groups.end()) group->second.push_back(std::move(diagnostic));
    }
    return groups;
}

std::expected<void, LintError> project_pass(const project::Project& project, const FileContext& context,
                                            std::vector<lint::Diagnostic>& result) {
    // The entry file's own-pass findings are already in `result` and are not revisited. Only the
    // findings added here go through each file's ignores and directives.
    std::vector<lint::Diagnostic> found = project_check_findings(project, context.settings);
    append_other_file_findings(project, context, found);
    Groups groups = group_by_file(project, std::move(found));
    for (const project::ProjectFile& file : project.files) {
        auto group = groups.find(std::string_view(file.path));
        // A path taken twice yields an empty group; its directives are still checked.
        std::vector<lint::Diagnostic> findings = std::exchange(group->second, {});
        IgnoreFilter ignore(context.settings, file.path);
        // Findings from the other files were filtered once already. For them this repeat costs
        // only a cached lookup, but the project-scope findings are filtered for the first time
        // here.
        std::erase_if(findings, [&](const lint::Diagnostic& d) { return ignore.ignores(d.code); });
        fill_missing_ranges(findings, file.parsed);
        auto kept = config::apply_inline_directives(file.source, std::move(findings));
        // A bad directive in any project file fails the whole lint and names that file, not the
        // linted one.
        if (!kept) return std::unexpected(LintError{config::InvalidInlineConfig{file.path, std::move(kept.error())}});
        // Findings are appended in project-file order; run_rules sorts them afterwards.
        std::ranges::move(*kept, std::back_inserter(result));
    }
    return {};
}

bool lists_code(const std::vector<std::string>& codes, std::string_view code) {
    // Codes must match byte for byte, with no case folding.
    return std::ranges::find(codes, code) != codes.end();
}

// Walks the lines of a text forward: split at line feeds, one CR before a line feed dropped, no
// empty last line after a final line feed.
class LineWalker {
public:
    explicit LineWalker(std::string_view text) : text_(text) {}

    // Line `number` (1-based, never below the one asked before), or none past the last line.
    std::optional<std::string_view> line(std::uint64_t number) {
        // offset_ and number_ only move forward. A number lower than the current one skips this
        // loop and returns the line already reached.
        while (number_ < number) {
            const std::size_t feed = text_.find('\n', offset_);
            if (feed == std::string_view::npos) return std::nullopt;
            offset_ = feed + 1;
            ++number_;
        }
        if (offset_ >= text_.size()) return std::nullopt;
        const std::size_t feed = text_.find('\n', offset_);
        // A last line without a line feed is returned whole, including a carriage return at its
        // end.
        if (feed == std::string_view::npos) return text_.substr(offset_);
        const std::size_t content_end = feed > offset_ && text_[feed - 1] == '\r' ? feed - 1 : feed;
        return text_.substr(offset_, content_end - offset_);
    }

private:
    std::string_view text_;
    std::size_t offset_ = 0;
    std::uint64_t number_ = 1;
};

// One past the last character that is not trailing white space, and one past the line's end.
struct LineEnds {
    // The defaults describe an empty line, where both ends lie at column 1.
    std::uint64_t trimmed = 1;
    std::uint64_t full = 1;
};

// `characters`: the line's length in characters, when known already.
LineEnds line_ends(std::string_view line, std::uint64_t characters) {
    // The trailing white space is counted in characters and taken off the full length. For "ab  "
    // with 4 characters, trailing is 2 characters, so trimmed is 3 and full is 5.
    const std::string_view trailing = line.substr(trim_end(line).size());
    return {characters + 1 - utf8::char_count(trailing), characters + 1};
}

// The rest of its line for a finding that starts before the line's end.
void extend_to_line_end(lint::Diagnostic& diagnostic, const LineEnds& ends) {
    std::uint64_t end_column = 0;
    // With trimmed 3 and full 5, column 1 ends at 3 and column 4, inside the trailing blanks, ends
    // at 5. Column 5 or later gets no range, and its end_line stays empty.
    if (diagnostic.column < ends.trimmed) {
        end_column = ends.trimmed;
    } else if (diagnostic.column < ends.full) {
        end_column = ends.full;
    } else {
        return;
    }
    diagnostic.end_line = diagnostic.line;
    diagnostic.end_column = end_column;
}

bool lacks_range(const lint::Diagnostic& diagnostic) { return !diagnostic.end_line && diagnostic.line != 0; }

}  // namespace

LintResult lint_source(std::string_view text, const FileContext& context) {
    // The parse is shared so that a project built for this file can keep it without parsing again.
    return lint_parsed(std::make_shared<const syntax::ParsedFile>(syntax::parse_makefile(text)), context);
}

LintResult lint_parsed(std::shared_ptr<const syntax::ParsedFile> parsed, const FileContext& context) {
    // Without a project the rules run over the parse's own text.
    if (!wants_project(context, *parsed)) return run_rules(*parsed, parsed->text, context, nullptr);
    const config::Settings& settings = context.settings;
    project::ProjectOptions options = project::resolve_project_options(
        settings.path, settings.global.include_paths, settings.global.predefined_variables, context.path);
    options.parse_cache = context.parse_cache;
    // `parsed` is moved into the build, so the rules below run over the project's entry file
    // rather than the pointer passed in.
    auto built = project::build_project(context.path, std::move(parsed), options);
    if (!built) return std::unexpected(LintError{std::move(built.error())});
    const project::ProjectFile& entry = built->files[built->entry];
    return run_rules(entry.parsed, entry.source, context, &*built);
}

LintResult run_rules(const syntax::ParsedFile& parsed, std::string_view text, const FileContext& context,
                     const project::Project* project) {
    std::vector<lint::Diagnostic> result = own_pass(parsed, text, context);
    // The file's own findings get their ranges and its inline directives before the project's
    // findings are appended. That way project_pass applies each file's directives only to the
    // findings it adds.
    fill_missing_ranges(result, parsed);
    auto kept = config::apply_inline_directives(text, std::move(result));
    if (!kept) {
        return std::unexpected(LintError{config::InvalidInlineConfig{std::string(context.path), std::move(kept.error())}});
    }
    result = std::move(*kept);
    if (project) {
        if (auto passed = project_pass(*project, context, result); !passed) return std::unexpected(passed.error());
    }
    // With a project, the entry's path is the sort base, so findings tagged with that path in
    // project_check_findings sort as the linted file's own.
    std::string_view base = project ? std::string_view(project->files[project->entry].path) : context.path;
    sort_diagnostics(base, result);
    return result;
}

void fill_missing_ranges(std::vector<lint::Diagnostic>& diagnostics, std::string_view text) {
    // Pointers into `diagnostics`: nothing is added to the vector while they are held.
    std::vector<lint::Diagnostic*> open;
    for (lint::Diagnostic& diagnostic : diagnostics) {
        if (lacks_range(diagnostic)) open.push_back(&diagnostic);
    }
    if (open.empty()) return;
    // In line order, so that one walk over the text measures each line asked for once.
    std::ranges::sort(open, {}, [](const lint::Diagnostic* d) { return d->line; });
    LineWalker lines(text);
    std::uint64_t measured = 0;
    LineEnds ends;
    for (lint::Diagnostic* diagnostic : open) {
        if (diagnostic->line != measured) {
            const std::optional<std::string_view> line = lines.line(diagnostic->line);
            if (!line) return;  // this finding and the later ones lie past the last line
            // Each line's characters are counted afresh here, whereas the parse overload takes the
            // count from the parsed line.
            ends = line_ends(*line, utf8::char_count(*line));
            measured = diagnostic->line;
        }
        extend_to_line_end(*diagnostic, ends);
    }
}

void fill_missing_ranges(std::vector<lint::Diagnostic>& diagnostics, const syntax::ParsedFile& parsed) {
    const std::string_view text = parsed.text;
    for (lint::Diagnostic& diagnostic : diagnostics) {
        // The line-0 test in lacks_range keeps `line - 1` from wrapping. Lines beyond the parse's
        // physical lines are left without a range.
        if (!lacks_range(diagnostic) || diagnostic.line > parsed.physical_lines.size()) continue;
        const syntax::PhysicalLine& physical = parsed.physical_lines[diagnostic.line - 1];
        const std::string_view line =
            text.substr(physical.start_offset, physical.content_end_offset - physical.start_offset);
        // content_end_column is 1-based and one past the last character, so subtracting 1 gives
        // the line's character count.
        extend_to_line_end(diagnostic, line_ends(line, physical.content_end_column - 1));
    }
}

void apply_fix_policy(const config::Settings& settings, lint::Diagnostic& diagnostic) {
    const config::GlobalConfig& global = settings.global;
    // A non-empty fixable list acts as an allow list, while the unfixable list denies in every
    // case. For example, with fixable ["MK101"], a finding MK102 loses its fix.
    const bool excluded = !global.fixable.empty() && !lists_code(global.fixable, diagnostic.code);
    if (excluded || lists_code(global.unfixable, diagnostic.code)) {
        diagnostic.fixable = false;
        diagnostic.fix.reset();
        return;
    }
    // An unsafe fix stays attached so that reports can still list it.
    if (!global.unsafe_fixes && diagnostic.fix && diagnostic.fix->applicability == lint::Applicability::Unsafe) {
        // When unsafe fixes are allowed, `fixable` is left as the rule set it.
        diagnostic.fixable = false;
    }
}

bool diagnostic_order(std::string_view base_path, const lint::Diagnostic& a, const lint::Diagnostic& b) {
    auto in_linted_file = [base_path](const lint::Diagnostic& d) {
        // Paths are compared by component, so different spellings of the linted file's path still
        // count as the linted file.
        return !d.path || compare_paths(*d.path, base_path) == 0;
    };
    const bool a_own = in_linted_file(a);
    const bool b_own = in_linted_file(b);
    if (a_own != b_own) return a_own;
    // Only when both findings lie in other files are their paths compared; two own findings go
    // straight to the line.
    if (!a_own) {
        if (auto order = compare_paths(*a.path, *b.path); order != 0) return order < 0;
    }
    if (a.line != b.line) return a.line < b.line;
    if (a.column != b.column) return a.column < b.column;
    return a.code < b.code;
}

void sort_diagnostics(std::string_view base_path, std::vector<lint::Diagnostic>& diagnostics) {
    // Each distinct path is compared with the base and ranked among the others once, so that
    // the sort itself compares numbers and moves indexes rather than findings.
    std::unordered_map<std::string_view, std::uint32_t> path_ranks;  // 0: the linted file
    std::vector<std::string_view> other_paths;
    for (const lint::Diagnostic& diagnostic : diagnostics) {
        if (!diagnostic.path || path_ranks.contains(*diagnostic.path)) continue;
        const bool own = compare_paths(*diagnostic.path, base_path) == 0;
        // path_ranks is keyed by the exact bytes, so each spelling gets its own entry, but
        // spellings that compare equal end up with the same rank below.
        path_ranks.emplace(*diagnostic.path, own ? 0 : 1);
        if (!own) other_paths.push_back(*diagnostic.path);
    }
    std::ranges::sort(other_paths, [](std::string_view a, std::string_view b) { return compare_paths(a, b) < 0; });
    std::uint32_t rank = 1;
    for (std::size_t i = 0; i < other_paths.size(); ++i) {
        // The rank rises only between neighbours that compare unequal. For example, "x/a", "x//a"
        // and "y" get ranks 1, 1 and 2, and rank 0 is left for the linted file.
        if (i > 0 && compare_paths(other_paths[i - 1], other_paths[i]) != 0) ++rank;
        path_ranks[other_paths[i]] = rank;
    }
    std::vector<std::uint32_t> ranks;
    ranks.reserve(diagnostics.size());
    for (const lint::Diagnostic& diagnostic : diagnostics) {
        // The lookup always succeeds, because the first loop entered every path.
        ranks.push_back(diagnostic.path ? path_ranks.find(*diagnostic.path)->second : 0);
    }
    std::vector<std::size_t> order(diagnostics.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Ties in rank, line, column and code keep their input order, matching what a stable sort by
    // diagnostic_order gives.
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        const lint::Diagnostic& left = diagnostics[a];
        const lint::Diagnostic& right = diagnostics[b];
        return std::tie(ranks[a], left.line, left.column, left.code) <
               std::tie(ranks[b], right.line, right.column, right.code);
    });
    std::vector<lint::Diagnostic> sorted;
    sorted.reserve(diagnostics.size());
    for (std::size_t index : order) sorted.push_back(std::move(diagnostics[index]));
    diagnostics = std::move(sorted);
}

void record_analysis_failure(AnalysisResults& results, std::string_view path, const project::Project* project,
                             const LintError& error) {
    std::string_view target = path;
    std::uint64_t line = 1;
    std::string message;
    if (const auto* invalid = error.invalid_inline_config()) {
        target = invalid->path;
        line = invalid->directive.line;
        message = invalid->directive.message;
    } else {
        message = "Oxle could not analyze this file: " + error.to_error().to_string();
    }

    // PathLess lets a differently spelled path find an existing entry. An existing entry keeps its
    // text and findings, and the new finding is appended to them without sorting.
    auto entry = results.find(target);
    if (entry == results.end()) {
        std::string text;
        // A new entry takes its text from the matching project file if there is one; otherwise its
        // text stays empty.
        if (project) {
            auto file = std::ranges::find_if(project->files, [target](const project::ProjectFile& f) {
                return compare_paths(f.path, target) == 0;
            });
            if (file != project->files.end()) text = file->source;
        }
        entry = results.emplace(std::string(target), AnalysisEntry{std::move(text), {}}).first;
    }

    std::vector<lint::Diagnostic> finding(1);
    finding[0].code = "configuration";
    finding[0].message = std::move(message);
    finding[0].severity = lint::Severity::Error;
    finding[0].line = line;
    finding[0].column = 1;
    fill_missing_ranges(finding, entry->second.text);
    entry->second.diagnostics.push_back(std::move(finding[0]));
}

}  // namespace oxle::driver
