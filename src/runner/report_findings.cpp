#include "runner/report_findings.h"

#include <algorithm>

#include "base/paths.h"

namespace oxle::runner {

std::string write_failure_message(const Error& error) {
    return "File could not be written: " + error.cause();
}

lint::Diagnostic write_failure_finding(const Error& error) {
    lint::Diagnostic finding;
    finding.code = std::string(kWriteFailureCode);
    finding.message = write_failure_message(error);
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
        if (!diagnostic.path) return;
        const std::string& path = *diagnostic.path;
        if (std::ranges::any_of(shown, [&](const auto& entry) { return entry.first == path; })) return;
        if (path == job_path) {
            shown.emplace_back(path, result.path);
            return;
        }
        shown.emplace_back(path, display_path(path, display_base));
    };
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
    auto [entry, inserted] = cache_.try_emplace(*diagnostic.path);
    if (inserted) entry->second = display_path(*diagnostic.path);
    return entry->second;
}

}  // namespace oxle::runner
