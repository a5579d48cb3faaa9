/*
 * Implements the formatter checks MK105 (assignment spacing) and MK106 (static rule header
 * spacing). Each reports a warning with one safe fix inside one line. Both go through
 * check_single_lines, which visits the parsed logical lines of one kind. It skips lines whose
 * recipe prefix is in doubt and lines that span several physical lines, then hands the statement,
 * without its terminator, to a per-line function. The assignment check wants one space, the
 * operator, and one space between the name and the value. The header check rebuilds a plain header
 * as targets, a colon and prerequisites, each joined by single spaces.
 */
#include "rules/formatting_rules.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/unicode_properties.h"
#include "base/utf8.h"
#include "base/white_space.h"
#include "rules/rule_support.h"
#include "syntax/classify.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The statement of a logical line that occupies one physical line, without its terminator; none
// for a line continued over several physical lines.
std::optional<std::string_view> single_line_statement(const syntax::LogicalLine& line, std::string_view text) {
    // Multi-line statements are skipped, and so are offsets that run past the text or are
    // reversed, so the substr below cannot throw.
    if (line.start_line() != line.end_line || line.end.offset > text.size() || line.start.offset > line.end.offset) {
        return std::nullopt;
    }
    std::string_view statement = text.substr(line.start.offset, line.end.offset - line.start.offset);
    while (statement.ends_with('\n') || statement.ends_with('\r')) statement.remove_suffix(1);
    return statement;
}

// The edit replaces the columns from start_column up to end_column on a single line, and the fix
// is marked Safe.
lint::Fix single_edit_fix(std::string description, std::size_t line, std::size_t start_column,
                          std::size_t end_column, std::string replacement) {
    lint::TextEdit edit;
    edit.start_line = line;
    edit.start_column = start_column;
    edit.end_line = line;
    edit.end_column = end_column;
    edit.replacement = std::move(replacement);
    lint::Fix fix;
    fix.description = std::move(description);
    fix.edits.push_back(std::move(edit));
    fix.applicability = lint::Applicability::Safe;
    return fix;
}

// A variable name as written before the operator, modifier words allowed: Unicode letters and
// digits, '_', '.', '-' and blanks. References, braces and ':' (target-specific) fail.
bool is_plain_assignment_name(std::string_view name) {
    // Each step decodes one code point and advances by its encoded length, so multibyte letters in
    // a name are accepted as whole characters.
    for (std::size_t offset = 0; offset < name.size();) {
        const utf8::Decoded decoded = utf8::decode_at(name, offset);
        offset += decoded.length;
        const char32_t c = decoded.code_point;
        if (!unicode::is_alphanumeric(c) && c != U'_' && c != U'.' && c != U'-' && c != U' ' && c != U'\t') {
            return false;
        }
    }
    return true;
}

std::optional<lint::Diagnostic> assignment_spacing_finding(std::string_view code, std::string_view s,
                                                           std::size_t line) {
    if (s.ends_with('\\')) return std::nullopt;
    const std::optional<syntax::OperatorMatch> match = syntax::find_assignment_operator(s);
    if (!match || !is_plain_assignment_name(s.substr(0, match->offset))) return std::nullopt;
    // name_end backs over the blanks before the operator, and value_start skips the blanks after
    // it. For "CC  :=gcc", the operator sits at offset 4, name_end is 2 and value_start is 6. The
    // gap "  :=" differs from " := ", so a finding is made.
    std::size_t name_end = match->offset;
    while (name_end > 0 && is_blank(s[name_end - 1])) --name_end;
    std::size_t value_start = match->offset + match->op.size();
    while (value_start < s.size() && is_blank(s[value_start])) ++value_start;
    std::string wanted(1, ' ');  // not `" " + std::string(...)`, which g++ 12 warns about (-Wrestrict) once inlined
    wanted += match->op;
    // An assignment with no value gets no trailing space: "X  =" is normalized to "X =".
    if (value_start < s.size()) wanted += ' ';
    if (s.substr(name_end, value_start - name_end) == wanted) return std::nullopt;
    // Columns are 1-based character counts. Continuing "CC  :=gcc", the start is 2+1 = 3 and the
    // end is 3+4 = 7, where the value begins. The edit rewrites columns 3 to 6 and gives "CC :=
    // gcc".
    const std::size_t start_column = utf8::char_count(s.substr(0, name_end)) + 1;
    const std::size_t end_column = start_column + utf8::char_count(s.substr(name_end, value_start - name_end));
    lint::Diagnostic finding =
        finding_at(code, "Use one space around the assignment operator", line, start_column, lint::Severity::Warning);
    finding.end_line = line;
    finding.end_column = end_column;
    finding.fix =
        single_edit_fix("Normalize assignment operator spacing", line, start_column, end_column, std::move(wanted));
    finding.fixable = true;
    return finding;
}

// Plain ASCII rule-header characters: no expansion, escape, pattern, wildcard, grouped target or
// target-specific assignment can hide among them.
bool is_plain_header(std::string_view head) {
    for (const char c : head) {
        // Only ASCII letters and digits pass, so the byte length of a passing header equals its
        // character count.
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric && c != '_' && c != '.' && c != '/' && c != '-' && c != ':' && c != '|' && !is_blank(c)) {
            return false;
        }
    }
    return true;
}

// The words of a plain header part joined by single spaces.
std::string joined_words(std::string_view part) {
    std::string joined;
    std::size_t offset = 0;
    while (offset < part.size()) {
        while (offset < part.size() && is_blank(part[offset])) ++offset;
        const std::size_t start = offset;
        while (offset < part.size() && !is_blank(part[offset])) ++offset;
        // Only trailing blanks lead here. For example, "  a   b " joins to "a b", and a part made
        // only of blanks gives an empty string.
        if (start == offset) break;
        if (!joined.empty()) joined += ' ';
        joined.append(part.substr(start, offset - start));
    }
    return joined;
}

std::optional<lint::Diagnostic> rule_header_finding(std::string_view code, std::string_view s, std::size_t line) {
    // A statement that begins with white space is left alone.
    if (s.empty() || white_space_length_at(s, 0) != 0) return std::nullopt;
    // The header ends at the first ';' (an inline recipe) or '#' (a comment), or else at the end
    // of the statement.
    const std::size_t head_end = std::min(s.find_first_of(";#"), s.size());
    const std::string_view head = s.substr(0, head_end);
    if (!is_plain_header(head)) return std::nullopt;
    const std::size_t colon = head.find(':');
    // Exactly one colon is required, so double-colon rules and headers with a second colon are
    // never rewritten.
    if (colon == std::string_view::npos || head.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
    const std::string targets = joined_words(head.substr(0, colon));
    if (targets.empty()) return std::nullopt;
    const std::string prerequisites = joined_words(head.substr(colon + 1));
    std::string wanted = targets + ":";
    if (!prerequisites.empty()) wanted += " " + prerequisites;
    // The head keeps the blanks before the ';' or '#', so the wanted text keeps exactly one. For
    // example, "all:foo   bar ;echo" has the 14-byte head "all:foo   bar " and the wanted text
    // "all: foo bar ".
    if (head_end < s.size()) wanted += ' ';  // before the inline recipe or comment
    if (head == wanted) return std::nullopt;
    lint::Diagnostic finding =
        finding_at(code, "Use consistent spacing in the static rule header", line, 1, lint::Severity::Warning);
    // The head is plain ASCII, so head.size() + 1 is the column just past it. That is 15 in the
    // example above.
    finding.fix =
        single_edit_fix("Normalize static rule header spacing", line, 1, head.size() + 1, std::move(wanted));
    finding.fixable = true;
    return finding;
}

// Where the parser cannot tell which recipe prefix is in force, a line that reads as a statement
// may be a recipe line to Make, whose text must stay as written.
bool prefix_in_doubt(const syntax::ParsedFile& parsed, std::size_t line) {
    // Line numbers are 1-based. A line outside the parsed physical lines is not treated as in
    // doubt.
    if (line == 0 || line > parsed.physical_lines.size()) return false;
    const syntax::PhysicalLine& physical = parsed.physical_lines[line - 1];
    return !physical.prefix_known || physical.prefix_indeterminate;
}

// Runs a per-line check over the single-line statements of one kind, in line order.
template <typename LineCheck>
std::vector<lint::Diagnostic> check_single_lines(const syntax::ParsedFile& parsed, std::string_view text,
                                                 syntax::LineKind kind, LineCheck line_check) {
    std::vector<lint::Diagnostic> findings;
    for (const syntax::LogicalLine& line : parsed.lines) {
        // Lines whose recipe prefix is in doubt are skipped before any text is read, so a possible
        // recipe line is never rewritten.
        if (line.kind.kind != kind || prefix_in_doubt(parsed, line.start_line())) continue;
        const std::optional<std::string_view> statement = single_line_statement(line, text);
        if (!statement) continue;
        if (std::optional<lint::Diagnostic> finding = line_check(*statement, line.start_line())) {
            findings.push_back(std::move(*finding));
        }
    }
    return findings;
}

}  // namespace

std::vector<lint::Diagnostic> AssignmentSpacingRule::check(const syntax::ParsedFile& parsed,
                                                           std::string_view text) const {
    // The lambda captures this only so it can pass the rule's code to the finding.
    return check_single_lines(parsed, text, syntax::LineKind::Assignment, [this](std::string_view s, std::size_t line) {
        return assignment_spacing_finding(code(), s, line);
    });
}

std::vector<lint::Diagnostic> RuleHeaderSpacingRule::check(const syntax::ParsedFile& parsed,
                                                           std::string_view text) const {
    return check_single_lines(parsed, text, syntax::LineKind::Rule, [this](std::string_view s, std::size_t line) {
        return rule_header_finding(code(), s, line);
    });
}

}  // namespace oxle::rules
