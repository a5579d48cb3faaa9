#pragma once
// The human-readable side of a check or fmt run: one line per finding, the
// closing summary, and the command it suggests for applying the fixes.
//
// Everything is built as text first and written in one checked write, so that
// a failed write to standard output is an error rather than a cut-off report.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "lint/diagnostic.h"
#include "runner/file_result.h"
#include "runner/report_findings.h"
#include "runner/run_options.h"

namespace oxle::runner {

// What the summary's suggested command repeats of the current invocation.
struct ForwardedOptions {
    // Options and paths in order, each already one finished shell word (see shell_quote).
    std::vector<std::string> words;
    // The run withheld unsafe fixes that a configuration would allow; a bare
    // `check --fix` would then apply more than this run did.
    bool no_unsafe_fixes = false;
};

// Whether each standard stream takes colours.
struct ReportColors {
    bool out = false;
    bool err = false;

    // As the terminal-colour facility decides for standard output and standard error now.
    static ReportColors of_standard_streams();
};

// The summary's lines, per stream.
struct SummaryText {
    std::string out;
    std::string err;
};

// Appends the finding lines of one result: the failure to write it back, if
// any; its applied fixes ("[fixed]") when the mode writes and the text changed;
// then its remaining findings.
void append_text_result(std::string& out, const FileResult& result, RunMode mode, bool colors);

// The closing summary. `forwarded` is null for standard input, which never
// suggests a command.
SummaryText summary_text(std::span<const FileResult> results, RunMode mode, const ForwardedOptions* forwarded,
                         ReportColors colors);

// Writes the finding lines of one result to standard output, coloured as the
// terminal-colour facility decides; a failed write is an error.
Result<void> print_text_result(const FileResult& result, RunMode mode);

// print_summary, which writes summary_text to the two streams, lives with the
// report writer.

// "N fixes can change what Make does; apply with `...`", without a line end.
std::string unsafe_fix_hint(std::uint64_t held_back, const ForwardedOptions& forwarded, bool colors);

// "oxle check --fix" with the unsafe-fixes choice and the forwarded words.
std::string fix_command_line(const ForwardedOptions& forwarded, bool unsafe);

// The word as one POSIX shell word, single-quoted unless it is plainly safe.
std::string shell_quote(std::string_view word);

}  // namespace oxle::runner
