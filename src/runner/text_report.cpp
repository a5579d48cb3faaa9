/*
 * Builds the human-readable report of a run as strings: per-result finding lines, a closing
 * summary split by stream, and the `oxle check --fix` command it suggests. count_results tallies
 * every result once into SummaryCounts, and summary_text picks which lines to emit from those
 * counts and the run mode. Colour is ANSI escapes around single units, switched per stream by the
 * terminal-colour facility. print_text_result builds one result's lines and then writes them in a
 * single call.
 */
#include "runner/text_report.h"

#include <unordered_set>

#include <unistd.h>

#include <fmt/format.h>

#include "base/posix_quote.h"
#include "base/stdout_writer.h"
#include "base/terminal_color.h"

namespace oxle::runner {

namespace {

enum class Color { Red, Green, Yellow, Cyan };

// ANSI foreground colour codes; the empty fallback after the switch only serves a value outside
// the four enumerators.
std::string_view escape_of(Color color) {
    switch (color) {
        case Color::Red:
            return "\x1b[31m";
        case Color::Green:
            return "\x1b[32m";
        case Color::Yellow:
            return "\x1b[33m";
        case Color::Cyan:
            return "\x1b[36m";
    }
    return "";
}

// One coloured unit; the text stays as it is when colours are off.
void append_painted(std::string& out, std::string_view text, Color color, bool colors) {
    if (!colors) {
        out.append(text);
        return;
    }
    out.append(escape_of(color));
    out.append(text);
    // Each unit is reset right after its text, so a colour never runs into the plain text that
    // follows it.
    out.append("\x1b[0m");
}

std::string painted(std::string_view text, Color color, bool colors) {
    std::string out;
    append_painted(out, text, color, colors);
    return out;
}

// Errors are red, warnings yellow, info cyan; any other value falls back to yellow.
Color severity_color(lint::Severity severity) {
    switch (severity) {
        case lint::Severity::Error:
            return Color::Red;
        case lint::Severity::Warning:
            return Color::Yellow;
        case lint::Severity::Info:
            return Color::Cyan;
    }
    return Color::Yellow;
}

// Only a count of exactly one takes the singular, so zero reads "0 issues".
std::string_view count_word(std::uint64_t count, std::string_view singular, std::string_view plural) {
    return count == 1 ? singular : plural;
}
std::string_view issues(std::uint64_t count) { return count_word(count, "issue", "issues"); }
std::string_view files(std::uint64_t count) { return count_word(count, "file", "files"); }
std::string_view fixes(std::uint64_t count) { return count_word(count, "fix", "fixes"); }

constexpr std::string_view kCheckMark = "\u2713";

// Only these two modes write fixed text back, so only they list "[fixed]" lines and the "Fixed N
// issues" summary line.
bool writes_fixes(RunMode mode) { return mode == RunMode::CheckFix || mode == RunMode::Fmt; }

// These modes print diffs or a format check of their own; the summary adds at most the held-back
// hint on standard error.
bool is_text_only(RunMode mode) {
    return mode == RunMode::CheckDiff || mode == RunMode::FmtDiff || mode == RunMode::FmtCheck;
}

// "path:line:column: [CODE] message"; the caller adds the marker and the line end.
void append_finding_head(std::string& out, std::string_view path, const lint::Diagnostic& diagnostic,
                         Color code_color, bool colors) {
    append_painted(out, path, Color::Cyan, colors);
    out.append(fmt::format(":{}:{}: ", diagnostic.line, diagnostic.column));
    append_painted(out, fmt::format("[{}]", diagnostic.code), code_color, colors);
    out.push_back(' ');
    out.append(diagnostic.message);
}

// Laid out as the finding of a file that could not be read, at line 1, column 1, with the
// system error last; it carries no rule code, since no rule reported it and no configuration
// may switch it off.
void append_failure(std::string& out, std::string_view path, const FileFailure& failure, bool colors) {
    append_painted(out, path, Color::Cyan, colors);
    out.append(":1:1: ");
    out.append(failure.message);
    out.push_back('\n');
}

// fixes_total sums fixes_applied across results; held_back counts findings of a result's own file
// that carry a fix but are not marked fixable; unsafe_wanted makes the suggested command add
// --unsafe-fixes.
struct SummaryCounts {
    std::uint64_t fixes_total = 0;
    std::uint64_t changed_files = 0;
    std::uint64_t held_back = 0;
    std::uint64_t total = 0;
    std::uint64_t checked = 0;
    std::uint64_t files_with_issues = 0;
    std::uint64_t fixable = 0;
    bool unsafe_wanted = false;
};

// A `check --fix` of the same paths only fixes a result's own file, so findings
// that lie in other project files are neither offered nor held back there.
void count_fix_offer(SummaryCounts& counts, const lint::Diagnostic& diagnostic) {
    // A fixable finding with an Unsafe fix adds one to fixable and sets unsafe_wanted; a
    // non-fixable one that still has a fix adds one to held_back; one without a fix adds nothing.
    if (diagnostic.fixable) {
        ++counts.fixable;
        if (diagnostic.fix && diagnostic.fix->applicability == lint::Applicability::Unsafe) {
            counts.unsafe_wanted = true;
        }
    } else if (diagnostic.fix) {
        ++counts.held_back;
    }
}

// Directory results are not counted as checked. files_with_issues counts distinct finding paths,
// so findings of two results that both lie in one other file count that file once.
SummaryCounts count_results(std::span<const FileResult> results) {
    SummaryCounts counts;
    FindingPaths paths;
    std::unordered_set<std::string_view> paths_with_issues;
    for (const FileResult& result : results) {
        counts.fixes_total += result.fixes_applied;
        if (result.changed) ++counts.changed_files;
        if (result.read_status != ReadStatus::Directory) ++counts.checked;
        counts.total += result.diagnostics.size();
        for (const lint::Diagnostic& diagnostic : result.diagnostics) {
            const std::string& path = paths.text(result, diagnostic);
            paths_with_issues.insert(path);
            // Findings placed in another file are still counted in total and files_with_issues,
            // just not in the fix offer.
            if (path == result.path) count_fix_offer(counts, diagnostic);
        }
    }
    counts.files_with_issues = paths_with_issues.size();
    return counts;
}

std::string run_line(const SummaryCounts& counts, const ForwardedOptions& forwarded, bool colors) {
    return fmt::format("Run `{}` to fix {} {}\n",
                       painted(fix_command_line(forwarded, counts.unsafe_wanted), Color::Green, colors),
                       counts.fixable, issues(counts.fixable));
}

}  // namespace

ReportColors ReportColors::of_standard_streams() {
    return ReportColors{terminal_color::enabled_for(STDOUT_FILENO), terminal_color::enabled_for(STDERR_FILENO)};
}

// The failure line comes first, then fixed findings, then the remaining ones; each path comes from
// FindingPaths, which may name a file other than result.path.
void append_text_result(std::string& out, const FileResult& result, RunMode mode, bool colors) {
    FindingPaths paths;
    if (result.failure) append_failure(out, result.path, *result.failure, colors);
    // The fixed findings are only listed when the text actually changed, since an unchanged result
    // wrote nothing back.
    if (writes_fixes(mode) && result.changed) {
        for (const lint::Diagnostic& diagnostic : result.fixed) {
            append_finding_head(out, paths.text(result, diagnostic), diagnostic, Color::Yellow, colors);
            out.push_back(' ');
            append_painted(out, "[fixed]", Color::Green, colors);
            out.push_back('\n');
        }
    }
    for (const lint::Diagnostic& diagnostic : result.diagnostics) {
        append_finding_head(out, paths.text(result, diagnostic), diagnostic, severity_color(diagnostic.severity),
                            colors);
        // "[*]" marks a finding that `check --fix` would fix.
        if (diagnostic.fixable) {
            out.push_back(' ');
            append_painted(out, "[*]", Color::Yellow, colors);
        }
        out.push_back('\n');
    }
}

SummaryText summary_text(std::span<const FileResult> results, RunMode mode, const ForwardedOptions* forwarded,
                         ReportColors colors) {
    SummaryText text;
    const SummaryCounts counts = count_results(results);
    std::string& out = text.out;

    // The "Fixed" line is omitted when nothing was fixed, even in a writing mode.
    if (writes_fixes(mode) && counts.fixes_total != 0) {
        out.append(fmt::format("Fixed {} {} in {} {}\n", counts.fixes_total, issues(counts.fixes_total),
                               counts.changed_files, files(counts.changed_files)));
    }
    if (is_text_only(mode)) {
        if (forwarded != nullptr && counts.held_back != 0) {
            text.err = unsafe_fix_hint(counts.held_back, *forwarded, colors.err) + "\n";
        }
        // Text-only modes never print the found or clean summary lines.
        return text;
    }
    // With no findings at all, Fmt reports "N files formatted" and other modes "No issues found in
    // N files", both after a check mark.
    if (counts.total == 0) {
        const std::string mark = painted(kCheckMark, Color::Green, colors.out);
        if (mode == RunMode::Fmt) {
            out.append(fmt::format("{} {} {} formatted\n", mark, counts.checked, files(counts.checked)));
        } else {
            out.append(fmt::format("{} No issues found in {} {}\n", mark, counts.checked, files(counts.checked)));
        }
        return text;
    }
    // The leading empty line sets the summary apart from the finding lines above it.
    out.append(fmt::format("\nFound {} {} in {} {} ({} {} checked)\n", counts.total, issues(counts.total),
                           counts.files_with_issues, files(counts.files_with_issues), counts.checked,
                           files(counts.checked)));
    // Without forwarded options, as for standard input, neither the run line nor the hint is
    // added.
    if (forwarded == nullptr) return text;
    if (counts.fixable != 0) out.append(run_line(counts, *forwarded, colors.out));
    if (counts.held_back != 0) {
        out.append(unsafe_fix_hint(counts.held_back, *forwarded, colors.out));
        out.push_back('\n');
    }
    return text;
}

Result<void> print_text_result(const FileResult& result, RunMode mode) {
    std::string out;
    append_text_result(out, result, mode, terminal_color::enabled_for(STDOUT_FILENO));
    return write_stdout(out);
}

// The command in the hint always includes --unsafe-fixes, since the held-back fixes need it.
std::string unsafe_fix_hint(std::uint64_t held_back, const ForwardedOptions& forwarded, bool colors) {
    return fmt::format("{} {} can change what Make does; apply with `{}`", held_back, fixes(held_back),
                       painted(fix_command_line(forwarded, true), Color::Green, colors));
}

// An unsafe request wins over no_unsafe_fixes, so at most one of the two flags appears; the
// forwarded words are appended as they are, so they must already be quoted.
std::string fix_command_line(const ForwardedOptions& forwarded, bool unsafe) {
    std::string command = "oxle check --fix";
    if (unsafe) {
        command.append(" --unsafe-fixes");
    } else if (forwarded.no_unsafe_fixes) {
        command.append(" --no-unsafe-fixes");
    }
    for (const std::string& word : forwarded.words) {
        command.push_back(' ');
        command.append(word);
    }
    return command;
}

// A word of letters, digits and the listed punctuation stays bare, such as "src/a.mk"; anything
// else, such as "my file" or the empty word, is single-quoted.
std::string shell_quote(std::string_view word) {
    auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-./,:=@%+").find(c) != std::string_view::npos;
    };
    // Starting from !word.empty() makes an empty word fail the plain test, so it becomes a quoted
    // empty string instead of vanishing from the command.
    bool all_plain = !word.empty();
    for (char c : word) all_plain = all_plain && plain(c);
    if (all_plain) return std::string(word);
    return posix_single_quoted(word);
}

}  // namespace oxle::runner
