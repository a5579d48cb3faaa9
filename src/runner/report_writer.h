#pragma once
// The report of a whole run in the chosen output format, and the summary after it. Each is
// built as text and written in one checked write, so a failed write to standard output is an
// error instead of a cut-off report.

#include <span>
#include <string>

#include "base/error.h"
#include "runner/file_result.h"
#include "runner/run_options.h"
#include "runner/text_report.h"

namespace oxle::runner {

// The report text: in the diff and check modes the diffs and the findings of unreadable paths,
// otherwise every result's finding lines.
std::string text_report(std::span<const FileResult> results, RunMode mode, bool colors);

// Writes the report of the results, in report order, to standard output in the chosen format:
// text lines, a JSON array, GitHub workflow commands or a SARIF log. Fails, writing nothing, when
// the SARIF log cannot determine the current directory, and when the write fails.
Result<void> write_report(std::span<const FileResult> results, OutputFormat format, RunMode mode);

// Writes the summary: its lines to standard output, the diff modes' hint to standard error.
// `forwarded` is null for standard input.
Result<void> print_summary(std::span<const FileResult> results, RunMode mode, const ForwardedOptions* forwarded);

}  // namespace oxle::runner
