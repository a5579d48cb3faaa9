#include "runner/report_findings.h"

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

const std::string& FindingPaths::text(const FileResult& result, const lint::Diagnostic& diagnostic) {
    if (!diagnostic.path) return result.path;
    auto [entry, inserted] = cache_.try_emplace(*diagnostic.path);
    if (inserted) entry->second = display_path(*diagnostic.path);
    return entry->second;
}

}  // namespace oxle::runner
