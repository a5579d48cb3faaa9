#pragma once
// `check -` and `fmt -`: lint or format one Makefile read from standard input.
// The text is linted under a file name (--stdin-filename, "Makefile" by
// default) that places it for configuration, includes and messages; that file
// is never read for the text and never written.


#include "base/error.h"
#include "config/settings.h"
#include "lint/read_issue.h"
#include "runner/run_options.h"

namespace oxle::runner {

// Reads standard input, runs it through the per-file pipeline once and prints
// the report, the summary or the formatted text by mode. Returns the exit
// status (0 or 1) or the error that ends the run.
Result<int> run_stdin(const config::Settings& settings, const SharedArgs& shared, RunMode mode,
                      FailOn fail_on);

// "stdin must contain valid UTF-8", caused by the position of the first invalid byte.
Error stdin_not_utf8_error(const lint::InvalidUtf8& first_invalid);

}  // namespace oxle::runner
