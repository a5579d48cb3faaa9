#pragma once
// The GitHub report: one workflow command per reported finding, which GitHub Actions shows as an
// annotation on the file and line. Text from users' files (paths, names quoted in messages) is
// escaped so that it can neither end a command early nor start a new one.

#include <span>
#include <string>
#include <string_view>

#include "lint/diagnostic.h"
#include "runner/file_result.h"

namespace oxle::runner {

// The message after the command's "::": "%", CR and LF encoded ("%25", "%0D", "%0A").
std::string escape_workflow_data(std::string_view text);

// A property value: as data, then ":" and "," encoded ("%3A", "%2C"), so that it cannot end the
// property list or the command.
std::string escape_workflow_property(std::string_view text);

// "::error title=oxle (CODE),file=...,line=N,endLine=N,col=N[,endColumn=N]::message" and a line end.
std::string github_annotation(std::string_view file, const lint::Diagnostic& diagnostic);

// The annotation of every reported finding: results in order, within a result a failed write
// first, then the remaining findings.
std::string github_report(std::span<const FileResult> results);

}  // namespace oxle::runner
