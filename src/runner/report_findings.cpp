/*
 * Turns a file's failure into an error finding with a fixed code, and works out the path text each
 * finding is reported under. shown_finding_paths precomputes one display path per distinct path a
 * result's findings name. FindingPaths::text reads those entries first and otherwise falls back to
 * display_path, cached per instance.
 */
#include "runner/report_findings.h"

#include <algorithm>

#include "base/paths.h"

namespace oxle::runner {

std::string_view failure_code(FileFailure::Kind kind) {
    // Any kind other than NotWritten, such as NotAnalysed, maps to the internal-error code.
    return kind == FileFailure::Kind::NotWritten ? kWriteFailureCode : kInternalErrorCode;
}

FileFailure write_failure(const Error& error) {
    return FileFailure{FileFailure::Kind::NotWritten, "File could not be written: " + error.cause()};
}

FileFailure changed_file_failure() {
    return FileFailure{FileFailure::Kind::NotWritten, "File changed while it was being fixed; it was not written"};
}

FileFailure analysis_failure(std::string_view fault) {
    return FileFailure{FileFailure::Kind::NotAnalysed, "Oxle could not analyze this file: " + std::string(fault)};
}

lint::Diagnostic failure_finding(const FileFailure& failure) {
    lint::Diagnostic finding;
    finding.code = std::string(failure_code(failure.kind));
    finding.message = failure.message;
    finding.line = 1;
    finding.column = 1;
    finding.severity = lint::Severity::Error;
    return finding;
}

std::string finding_path_text(std::string_view result_path, const lint::Diagnostic& diagnostic) {
    return diagnostic.path ? display_path(*diagnostic.path) : std::string(result_path);
}

std::vector<std::pair<std::string, std::string>> shown_finding_paths(const FileResult& result, std::string_view job_path,
                                                                     const std::optional<std::string>& display_base) {
    std::vector<std::pair<std::string, std::string>> shown;
    auto add = [&](const lint::Diagnostic& diagnostic) {
        // A finding without a path of its own belongs to the result's file and needs no entry.
        if (!diagnostic.path) return;
        const std::string& path = *diagnostic.path;
        // A path already listed keeps its first entry; the scan is linear in the entries so far.
        if (std::ranges::any_of(shown, [&](const auto& entry) { return entry.first == path; })) return;
        // The canonical path the job read shows as the result's own path, so a job read as
        // /src/a.mk under result path a.mk shows a.mk.
        if (path == job_path) {
            shown.emplace_back(path, result.path);
            return;
        }
        shown.emplace_back(path, display_path(path, display_base));
    };
    // The lists' order only sets the entries' order: found, then remaining, then fixed findings.
    std::ranges::for_each(result.found, add);
    std::ranges::for_each(result.diagnostics, add);
    std::ranges::for_each(result.fixed, add);
    return shown;
}

const std::string& FindingPaths::text(const FileResult& result, const lint::Diagnostic& diagnostic) {
    if (!diagnostic.path) return result.path;
    for (const auto& [path, shown] : result.finding_paths) {
        if (path == *diagnostic.path) return shown;
    }
    // The entry is inserted empty and filled only on first insertion, so a repeated path skips
    // display_path; the returned reference survives later inserts, since unordered_map nodes do
    // not move on rehash.
    auto [entry, inserted] = cache_.try_emplace(*diagnostic.path);
    if (inserted) entry->second = display_path(*diagnostic.path);
    return entry->second;
}

}  // namespace oxle::runner
