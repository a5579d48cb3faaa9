#pragma once
// The lint driver: parses one Makefile, builds its project when one is wanted, runs the active
// rules over the file (and the project), and filters, re-grades and orders their findings.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "config/inline_directives.h"
#include "driver/file_context.h"
#include "lint/diagnostic.h"

namespace oxle::syntax {
struct ParsedFile;
}
namespace oxle::project {
struct Project;
}

namespace oxle::driver {

// Why linting failed: a bad inline directive, kept whole so that the language server can report
// it at its line, or another error (a failed project build).
struct LintError {
    std::variant<Error, config::InvalidInlineConfig> reason;

    const config::InvalidInlineConfig* invalid_inline_config() const {
        return std::get_if<config::InvalidInlineConfig>(&reason);
    }
    Error to_error() const;
    bool operator==(const LintError&) const = default;
};

using LintResult = std::expected<std::vector<lint::Diagnostic>, LintError>;

// Parses the text, builds the project for a root file outside formatting mode when an active
// rule is project-scoped or the file includes others, and runs the rules.
LintResult lint_source(std::string_view text, const FileContext& context);
// The same for a text already parsed; a project built for the file shares the parse.
LintResult lint_parsed(std::shared_ptr<const syntax::ParsedFile> parsed, const FileContext& context);

// Runs the rules over a parsed file and, when given, its project, whose entry file it is.
LintResult run_rules(const syntax::ParsedFile& parsed, std::string_view text, const FileContext& context,
                     const project::Project* project);

// Gives every finding without an end the rest of its line: up to the trailing white space when
// it starts before that, else to the line's end; a finding at or past the line's end keeps none.
void fill_missing_ranges(std::vector<lint::Diagnostic>& diagnostics, std::string_view text);
// The same over the lines of a parse (its text read), which are measured already.
void fill_missing_ranges(std::vector<lint::Diagnostic>& diagnostics, const syntax::ParsedFile& parsed);

// Lowers `fixable` (and drops the fix) by the global fixable and unfixable lists; an unsafe fix
// stays attached but is not fixable unless unsafe fixes are allowed.
void apply_fix_policy(const config::Settings& settings, lint::Diagnostic& diagnostic);

// The linted file (path absent or equal to `base_path`) first, then other files by path, then
// line, column and code.
bool diagnostic_order(std::string_view base_path, const lint::Diagnostic& a, const lint::Diagnostic& b);
// A stable sort by `diagnostic_order` that compares each distinct path once, not per comparison.
void sort_diagnostics(std::string_view base_path, std::vector<lint::Diagnostic>& diagnostics);

// The language server's results: per file (ordered by path) its text and findings, and for an
// open document whose own analysis met a fault (an exception) the fault, which the server logs.
struct AnalysisEntry {
    std::string text;
    std::vector<lint::Diagnostic> diagnostics;
    std::optional<std::string> fault = std::nullopt;
};
using AnalysisResults = std::map<std::string, AnalysisEntry, PathLess>;

// Turns a failed analysis into one "configuration" finding: at the directive of a bad inline
// directive (in its file), else at line 1 of `path`.
void record_analysis_failure(AnalysisResults& results, std::string_view path, const project::Project* project,
                             const LintError& error);

}  // namespace oxle::driver
