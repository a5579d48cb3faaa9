#include "runner/pipeline.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/fault_barrier.h"
#include "base/file_bytes.h"
#include "base/overloaded.h"
#include "base/paths.h"
#include "base/system_error.h"
#include "base/utf8.h"
#include "config/inline_directives.h"
#include "config/path_filters.h"
#include "driver/fix_loop.h"
#include "lint/lint_rule.h"
#include "runner/atomic_write.h"
#include "runner/report_findings.h"
#include "runner/unified_diff.h"

namespace oxle::runner {

namespace {

// The invalid-UTF-8 issue for the first invalid byte at `offset` of `text`; the prefix before it
// is valid, so its characters can be counted.
lint::InvalidUtf8 invalid_utf8_at(std::string_view text, std::size_t offset) {
    std::string_view prefix = text.substr(0, offset);
    const std::size_t last_newline = prefix.rfind('\n');
    const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    return lint::InvalidUtf8{
        static_cast<std::uint64_t>(std::count(prefix.begin(), prefix.end(), '\n')) + 1,
        static_cast<std::uint64_t>(utf8::char_count(prefix.substr(line_start))) + 1,
    };
}

struct ReadIssueFindings {
    std::vector<lint::Diagnostic> kept;
    bool some_ignored = false;  // a finding was dropped by per-file-ignores
};

ReadIssueFindings collect_read_issue_findings(const config::Settings& settings, std::string_view path,
                                              const lint::ReadIssue& issue) {
    ReadIssueFindings findings;
    for (const auto& rule : settings.rules) {
        for (lint::Diagnostic& diagnostic : rule->check_read_issue(issue)) {
            if (config::is_ignored_for_path(settings, path, diagnostic.code)) {
                findings.some_ignored = true;
                continue;
            }
            const config::RuleSettings* entry = config::rule_settings_get(settings.rule_settings, diagnostic.code);
            if (entry && entry->severity) diagnostic.severity = *entry->severity;
            findings.kept.push_back(std::move(diagnostic));
        }
    }
    return findings;
}

// The text and the decoded input a source brings, reading the file for ReadFile; an unreadable
// file ends the job with its read-issue result instead.
struct Input {
    ParsedSource source;
    const project::Project* project = nullptr;  // the root's project of an Analysed source
    bool writable = true;                       // false for text that came from standard input

    std::string_view text() const { return source.parse->text; }
};

using Loaded = std::variant<Input, std::optional<FileResult>>;

Loaded load_input(const driver::FileContext& ctx, std::string_view job_path, FileSource& source, bool silent,
                  WarningSink warnings) {
    return std::visit(
        Overloaded{
            [&](FileSource::ReadFile&) -> Loaded {
                // The run may have parsed the file for a project already; this job is its last reader.
                if (ctx.parse_cache != nullptr) {
                    if (auto cached = ctx.parse_cache->take(project::SourceKey{std::string(job_path), std::nullopt})) {
                        return Input{parsed_source(std::move(*cached))};
                    }
                }
                auto read = read_file_and_identity(job_path);
                if (read) return Input{parse_read_file(*read)};
                const int error_number = read.error();
                const lint::ReadIssue issue = lint::Unreadable{unreadable_kind(ctx.path), os_error_text(error_number)};
                return unreadable_file_result(ctx.path, ctx.settings, issue, os_error_text(error_number), silent,
                                              warnings);
            },
            [&](FileSource::Decoded& decoded) -> Loaded {
                return Input{parse_decoded(std::move(decoded.decoded)), nullptr, false};
            },
            [&](FileSource::Analysed& analysed) -> Loaded {
                return Input{std::move(analysed.source), &analysed.project};
            },
        },
        source.kind);
}

driver::LintResult lint_input(const driver::FileContext& ctx, const Input& input) {
    if (!input.project) return driver::lint_parsed(input.source.parse, ctx);
    const project::ProjectFile& entry = input.project->files[input.project->entry];
    const bool with_project = ctx.root && !ctx.formatting;
    return driver::run_rules(entry.parsed, entry.source, ctx, with_project ? input.project : nullptr);
}

// Text that is not UTF-8 is never fixed: its findings lose their fixes, and the read issue's
// own findings (after the text's inline directives) join them in diagnostic order.
Result<void> add_invalid_utf8_findings(std::vector<lint::Diagnostic>& findings, const driver::FileContext& ctx,
                                       std::string_view job_path, const Input& input,
                                       const std::optional<std::string>& display_base) {
    for (lint::Diagnostic& diagnostic : findings) {
        diagnostic.fix.reset();
        diagnostic.fixable = false;
    }
    auto kept = config::apply_inline_directives(
        input.text(), read_issue_diagnostics(ctx.settings, ctx.path, *input.source.issue));
    if (!kept) {
        driver::LintError error{config::InvalidInlineConfig{std::string(ctx.path), std::move(kept.error())}};
        return std::unexpected(inline_config_error(error, display_base));
    }
    findings.insert(findings.end(), std::make_move_iterator(kept->begin()), std::make_move_iterator(kept->end()));
    const std::string_view entry_path =
        input.project ? std::string_view(input.project->files[input.project->entry].path) : job_path;
    driver::sort_diagnostics(entry_path, findings);
    return {};
}

bool writes_back(RunMode mode) { return mode == RunMode::CheckFix || mode == RunMode::Fmt; }

// The file on disk still holds the text it was read with (or what another program wrote since),
// so the result says so: no fix applied, every finding remaining, and the reason beside them.
void keep_unwritten(FileResult& result, std::string_view text, FileFailure failure) {
    result.diagnostics = result.found;
    result.fixed.clear();
    result.output = std::string(text);
    result.diff.reset();
    result.changed = false;
    result.fixes_applied = 0;
    result.failure = std::move(failure);
}

// Writes the new text back, unless the file changed after it was read: a change made meanwhile
// (an editor's save, an append) would otherwise be lost. One file that cannot be written does
// not end the run; the report names it.
void write_back(FileResult& result, std::string_view job_path, std::string_view text, const Input& input) {
    const std::string bytes = prepend_bom(result.output, input.source.had_bom);
    if (!input.source.identity) {
        if (auto written = write_file_atomically(job_path, bytes); !written) {
            keep_unwritten(result, text, write_failure(written.error()));
        }
        return;
    }
    auto replaced = replace_file_if_unchanged(job_path, bytes, *input.source.identity);
    if (!replaced) {
        keep_unwritten(result, text, write_failure(replaced.error()));
    } else if (*replaced == Replacement::TargetChanged) {
        keep_unwritten(result, text, changed_file_failure());
    }
}

// A file whose analysis met a fault: no findings, only the failure.
FileResult fault_result(std::string_view job_path, const std::optional<std::string>& display_base,
                        std::string_view fault) {
    FileResult result;
    result.path = display_relative_to(display_base, job_path);
    result.failure = analysis_failure(fault);
    return result;
}

}  // namespace

ResultNeeds result_needs(bool silent, OutputFormat format) {
    return ResultNeeds{silent, format == OutputFormat::Json || format == OutputFormat::Sarif};
}

lint::UnreadableKind unreadable_kind(std::string_view path) {
    switch (path_kind(path)) {
        case PathKind::Directory:
            return lint::UnreadableKind::Directory;
        case PathKind::RegularFile:
            return lint::UnreadableKind::File;
        case PathKind::Other:
            break;
    }
    return lint::UnreadableKind::OtherPath;
}

DecodedSource decode_source(std::string_view bytes) {
    SourceText source = decode_source_text(bytes);
    DecodedSource decoded;
    if (source.first_invalid_byte) decoded.issue = invalid_utf8_at(source.text, *source.first_invalid_byte);
    decoded.text = std::move(source.text);
    decoded.had_bom = source.had_bom;
    return decoded;
}

ParsedSource parse_decoded(DecodedSource decoded) {
    return ParsedSource{std::make_shared<const syntax::ParsedFile>(syntax::parse_owned_makefile(std::move(decoded.text))),
                        std::move(decoded.issue), decoded.had_bom};
}

ParsedSource parse_read_file(const FileBytes& read) {
    ParsedSource source = parse_decoded(decode_source(read.bytes));
    source.identity = read.identity;
    return source;
}

ParsedSource parsed_source(project::CachedParse cached) {
    ParsedSource source{std::move(cached.parse), std::nullopt, cached.had_bom, cached.identity};
    if (cached.first_invalid_byte) source.issue = invalid_utf8_at(source.parse->text, *cached.first_invalid_byte);
    return source;
}

std::vector<lint::Diagnostic> read_issue_diagnostics(const config::Settings& settings, std::string_view path,
                                                     const lint::ReadIssue& issue) {
    return collect_read_issue_findings(settings, path, issue).kept;
}

std::optional<FileResult> unreadable_file_result(std::string_view path, const config::Settings& settings,
                                                 const lint::ReadIssue& issue, std::string_view error_text,
                                                 bool silent, WarningSink warnings) {
    ReadIssueFindings findings = collect_read_issue_findings(settings, path, issue);
    if (findings.kept.empty()) {
        // Silence is explained when per-file-ignores dropped the finding; otherwise MK007 is off.
        if (!silent && !findings.some_ignored) {
            warnings.write(fmt::format("warning: {} could not be read and MK007 is disabled: {}\n",
                                       display_path(path), error_text));
        }
        return std::nullopt;
    }
    const auto* unreadable = std::get_if<lint::Unreadable>(&issue);
    const bool directory = unreadable && unreadable->kind == lint::UnreadableKind::Directory;
    FileResult result;
    result.path = display_path(path);
    result.found = findings.kept;
    result.diagnostics = std::move(findings.kept);
    result.read_status = directory ? ReadStatus::Directory : ReadStatus::Unreadable;
    return result;
}

std::string prepend_bom(std::string_view text, bool had_bom) {
    std::string out;
    out.reserve(text.size() + (had_bom ? kByteOrderMark.size() : 0));
    if (had_bom) out.append(kByteOrderMark);
    out.append(text);
    return out;
}

Error inline_config_error(const driver::LintError& error, const std::optional<std::string>& display_base) {
    const config::InvalidInlineConfig* invalid = error.invalid_inline_config();
    if (!invalid) return error.to_error();
    return Error::format("{}:{}: {}", display_relative_to(display_base, invalid->path),
                         invalid->directive.line, invalid->directive.message);
}

namespace {

std::expected<std::optional<FileResult>, Error> process_file_unguarded(const driver::FileContext& ctx, RunMode mode,
                                                                       std::string_view job_path, FileSource source,
                                                                       ResultNeeds needs,
                                                                       const std::optional<std::string>& display_base,
                                                                       WarningSink warnings) {
    Loaded loaded = load_input(ctx, job_path, source, needs.silent, warnings);
    if (auto* unreadable = std::get_if<std::optional<FileResult>>(&loaded)) return std::move(*unreadable);
    Input& input = std::get<Input>(loaded);
    const bool had_bom = input.source.had_bom;

    driver::LintResult linted = lint_input(ctx, input);
    if (!linted) return std::unexpected(inline_config_error(linted.error(), display_base));
    if (input.source.issue) {
        if (auto added = add_invalid_utf8_findings(*linted, ctx, job_path, input, display_base); !added) {
            return std::unexpected(std::move(added.error()));
        }
    }

    // Past linting only the text counts. The fix loop parses texts of its own, so a parse that no
    // project holds is let go before it, its text kept.
    std::string kept_text;
    if (mode != RunMode::Check && input.project == nullptr) {
        kept_text = input.text();
        input.source.parse.reset();
    }
    const std::string_view text = input.source.parse ? input.text() : std::string_view(kept_text);

    FileResult result;
    result.found = std::move(*linted);
    result.diagnostics = result.found;
    if (mode != RunMode::Check || needs.unchanged_text) result.output = text;
    if (mode != RunMode::Check && !input.source.issue) {
        // The fix loop applies only this file's fixes: it tells them apart from findings in other
        // files of the project by the context's path, the path the file was found under.
        auto fixed = driver::fix_until_stable(text, result.found, ctx);
        if (!fixed) return std::unexpected(std::move(fixed.error()));
        result.output = std::move(fixed->text);
        result.diagnostics = std::move(fixed->remaining);
        result.fixed = std::move(fixed->fixed);
    }

    result.changed = mode != RunMode::Check && result.output != text;
    if (result.changed) {
        const std::string label = display_path(ctx.path);
        result.diff = unified_diff(prepend_bom(text, had_bom), prepend_bom(result.output, had_bom), label, label);
        result.fixes_applied = result.fixed.size();
        if (writes_back(mode) && input.writable) write_back(result, job_path, text, input);
    }
    result.path = display_relative_to(display_base, job_path);
    result.finding_paths = shown_finding_paths(result, job_path, display_base);
    result.had_bom = had_bom;
    result.read_status = ReadStatus::Read;
    return result;
}

}  // namespace

std::expected<std::optional<FileResult>, Error> process_file(const driver::FileContext& ctx, RunMode mode,
                                                             std::string_view job_path, FileSource source,
                                                             ResultNeeds needs,
                                                             const std::optional<std::string>& display_base,
                                                             WarningSink warnings) {
    auto processed = contain_fault([&] {
        return process_file_unguarded(ctx, mode, job_path, std::move(source), needs, display_base, warnings);
    });
    if (processed) return std::move(*processed);
    return fault_result(job_path, display_base, processed.error());
}

}  // namespace oxle::runner
