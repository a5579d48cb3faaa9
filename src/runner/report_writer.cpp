#include "runner/report_writer.h"

#include "base/stdout_writer.h"
#include "runner/github_report.h"
#include "runner/json_report.h"
#include "runner/sarif_report.h"

namespace oxle::runner {

namespace {

bool is_text_only_mode(RunMode mode) {
    return mode == RunMode::CheckDiff || mode == RunMode::FmtDiff || mode == RunMode::FmtCheck;
}

Result<std::string> report_text(std::span<const FileResult> results, OutputFormat format, RunMode mode) {
    // The diff and check modes are refused with any other format before a file is read, so their
    // diffs never land inside a JSON document.
    if (format == OutputFormat::Text || is_text_only_mode(mode)) {
        return text_report(results, mode, ReportColors::of_standard_streams().out);
    }
    switch (format) {
        case OutputFormat::Json:
            return json_report(results);
        case OutputFormat::Sarif:
            return sarif_report(results);
        case OutputFormat::Github:
            return github_report(results);
        case OutputFormat::Text:
            break;
    }
    return std::string();
}

}  // namespace

std::string text_report(std::span<const FileResult> results, RunMode mode, bool colors) {
    std::string out;
    if (!is_text_only_mode(mode)) {
        for (const FileResult& result : results) append_text_result(out, result, mode, colors);
        return out;
    }
    for (const FileResult& result : results) {
        if (result.diff) out += *result.diff;
        // What has no diff to show: an unreadable path, a file that could not be analysed.
        if (result.read_status != ReadStatus::Read || result.failure) append_text_result(out, result, mode, colors);
    }
    return out;
}

Result<void> write_report(std::span<const FileResult> results, OutputFormat format, RunMode mode) {
    auto report = report_text(results, format, mode);
    if (!report) return std::unexpected(std::move(report.error()));
    if (report->empty()) return {};
    return write_stdout(*report);
}

Result<void> print_summary(std::span<const FileResult> results, RunMode mode, const ForwardedOptions* forwarded) {
    SummaryText summary = summary_text(results, mode, forwarded, ReportColors::of_standard_streams());
    if (!summary.err.empty()) write_stderr(summary.err);
    if (summary.out.empty()) return {};
    return write_stdout(summary.out);
}

}  // namespace oxle::runner
