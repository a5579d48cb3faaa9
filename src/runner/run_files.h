#pragma once
// The engine behind `check` and `fmt`: finds the Makefiles, builds the roots' projects, runs one
// job per file (on up to four worker threads in plain `check`, `fmt --check` and `fmt --diff`),
// de-duplicates the findings, reports, and decides the exit status.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/settings.h"
#include "driver/file_context.h"
#include "lint/diagnostic.h"
#include "project/parse_cache.h"
#include "runner/config_cache.h"
#include "runner/file_result.h"
#include "runner/run_options.h"
#include "runner/text_report.h"
#include "runner/warning_sink.h"

namespace oxle::runner {

// Runs `check` or `fmt` over the command-line paths; the settings already carry the shared
// options. Returns the exit status, 0 or 1. A file that cannot be analysed (an internal fault)
// or written is reported with the others and the run goes on; the run then ends with an error
// after its report.
Result<int> run_files(std::vector<std::string> paths, const config::Settings& settings, const SharedArgs& shared,
                      RunMode mode, FailOn fail_on, const ConfigOverride& config_override,
                      UnsafeFixesChoice unsafe_choice);
// The same with the run's parse cache given: every file the run reads as a project's or its own
// source goes through it, so it can be inspected afterwards.
Result<int> run_files(std::vector<std::string> paths, const config::Settings& settings, const SharedArgs& shared,
                      RunMode mode, FailOn fail_on, const ConfigOverride& config_override,
                      UnsafeFixesChoice unsafe_choice, project::ParseCache& parses);

// What every per-file job reads; nothing in it changes while jobs run.
struct JobContext {
    const ConfigCache& cache;
    const PathSet& root_set;
    const PathSet& reached_set;
    RunMode mode;
    const PathSet& own_jobs;
    const SharedArgs& shared;
    const std::optional<std::string>& display_base;
    // Parses of the run's projects; each file's job takes its own out.
    project::ParseCache& parses;
};

// One pending job: the path as discovered and the path it is read from and written to.
struct JobPair {
    std::string_view path;
    std::string_view job_path;
};

using JobOutcome = std::expected<std::optional<FileResult>, Error>;

JobOutcome run_file_job(const JobContext& context, std::string_view path, std::string_view job_path,
                        WarningSink warnings = {});

// The body of one worker thread: the chunk's jobs in order.
std::vector<JobOutcome> run_worker_chunk(std::span<const JobPair> chunk, const JobContext& context);

// How many worker threads `pending` jobs get with `processors` available; below 2 means the
// calling thread does the work.
std::size_t worker_count(std::size_t pending, std::size_t processors);

// The processors this process may run on; 1 when the system cannot say.
std::size_t available_processors();

// Findings count once per run under (shown path, line, column, code, message): in result order,
// every finding of the remaining lists, and separately of the found lists, whose key an earlier
// one had is removed.
void dedup_results(std::span<FileResult> results);

bool fails_on_diagnostics(std::span<const lint::Diagnostic> list, FailOn fail_on);
bool fails_on_remaining(std::span<const FileResult> results, FailOn fail_on);
bool fails_on_found(std::span<const FileResult> results, FailOn fail_on);

// The exit status of a finished run's results: 1 for a failed run, else 0.
int run_exit_status(std::span<const FileResult> results, RunMode mode, FailOn fail_on);

// The words the summary's fix command repeats of this invocation. `no_unsafe_fixes` is left for
// the caller, which knows what the configurations allowed.
ForwardedOptions forwarded_options(std::span<const std::string> paths, const SharedArgs& shared,
                                   const ConfigOverride& config_override);

// Whether the fix command must carry --no-unsafe-fixes: the run withheld unsafe fixes that a
// configuration file of the run would allow, so a bare `check --fix` would apply more.
bool forwards_no_unsafe_fixes(UnsafeFixesChoice unsafe_choice, const ConfigCache& cache,
                              const ConfigOverride& config_override);

}  // namespace oxle::runner
