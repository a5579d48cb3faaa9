#pragma once
// One Makefile in, one FileResult out: read, decode, lint, fix, diff and write back.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/file_bytes.h"
#include "config/settings.h"
#include "driver/file_context.h"
#include "driver/lint_driver.h"
#include "lint/diagnostic.h"
#include "lint/read_issue.h"
#include "runner/file_result.h"
#include "runner/run_options.h"
#include "runner/warning_sink.h"

namespace oxle::runner {

// What a job's result must carry for the report that will print it.
struct ResultNeeds {
    bool silent = false;
    // The file's text even when the job leaves it as it is: only the JSON and SARIF reports read
    // it, and for a big file the copy is the largest single allocation of a check.
    bool unchanged_text = true;
};

// The result needs of a run that prints `format`.
ResultNeeds result_needs(bool silent, OutputFormat format);

// Lints the file of `ctx` (read from `job_path` for a ReadFile source) and, by `mode`, fixes,
// diffs and writes it back. No result only for an unreadable path that no active rule reports.
// A failed write is no error: the result carries it, with the file's findings left unfixed; so
// does a file that changed on disk after it was read, which is then left as it is. A fault met
// on the way (an exception: a broken invariant) is no error either: the result carries it, with
// no findings. Warnings (unless `needs.silent`) go to `warnings`.
std::expected<std::optional<FileResult>, Error> process_file(const driver::FileContext& ctx, RunMode mode,
                                                             std::string_view job_path, FileSource source,
                                                             ResultNeeds needs,
                                                             const std::optional<std::string>& display_base,
                                                             WarningSink warnings = {});

// The kind of an unreadable path, by its metadata (symbolic links followed).
lint::UnreadableKind unreadable_kind(std::string_view path);

// Strips a leading byte-order mark and decodes the rest, lossily when it is not UTF-8.
DecodedSource decode_source(std::string_view bytes);

// A decoded text parsed, a file's bytes decoded and parsed, and a parse from the run's cache, as
// process_file reads them.
ParsedSource parse_decoded(DecodedSource decoded);
ParsedSource parse_read_file(const FileBytes& read);
ParsedSource parsed_source(project::CachedParse cached);

// The MK007 result of a path that cannot be read, or none (with a warning to `warnings` unless
// `silent`, when no active rule reports it and no per-file-ignore explains why).
std::optional<FileResult> unreadable_file_result(std::string_view path, const config::Settings& settings,
                                                 const lint::ReadIssue& issue, std::string_view error_text,
                                                 bool silent, WarningSink warnings = {});

// The findings the active rules give for a read issue, after per-file-ignores and severity
// overrides; inline directives are not applied.
std::vector<lint::Diagnostic> read_issue_diagnostics(const config::Settings& settings, std::string_view path,
                                                     const lint::ReadIssue& issue);

// The text with U+FEFF in front when `had_bom` is set.
std::string prepend_bom(std::string_view text, bool had_bom);

// A bad inline directive as "file:line: message" with the file shown relative to the display
// base; any other lint error unchanged.
Error inline_config_error(const driver::LintError& error, const std::optional<std::string>& display_base);

}  // namespace oxle::runner
