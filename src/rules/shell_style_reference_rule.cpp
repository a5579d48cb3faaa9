#include "rules/shell_style_reference_rule.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.h"
#include "rules/loop_variables.h"
#include "rules/shell_reference_scopes.h"
#include "syntax/parsed_file.h"
#include "syntax/reference_scan.h"

namespace oxle::rules {

namespace {

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// The part of a physical line the rule reads, and where its recipe text starts, if it has any.
struct ScannedLine {
    std::string_view text;
    std::optional<std::size_t> recipe_start;  // byte offset
};

// Recipe lines and define bodies are read whole; other lines up to a comment, except that a
// rule line's inline recipe keeps its '#'.
ScannedLine scanned_part(std::string_view content, syntax::PhysicalClass line_class, bool recipe_line) {
    if (recipe_line) return {content, 0};
    if (line_class == syntax::PhysicalClass::DefineBody) return {content, std::nullopt};
    const std::string_view before_comment = content.substr(0, syntax::find_top_level_char(content, '#').value_or(content.size()));
    if (line_class == syntax::PhysicalClass::Rule) {
        if (auto semicolon = syntax::find_top_level_char(before_comment, ';')) return {content, *semicolon + 1};
    }
    return {before_comment, std::nullopt};
}

// Character columns of byte offsets met in ascending order, counting only the bytes between one
// question and the next, so that a long line with many findings stays linear.
class ColumnCursor {
public:
    ColumnCursor(std::string_view text, std::size_t first_column) : text_(text), column_(first_column) {}

    std::size_t at(std::size_t offset) {
        column_ += utf8::char_count(text_.substr(offset_, offset - offset_));
        offset_ = offset;
        return column_;
    }

private:
    std::string_view text_;
    std::size_t offset_ = 0;
    std::size_t column_;
};

lint::Diagnostic shell_style_finding(std::string_view name, std::size_t line, std::size_t column, bool in_recipe_text) {
    lint::Diagnostic finding;
    finding.code = "MK211";
    finding.message = fmt::format("'${}' reads the variable '{}' and the literal text '{}'", name, name.substr(0, 1),
                                  name.substr(1));
    finding.severity = lint::Severity::Warning;
    finding.line = line;
    finding.column = column;
    finding.end_line = line;
    finding.end_column = column + 1 + name.size();  // the '$' and an ASCII name
    if (in_recipe_text) return finding;             // a shell variable there wants "$$", not "$()"
    finding.fix = lint::Fix{fmt::format("Read '{}' as one variable", name),
                            {lint::TextEdit{line, column, line, *finding.end_column, fmt::format("$({})", name)}},
                            lint::Applicability::Unsafe};
    finding.fixable = true;
    return finding;
}

// Whether every "(" and "{" of the text has a closer of its kind, paired as ReferenceTermination
// pairs them (each kind on its own, a closer with nothing open ignored): then every bracketed
// reference in it ends, and most lines need no more than this one pass.
bool all_openers_closed(std::string_view text) {
    std::size_t parens = 0;
    std::size_t braces = 0;
    for (char c : text) {
        switch (c) {
            case '(': ++parens; break;
            case ')': parens -= parens > 0; break;
            case '{': ++braces; break;
            case '}': braces -= braces > 0; break;
            default: break;
        }
    }
    return parens == 0 && braces == 0;
}

// What decides whether the one-letter variable of a reference is known where it stands.
struct KnownNames {
    ShellReferenceScopes scopes;
    LoopVariables loops;
};

void scan_line(const syntax::ParsedFile& parsed, const syntax::PhysicalLine& physical, KnownNames& known,
               std::vector<lint::Diagnostic>& findings) {
    ShellReferenceScopes& scopes = known.scopes;
    const std::size_t line = physical.line;
    const std::string_view content = std::string_view(parsed.text).substr(
        physical.start_offset, physical.content_end_offset - physical.start_offset);
    const ScannedLine scanned = scanned_part(content, physical.physical_class, scopes.is_recipe_line(line));
    const std::string_view text = scanned.text;
    const bool has_recipe_targets = scopes.has_recipe_targets(line);
    ColumnCursor columns(content, physical.content_start().column);
    std::optional<bool> all_closed;                            // for lines with bracketed references
    std::optional<syntax::ReferenceTermination> termination;  // for those with an unclosed opener
    std::size_t position = 0;
    while (true) {
        const std::size_t dollar = text.find('$', position);
        if (dollar == std::string_view::npos || dollar + 1 >= text.size()) return;
        const char next = text[dollar + 1];
        if (next == '(' || next == '{') {
            if (!all_closed) all_closed = all_openers_closed(text);
            if (!*all_closed) {
                if (!termination) termination.emplace(text);
                if (!termination->is_terminated(dollar)) return;
            }
            position = dollar + 2;  // what a call or a bracketed name holds is read too
            continue;
        }
        const std::size_t length = *syntax::reference_length(text, dollar);  // "$x" always ends
        if (!is_name_start(next)) {
            position = dollar + length;
            continue;
        }
        std::size_t name_end = dollar + 2;
        while (name_end < text.size() && is_name_char(text[name_end])) ++name_end;
        if (name_end - dollar == 2) {
            position = dollar + length;
            continue;
        }
        const bool in_recipe_text = scanned.recipe_start && dollar >= *scanned.recipe_start;
        if (scopes.is_known(next, line, in_recipe_text && has_recipe_targets) ||
            known.loops.is_bound(next, physical.start_offset + dollar)) {
            position = dollar + 2;
            continue;
        }
        const std::string_view name = text.substr(dollar + 1, name_end - dollar - 1);
        findings.push_back(shell_style_finding(name, line, columns.at(dollar), in_recipe_text));
        position = name_end;
    }
}

// Whether the text holds a reference the scan could report: a '$' that starts a reference (the
// last of an odd run, as "$$" pairs read left to right) followed by a name of two characters or
// more. Most lines and most files hold none and skip the scan.
bool may_hold_shell_style_reference(std::string_view text) {
    std::size_t position = 0;
    while (true) {
        const std::size_t run_start = text.find('$', position);
        if (run_start == std::string_view::npos) return false;
        std::size_t run_end = run_start + 1;
        while (run_end < text.size() && text[run_end] == '$') ++run_end;
        const bool starts_reference = (run_end - run_start) % 2 == 1;
        if (starts_reference && run_end + 1 < text.size() && is_name_start(text[run_end]) &&
            is_name_char(text[run_end + 1])) {
            return true;
        }
        position = run_end;
    }
}

bool is_skipped(syntax::PhysicalClass line_class) {
    return line_class == syntax::PhysicalClass::Blank || line_class == syntax::PhysicalClass::Comment ||
           line_class == syntax::PhysicalClass::Endef;
}

}  // namespace

std::vector<lint::Diagnostic> ShellStyleReferenceRule::check(const syntax::ParsedFile& parsed,
                                                             std::string_view) const {
    std::vector<lint::Diagnostic> findings;
    const std::string_view text = parsed.text;
    if (!may_hold_shell_style_reference(text)) return findings;
    KnownNames known{ShellReferenceScopes(parsed), LoopVariables(parsed)};
    for (const syntax::PhysicalLine& physical : parsed.physical_lines) {
        if (is_skipped(physical.physical_class)) continue;
        const std::string_view content =
            text.substr(physical.start_offset, physical.content_end_offset - physical.start_offset);
        if (may_hold_shell_style_reference(content)) scan_line(parsed, physical, known, findings);
    }
    return findings;
}

}  // namespace oxle::rules
