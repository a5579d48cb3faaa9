#include "rules/line_length_rule.h"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/utf8.h"
#include "base/white_space.h"
#include "rules/phony_names.h"
#include "rules/phony_wrap.h"
#include "rules/rule_support.h"
#include "syntax/classify.h"
#include "syntax/conditional_index.h"
#include "syntax/parsed_file.h"
#include "syntax/reference_scan.h"

namespace oxle::rules {
namespace {

constexpr std::string_view kPhonyTarget = ".PHONY";

// The terminator of a physical line: "\n", "\r\n" or empty for a last line without one.
std::string_view terminator_of(const syntax::PhysicalLine& physical) {
    switch (physical.line_ending) {
        case syntax::LineEnding::Lf: return "\n";
        case syntax::LineEnding::CrLf: return "\r\n";
        case syntax::LineEnding::Absent: return "";
    }
    return "";
}

// Follows the logical lines alongside the physical ones: both are visited in ascending order, so
// finding the logical line of each physical line costs one pass over all of them.
class LogicalLineCursor {
public:
    explicit LogicalLineCursor(const std::vector<syntax::LogicalLine>& lines) : lines_(lines) {}

    // The logical line that holds physical line `number`, or none.
    const syntax::LogicalLine* holding(std::size_t number) {
        while (next_ < lines_.size() && lines_[next_].end_line < number) ++next_;
        if (next_ < lines_.size() && lines_[next_].start_line() <= number) return &lines_[next_];
        return nullptr;
    }

private:
    const std::vector<syntax::LogicalLine>& lines_;
    std::size_t next_ = 0;
};

bool is_ignored(const syntax::LogicalLine* logical, const lint::LineLengthState& state) {
    if (logical == nullptr) return false;
    return (state.ignore_comments && logical->kind.kind == syntax::LineKind::Comment) ||
           (state.ignore_recipes && logical->kind.kind == syntax::LineKind::Recipe);
}

bool is_single_line_rule(const syntax::LogicalLine* logical, std::size_t number) {
    return logical != nullptr && logical->kind.kind == syntax::LineKind::Rule && logical->start_line() == number &&
           logical->end_line == number;
}

// The words and trailing comment of a plain ".PHONY:" line, or none when the line is anything else.
struct PhonyParts {
    std::vector<std::string> words;
    std::string_view comment;
};

std::optional<PhonyParts> plain_phony_parts(std::string_view line) {
    if (white_space_length_at(line, 0) != 0) return std::nullopt;
    const syntax::RuleSeparator separator = syntax::find_rule_separator(line);
    if (separator.kind != syntax::SeparatorKind::Single || separator.grouped ||
        separator.offset != kPhonyTarget.size() || !line.starts_with(kPhonyTarget)) {
        return std::nullopt;
    }
    const std::string_view rest = line.substr(kPhonyTarget.size() + 1);
    // Inline recipes and order-only lists are not touched.
    if (syntax::find_top_level_char(rest, ';') || syntax::find_top_level_char(rest, '|')) return std::nullopt;
    PhonyParts parts;
    std::string_view words_part = rest;
    if (const std::optional<std::size_t> hash = syntax::find_top_level_char(rest, '#')) {
        words_part = rest.substr(0, *hash);  // the blanks before '#' are tested with the names
        parts.comment = rest.substr(trim_end(words_part).size());
    }
    std::optional<std::vector<std::string>> names = plain_phony_names(words_part);
    if (!names || names->empty()) return std::nullopt;
    parts.words = std::move(*names);
    return parts;
}

bool every_line_fits(std::string_view wrapped, std::string_view ending, std::uint64_t width) {
    std::size_t start = 0;
    while (true) {
        const std::size_t end = wrapped.find(ending, start);
        const std::string_view piece = wrapped.substr(start, end == std::string_view::npos ? end : end - start);
        if (utf8::char_count(piece) > width) return false;
        if (end == std::string_view::npos) return true;
        start = end + ending.size();
    }
}

}  // namespace

std::vector<lint::Diagnostic> LineLengthRule::check(const syntax::ParsedFile& parsed, std::string_view text) const {
    std::vector<lint::Diagnostic> findings;
    LogicalLineCursor logical_lines(parsed.lines);
    // The parse has measured every physical line in characters already.
    for (const syntax::PhysicalLine& physical : parsed.physical_lines) {
        const std::size_t length = physical.content_end_column - 1;
        if (length <= state_.max) continue;
        const std::size_t number = physical.line;
        const syntax::LogicalLine* logical = logical_lines.holding(number);
        if (is_ignored(logical, state_)) continue;
        lint::Diagnostic finding =
            finding_at(code(), fmt::format("Line length {} exceeds maximum of {}", length, state_.max), number,
                       state_.max + 1, lint::Severity::Warning);
        if (is_single_line_rule(logical, number)) {
            const std::string_view content =
                text.substr(physical.start_offset, physical.content_end_offset - physical.start_offset);
            // The terminator of the line itself, or for a last line without one the file's usual one.
            const std::string_view terminator = terminator_of(physical);
            const std::string_view ending = terminator.empty() ? line_ending(text, number) : terminator;
            finding.fix = phony_wrap_fix(parsed, content, number, length, ending);
            finding.fixable = finding.fix.has_value();
        }
        findings.push_back(std::move(finding));
    }
    return findings;
}

std::optional<lint::Fix> LineLengthRule::phony_wrap_fix(const syntax::ParsedFile& parsed, std::string_view line,
                                                        std::size_t number, std::size_t length,
                                                        std::string_view ending) const {
    const std::optional<PhonyParts> parts = plain_phony_parts(line);
    // The conditional index is built only once some long line is a plain .PHONY list.
    if (!parts || syntax::conditional_index(parsed).inside_block(number)) return std::nullopt;
    std::string wrapped = wrap_phony_declaration(parts->words, parts->comment, ending, state_.max);
    if (wrapped == line || !every_line_fits(wrapped, ending, state_.max)) return std::nullopt;
    lint::TextEdit edit;
    edit.start_line = number;
    edit.start_column = 1;
    edit.end_line = number;
    edit.end_column = length + 1;
    edit.replacement = std::move(wrapped);
    lint::Fix fix;
    fix.description = fmt::format("Wrap .PHONY declaration to {} columns", state_.max);
    fix.edits.push_back(std::move(edit));
    fix.applicability = lint::Applicability::Safe;
    return fix;
}

}  // namespace oxle::rules
