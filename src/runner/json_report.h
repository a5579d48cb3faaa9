#pragma once
// The JSON report: one pretty-printed array with a record per reported finding, keys in a fixed
// order, and with each fix the exact bytes of the file on disk that it replaces, so that a tool
// can apply it without knowing about lines, columns or byte-order marks.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lint/diagnostic.h"
#include "runner/file_result.h"

namespace oxle::runner {

// One fix as a single replacement of bytes of the file on disk (a byte-order mark counted).
struct JsonFix {
    lint::Applicability applicability = lint::Applicability::Safe;
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // exclusive
    std::string replacement;

    bool operator==(const JsonFix&) const = default;
};

// One record of the report; the fields in the order of the keys.
struct JsonDiagnostic {
    std::string file;  // as the text report shows it
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::uint64_t end_line = 0;    // the line when the finding has no end
    std::uint64_t end_column = 0;  // the column when the finding has no end
    std::string rule;
    std::string message;
    lint::Severity severity = lint::Severity::Warning;
    bool fixable = false;
    // None for a finding in another file of a project, a finding without edits, and a fix that
    // cannot be placed exactly in the result's text.
    std::optional<JsonFix> fix;

    bool operator==(const JsonDiagnostic&) const = default;
};

// The records of every reported finding: results in order, within a result the failure first
// (code "write-error" or "internal-error"), then the remaining findings in order.
std::vector<JsonDiagnostic> json_diagnostics(std::span<const FileResult> results);

nlohmann::ordered_json to_json(const JsonDiagnostic& record);

// The report text: the array with two-space indentation, then a line end ("[]" when empty).
std::string json_report(std::span<const FileResult> results);

// Pretty-printed as every JSON report of the program: two-space indentation, non-ASCII as it is,
// and a stray invalid UTF-8 byte replaced by U+FFFD instead of failing the report.
template <class Json>
std::string pretty_json_text(const Json& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace oxle::runner
