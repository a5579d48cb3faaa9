/*
 * Turns each reported finding into one GitHub Actions workflow command line. github_report walks
 * the results and asks for_each_reported_finding which findings to emit and FindingPaths for each
 * one's shown path. It then appends github_annotation's line for that finding. github_annotation
 * escapes the title and file as property values and the message as data, all through the one
 * append_escaped pass.
 */
#include "runner/github_report.h"

#include <fmt/format.h>

#include "runner/report_findings.h"

namespace oxle::runner {

namespace {

// Info maps to "notice", the command name GitHub uses for its lowest annotation level.
std::string_view level_word(lint::Severity severity) {
    switch (severity) {
        case lint::Severity::Error:
            return "error";
        case lint::Severity::Warning:
            return "warning";
        case lint::Severity::Info:
            return "notice";
    }
    // Reached only for a value outside the three named enumerators, which then gets a warning
    // annotation.
    return "warning";
}

// "%" is encoded in the same pass as the others, so the "%" of an inserted sequence is never
// encoded again.
void append_escaped(std::string& out, std::string_view text, bool property) {
    for (char c : text) {
        switch (c) {
            case '%':
                out.append("%25");
                break;
            case '\r':
                out.append("%0D");
                break;
            case '\n':
                out.append("%0A");
                break;
            case ':':
                out.append(property ? "%3A" : ":");
                break;
            case ',':
                out.append(property ? "%2C" : ",");
                break;
            default:
                out.push_back(c);
        }
    }
}

}  // namespace

std::string escape_workflow_data(std::string_view text) {
    std::string out;
    append_escaped(out, text, false);
    return out;
}

std::string escape_workflow_property(std::string_view text) {
    std::string out;
    append_escaped(out, text, true);
    return out;
}

std::string github_annotation(std::string_view file, const lint::Diagnostic& diagnostic) {
    const std::uint64_t end_line = diagnostic.end_line.value_or(diagnostic.line);
    std::string end_column;
    if (diagnostic.end_column && end_line == diagnostic.line) {
        end_column = fmt::format(",endColumn={}", *diagnostic.end_column);
    }
    return fmt::format("::{} title={},file={},line={},endLine={},col={}{}::{}\n", level_word(diagnostic.severity),
                       escape_workflow_property(fmt::format("oxle ({})", diagnostic.code)),
                       escape_workflow_property(file), diagnostic.line, end_line, diagnostic.column, end_column,
                       escape_workflow_data(diagnostic.message));
}

std::string github_report(std::span<const FileResult> results) {
    std::string out;
    FindingPaths paths;
    for (const FileResult& result : results) {
        for_each_reported_finding(result, [&](const lint::Diagnostic& diagnostic) {
            out.append(github_annotation(paths.text(result, diagnostic), diagnostic));
        });
    }
    return out;
}

}  // namespace oxle::runner
