/*
 * Builds the JSON report from file results. json_diagnostics walks the results in order and,
 * within each, the findings that for_each_reported_finding yields; a ResultFixes per result places
 * each finding's fix as one byte range of the file on disk. to_json maps a record to an object,
 * and json_report prints the whole array with pretty_json_text.
 */
#include "runner/json_report.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/utf8.h"
#include "lint/fix_apply.h"
#include "lint/rule_codes.h"
#include "runner/report_findings.h"

namespace oxle::runner {

namespace {

// True at the end of the text or at a byte that is not a UTF-8 continuation byte; an offset past
// the end is false.
bool on_char_boundary(std::string_view text, std::size_t offset) {
    return offset == text.size() ||
           (offset < text.size() && !utf8::is_continuation(static_cast<unsigned char>(text[offset])));
}

// Several edits become one replacement of the span they cover together: that span of the text
// after the fix alone is applied, unchanged bytes between the edits included.
std::optional<std::string> joined_replacement(std::string_view text, const lint::Diagnostic& diagnostic,
                                              lint::ByteRange span) {
    // A copy marked fixable, so that apply_fixes takes it; if nothing is applied there is no
    // replacement.
    lint::Diagnostic alone = diagnostic;
    alone.fixable = true;
    const lint::FixApplication applied = lint::apply_fixes(text, {alone});
    if (applied.applied.empty()) return std::nullopt;
    // The span covers every edit, so bytes before it are unchanged and only its end shifts. For
    // example, with a 10-byte text, span [2,6) and a 12-byte result, the slice is [2,8).
    const auto growth = static_cast<std::int64_t>(applied.text.size()) - static_cast<std::int64_t>(text.size());
    const std::int64_t new_end = static_cast<std::int64_t>(span.end) + growth;
    if (new_end < static_cast<std::int64_t>(span.start)) return std::nullopt;
    const auto end = static_cast<std::size_t>(new_end);
    // Slicing must not cut a multi-byte character of the applied text.
    if (!on_char_boundary(applied.text, span.start) || !on_char_boundary(applied.text, end)) return std::nullopt;
    return applied.text.substr(span.start, end - span.start);
}

// The fixes of one result's findings, placed in its text; the text is indexed once, when the
// first fix needs it.
class ResultFixes {
public:
    explicit ResultFixes(const FileResult& result) : result_(result) {}

    std::optional<JsonFix> fix_of(std::string_view file, const lint::Diagnostic& diagnostic) {
        // Only findings in this result's own file get a fix, so findings shown under another
        // project file get none.
        if (file != result_.path || !diagnostic.fix || diagnostic.fix->edits.empty()) return std::nullopt;
        const std::vector<lint::TextEdit>& edits = diagnostic.fix->edits;
        // The line index is built once, on the first fix, and reused for later findings.
        if (!index_) index_.emplace(result_.output);
        std::optional<lint::ByteRange> span;
        for (const lint::TextEdit& edit : edits) {
            // If any edit cannot be placed as bytes, the whole fix is dropped.
            auto range = lint::edit_byte_range(*index_, edit);
            if (!range) return std::nullopt;
            // The span is the union of the edit ranges: [3,5) and [8,9) give [3,9).
            span = span ? lint::ByteRange{std::min(span->start, range->start), std::max(span->end, range->end)}
                        : *range;
        }
        JsonFix fix;
        fix.applicability = diagnostic.fix->applicability;
        // A single edit already is the replacement of its own range.
        if (edits.size() == 1) {
            fix.replacement = edits.front().replacement;
        } else {
            auto joined = joined_replacement(result_.output, diagnostic, *span);
            if (!joined) return std::nullopt;
            fix.replacement = std::move(*joined);
        }
        // Offsets count the bytes of the file on disk, where the mark still stands in front.
        const std::size_t mark = result_.had_bom ? kByteOrderMark.size() : 0;
        // With a byte-order mark, both ends move by the mark's length, so a text range [0,4) lands
        // after the mark.
        fix.start = span->start + mark;
        fix.end = span->end + mark;
        return fix;
    }

private:
    // Only a reference is held, so a ResultFixes must not outlive its result.
    const FileResult& result_;
    std::optional<lint::LineIndex> index_;
};

JsonDiagnostic record_of(std::string file, const lint::Diagnostic& diagnostic, std::optional<JsonFix> fix) {
    JsonDiagnostic record;
    record.file = std::move(file);
    record.line = diagnostic.line;
    record.column = diagnostic.column;
    // A finding without an end reports its start as its end.
    record.end_line = diagnostic.end_line.value_or(diagnostic.line);
    record.end_column = diagnostic.end_column.value_or(diagnostic.column);
    record.rule = diagnostic.code;
    record.message = diagnostic.message;
    record.severity = diagnostic.severity;
    record.fixable = diagnostic.fixable;
    record.fix = std::move(fix);
    return record;
}

std::string_view applicability_word(lint::Applicability applicability) {
    // Every applicability other than Unsafe is written as "safe".
    return applicability == lint::Applicability::Unsafe ? "unsafe" : "safe";
}

}  // namespace

std::vector<JsonDiagnostic> json_diagnostics(std::span<const FileResult> results) {
    std::vector<JsonDiagnostic> records;
    FindingPaths paths;
    for (const FileResult& result : results) {
        ResultFixes fixes(result);
        for_each_reported_finding(result, [&](const lint::Diagnostic& diagnostic) {
            // The path shown in the text report; fix_of compares it with the result's path.
            const std::string& file = paths.text(result, diagnostic);
            records.push_back(record_of(file, diagnostic, fixes.fix_of(file, diagnostic)));
        });
    }
    return records;
}

nlohmann::ordered_json to_json(const JsonDiagnostic& record) {
    // ordered_json keeps insertion order, so the keys appear in the order they are set below, and
    // "fix" is left out when there is none.
    nlohmann::ordered_json object;
    object["file"] = record.file;
    object["line"] = record.line;
    object["column"] = record.column;
    object["end_line"] = record.end_line;
    object["end_column"] = record.end_column;
    object["rule"] = record.rule;
    object["message"] = record.message;
    object["severity"] = lint::severity_word(record.severity);
    object["fixable"] = record.fixable;
    if (record.fix) {
        nlohmann::ordered_json range;
        range["start"] = record.fix->start;
        range["end"] = record.fix->end;
        nlohmann::ordered_json fix;
        fix["applicability"] = applicability_word(record.fix->applicability);
        fix["range"] = std::move(range);
        fix["replacement"] = record.fix->replacement;
        object["fix"] = std::move(fix);
    }
    return object;
}

std::string json_report(std::span<const FileResult> results) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const JsonDiagnostic& record : json_diagnostics(results)) array.push_back(to_json(record));
    // With no findings this prints "[]" followed by a line end.
    return pretty_json_text(array);
}

}  // namespace oxle::runner
