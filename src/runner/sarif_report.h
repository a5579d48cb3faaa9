#pragma once
// The SARIF 2.1.0 log that code-scanning services read: one run whose tool lists every rule, one
// result per reported finding with its location and properties, and for a fix the current policy
// applies, the exact replacements. A file that could not be analysed or written back is a tool
// execution notification, not a result: it says nothing about the code.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "lint/diagnostic.h"
#include "lint/fix_apply.h"
#include "runner/file_result.h"

namespace oxle::runner {

// One finding handed to the log.
struct SarifEntry {
    std::string file;                    // as the text report shows it
    const lint::Diagnostic& diagnostic;  // must outlive the entry
    // The result's text (without byte-order mark) when the finding lies in the result's own file;
    // none for a finding in another file of a project, whose fix is never exported.
    std::optional<std::string_view> source;
};

// A file that could not be analysed, or whose fixed or formatted text was not written back.
struct SarifFileFailure {
    std::string file;
    FileFailure::Kind kind;
    std::string message;
};

// The log as a JSON value with its keys in byte order. `current_dir` is the working directory as
// the system reports it; `execution_successful` is false when some path could not be read or
// some file could not be analysed or written.
nlohmann::json build_sarif_log(std::span<const SarifEntry> entries, std::span<const SarifFileFailure> failures,
                               std::string_view current_dir, bool execution_successful);

// A path as a URI reference: bytes other than ASCII letters, digits and "-._~/" percent-encoded
// (upper-case hexadecimal); an absolute path becomes a file:// URI, a relative one stays relative.
std::string path_to_uri(std::string_view path);

// The 1-based line and character column of a byte offset on a character boundary of `text`.
lint::LineColumn offset_to_line_column(std::string_view text, std::size_t offset);

// The replacement object of one edit, its deleted region recomputed from the edit's bytes in the
// indexed source; none when the edit cannot be placed there.
std::optional<nlohmann::json> sarif_replacement(const lint::LineIndex& source, const lint::TextEdit& edit);

// The log of a whole run, pretty-printed with a line end; fails only when the current directory
// cannot be determined.
Result<std::string> sarif_report(std::span<const FileResult> results);

}  // namespace oxle::runner
