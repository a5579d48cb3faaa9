#include "runner/stdin_mode.h"

#include <cerrno>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "base/file_bytes.h"
#include "base/paths.h"
#include "base/stdout_writer.h"
#include "base/system_error.h"
#include "driver/file_context.h"
#include "runner/discovery.h"
#include "runner/file_result.h"
#include "runner/pipeline.h"
#include "runner/report_writer.h"
#include "runner/run_files.h"

namespace oxle::runner {

namespace {

constexpr std::string_view kDefaultName = "Makefile";

Result<void> check_mode(RunMode mode, OutputFormat format) {
    if (mode == RunMode::CheckFix) {
        return std::unexpected(Error(
            "check --fix does not support stdin; use fmt - for formatting or check - --output-format json for edits"));
    }
    if (mode != RunMode::Check && format != OutputFormat::Text) {
        return std::unexpected(Error("stdin formatting and diffs require text output"));
    }
    return {};
}

bool is_existing_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The name the text is linted under. A name that does not exist is fine: the
// file is never read.
Result<std::string> stdin_name(const std::optional<std::string>& stdin_filename) {
    std::string name = stdin_filename.value_or(std::string(kDefaultName));
    if (name.empty() || same_path(name, "-") || is_existing_directory(name)) {
        return std::unexpected(Error("--stdin-filename must name a file"));
    }
    return name;
}

Result<std::string> read_stdin_to_end() {
    std::expected<std::string, int> bytes = read_all(STDIN_FILENO);
    if (!bytes) return std::unexpected(Error(os_error_text(bytes.error())).context("Failed to read stdin"));
    return std::move(*bytes);
}

// Invalid UTF-8 is an error here, not an MK007 finding: there is no file to report it against.
Result<DecodedSource> decode_stdin(std::string_view bytes) {
    DecodedSource decoded = decode_source(bytes);
    if (decoded.issue) {
        if (const auto* invalid = std::get_if<lint::InvalidUtf8>(&*decoded.issue)) {
            return std::unexpected(stdin_not_utf8_error(*invalid));
        }
    }
    return decoded;
}

// The exit status of the result by mode.
int exit_status(const FileResult& result, RunMode mode, FailOn fail_on) {
    switch (mode) {
        case RunMode::Check:
            return fails_on_diagnostics(result.diagnostics, fail_on) ? 1 : 0;
        case RunMode::CheckDiff:
            return fails_on_diagnostics(result.found, fail_on) ? 1 : 0;
        case RunMode::FmtCheck:
            return result.changed ? 1 : 0;
        case RunMode::CheckFix:
        case RunMode::Fmt:
        case RunMode::FmtDiff:
            break;
    }
    return 0;
}

// The report (and in plain check the summary, which never suggests a command here), or the
// formatted text.
Result<void> print_outcome(const FileResult& result, const SharedArgs& shared, RunMode mode) {
    if (mode == RunMode::Fmt) return write_stdout(prepend_bom(result.output, result.had_bom));
    if (shared.silent) return {};
    std::span<const FileResult> results(&result, 1);
    if (auto written = write_report(results, shared.output_format, mode); !written) return written;
    if (mode != RunMode::Check || shared.quiet || shared.output_format != OutputFormat::Text) return {};
    return print_summary(results, mode, nullptr);
}

}  // namespace

Error stdin_not_utf8_error(const lint::InvalidUtf8& first_invalid) {
    return Error::format("invalid byte at line {}, column {}", first_invalid.line, first_invalid.column)
        .context("stdin must contain valid UTF-8");
}

Result<int> run_stdin(const config::Settings& settings, const SharedArgs& shared, RunMode mode, FailOn fail_on) {
    if (auto allowed = check_mode(mode, shared.output_format); !allowed) return std::unexpected(allowed.error());
    auto name = stdin_name(shared.stdin_filename);
    if (!name) return std::unexpected(name.error());
    auto absolute = lenient_canonicalize(*name);
    if (!absolute) return std::unexpected(absolute.error());
    auto bytes = read_stdin_to_end();
    if (!bytes) return std::unexpected(bytes.error());
    auto decoded = decode_stdin(*bytes);
    if (!decoded) return std::unexpected(decoded.error());

    const PathSet no_own_jobs;
    const driver::FileContext context{*absolute, settings, no_own_jobs, /*root=*/true, /*listed=*/true,
                                    /*formatting=*/is_fmt_mode(mode)};
    const std::string job_path = canonicalize_or_keep(*absolute);
    auto processed = process_file(context, mode, job_path, FileSource{FileSource::Decoded{std::move(*decoded)}},
                                  result_needs(shared.silent, shared.output_format), current_dir_canonical());
    if (!processed) return std::unexpected(processed.error());
    // A decoded text always yields a result; only an unreadable path can yield none.
    if (!*processed) return 0;
    // Nothing to print then, not even the text unformatted: the one file failed.
    if (const auto& failure = (*processed)->failure) {
        return std::unexpected(Error::format("{}:1:1: {}", (*processed)->path, failure->message));
    }

    if (auto printed = print_outcome(**processed, shared, mode); !printed) return std::unexpected(printed.error());
    return exit_status(**processed, mode, fail_on);
}

}  // namespace oxle::runner
