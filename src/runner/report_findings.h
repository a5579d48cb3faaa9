#pragma once
// What every report lists for one result: why its job could not finish the file (an internal
// fault, or a new text not written back), when it could not, then its remaining findings, each
// under the path text users see.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "lint/diagnostic.h"
#include "runner/file_result.h"

namespace oxle::runner {

// The codes under which the machine-readable reports list a file whose new text was not written
// back and one that could not be analysed. They are no rule's codes, so no configuration can
// switch them off.
inline constexpr std::string_view kWriteFailureCode = "write-error";
inline constexpr std::string_view kInternalErrorCode = "internal-error";

std::string_view failure_code(FileFailure::Kind kind);

// The failure of a write: "File could not be written: {system error}".
FileFailure write_failure(const Error& error);
// The file changed on disk after it was read, so its new text was not written.
FileFailure changed_file_failure();
// A fault met while analysing the file: "Oxle could not analyze this file: {fault}".
FileFailure analysis_failure(std::string_view fault);

// The failure as a finding of its own: at line 1, column 1, severity Error, without a fix.
lint::Diagnostic failure_finding(const FileFailure& failure);

// The file text a finding is reported under: the display form of its own path when it lies in
// another file of a project, else the result's path.
std::string finding_path_text(std::string_view result_path, const lint::Diagnostic& diagnostic);

// The display form of every path the result's findings name, for FileResult::finding_paths:
// `job_path`, the canonical path the result was read from, shows as the result's own path.
std::vector<std::pair<std::string, std::string>> shown_finding_paths(const FileResult& result, std::string_view job_path,
                                                                     const std::optional<std::string>& display_base);

// finding_path_text for a whole report or run: the result's own finding_paths when its job
// worked them out, else the display form of each other project file, computed once (it asks the
// file system).
class FindingPaths {
public:
    const std::string& text(const FileResult& result, const lint::Diagnostic& diagnostic);

private:
    std::unordered_map<std::string, std::string> cache_;
};

// Calls `visit` with each finding that a machine-readable report lists for the result, in order:
// the failure, then the remaining findings.
template <class Visit>
void for_each_reported_finding(const FileResult& result, Visit&& visit) {
    if (result.failure) visit(failure_finding(*result.failure));
    for (const lint::Diagnostic& diagnostic : result.diagnostics) visit(diagnostic);
}

}  // namespace oxle::runner
