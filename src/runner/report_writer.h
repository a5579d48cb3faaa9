#pragma once
// The report of a whole run in the chosen output format, and the summary after it. Each is
// built as text and written in one checked write, so a failed write to standard output is an
// error instead of a cut-off report.

#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "runner/file_result.h"
#include "runner/run_options.h"
#include "runner/text_report.h"

namespace oxle::runner {

// The command-line word of a report format.
std::string_view output_format_word(OutputFormat format);

// Only text reports exist so far; the other formats fail before any file is touched.
Result<void> check_output_format_available(OutputFormat format);

// The report text: in the diff and check modes the diffs and the findings of unreadable paths,
// otherwise every result's finding lines.
std::string text_report(std::span<const FileResult> results, RunMode mode, bool colors);

// Writes the report of the results, in report order, to standard output.
Result<void> write_report(std::span<const FileResult> results, OutputFormat format, RunMode mode);

// Writes the summary: its lines to standard output, the diff modes' hint to standard error.
// `forwarded` is null for standard input.
Result<void> print_summary(std::span<const FileResult> results, RunMode mode, const ForwardedOptions* forwarded);

}  // namespace oxle::runner
