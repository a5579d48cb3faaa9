#include "runner/report_writer.h"

#include <array>

#include "base/stdout_writer.h"

namespace oxle::runner {

namespace {

bool is_text_only_mode(RunMode mode) {
    return mode == RunMode::CheckDiff || mode == RunMode::FmtDiff || mode == RunMode::FmtCheck;
}

constexpr std::array<std::string_view, 4> kOutputFormatWords{"text", "json", "sarif", "github"};

}  // namespace

std::string_view output_format_word(OutputFormat format) {
    return kOutputFormatWords[static_cast<std::size_t>(format)];
}

Result<void> check_output_format_available(OutputFormat format) {
    if (format == OutputFormat::Text) return {};
    return std::unexpected(Error::format("Output format '{}' is not available yet", output_format_word(format)));
}

std::string text_report(std::span<const FileResult> results, RunMode mode, bool colors) {
    std::string out;
    if (!is_text_only_mode(mode)) {
        for (const FileResult& result : results) append_text_result(out, result, mode, colors);
        return out;
    }
    for (const FileResult& result : results) {
        if (result.diff) out += *result.diff;
        if (result.read_status != ReadStatus::Read) append_text_result(out, result, mode, colors);
    }
    return out;
}

Result<void> write_report(std::span<const FileResult> results, OutputFormat format, RunMode mode) {
    if (auto available = check_output_format_available(format); !available) return available;
    std::string report = text_report(results, mode, ReportColors::of_standard_streams().out);
    if (report.empty()) return {};
    return write_stdout(report);
}

Result<void> print_summary(std::span<const FileResult> results, RunMode mode, const ForwardedOptions* forwarded) {
    SummaryText summary = summary_text(results, mode, forwarded, ReportColors::of_standard_streams());
    if (!summary.err.empty()) write_stderr(summary.err);
    if (summary.out.empty()) return {};
    return write_stdout(summary.out);
}

}  // namespace oxle::runner
