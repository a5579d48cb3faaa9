#pragma once
// The runs every report format is tested on, as results in report order: the formats' tests pair
// each with the exact document they expect.

#include <string>
#include <vector>

#include "base/error.h"
#include "lint/diagnostic.h"
#include "runner/file_result.h"
#include "runner/report_findings.h"

namespace oxle::runner::report_cases {

inline const std::string kSpacedRecipe = "all:\n    echo hi\n";

struct FindingSpec {
    std::string code = "MK101";
    std::string message = "Line is too long";
    std::uint64_t line = 3;
    std::uint64_t column = 7;
    std::optional<std::uint64_t> end_line = std::nullopt;
    std::optional<std::uint64_t> end_column = std::nullopt;
    lint::Severity severity = lint::Severity::Warning;
    std::optional<lint::Fix> fix = std::nullopt;
    bool fixable = false;
    std::optional<std::string> path = std::nullopt;
};

inline lint::Diagnostic finding(FindingSpec spec) {
    lint::Diagnostic diagnostic;
    diagnostic.code = std::move(spec.code);
    diagnostic.message = std::move(spec.message);
    diagnostic.line = spec.line;
    diagnostic.column = spec.column;
    diagnostic.end_line = spec.end_line;
    diagnostic.end_column = spec.end_column;
    diagnostic.severity = spec.severity;
    diagnostic.fix = std::move(spec.fix);
    diagnostic.fixable = spec.fixable;
    diagnostic.path = std::move(spec.path);
    return diagnostic;
}

// MK001 on the spaces before "echo hi" on line 2, fixed by one tab.
inline lint::Diagnostic spaced_recipe_finding() {
    return finding({.code = "MK001",
                    .message = "Recipe must be indented with tab, not spaces",
                    .line = 2,
                    .column = 1,
                    .end_line = 2,
                    .end_column = 5,
                    .severity = lint::Severity::Error,
                    .fix = lint::Fix{"Replace spaces with tab", {{2, 1, 2, 5, "\t"}}, lint::Applicability::Safe},
                    .fixable = true});
}

inline FileResult result(std::string path, std::string output, std::vector<lint::Diagnostic> diagnostics) {
    FileResult file;
    file.path = std::move(path);
    file.output = std::move(output);
    file.found = diagnostics;
    file.diagnostics = std::move(diagnostics);
    return file;
}

inline std::vector<FileResult> clean_file() { return {result("Makefile", "all:\n\techo hi\n", {})}; }

inline std::vector<FileResult> finding_with_fix() {
    return {result("Makefile", kSpacedRecipe, {spaced_recipe_finding()})};
}

inline std::vector<FileResult> finding_without_fix() {
    return {result("src/Makefile", "a:\n\n\techo a long line\n", {finding({})})};
}

inline std::vector<FileResult> file_with_byte_order_mark() {
    std::vector<FileResult> results = finding_with_fix();
    results.front().had_bom = true;
    return results;
}

// "é" is two bytes and one character: the fix's columns count characters, its offsets bytes.
inline std::vector<FileResult> path_with_spaces_and_non_ascii() {
    lint::Diagnostic diagnostic = spaced_recipe_finding();
    diagnostic.line = 3;
    diagnostic.end_line = 3;
    diagnostic.end_column = 3;
    diagnostic.fix->edits = {{3, 1, 3, 3, "\t"}};
    return {result("my dir/ré ü.mk", "# é\nall:\n  echo é\n", {diagnostic})};
}

// check --fix could not write the file back: it keeps its finding, the fix not applied.
inline std::vector<FileResult> file_not_written() {
    std::vector<FileResult> results = finding_with_fix();
    results.front().failure =
        write_failure(Error("Permission denied (os error 13)").context("Failed to atomically replace file: {}", "/w/Makefile"));
    return results;
}

// A file whose analysis met a fault: no findings, only the failure.
inline std::vector<FileResult> file_not_analysed() {
    FileResult failed;
    failed.path = "Makefile";
    failed.failure = analysis_failure("internal error: broken");
    return {failed};
}

}  // namespace oxle::runner::report_cases
