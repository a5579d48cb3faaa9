/*
 * Builds the unsafe fix that declares command targets .PHONY, in one of three placements.
 * phony_fix keeps the names that can be written as plain prerequisites and reads the .PHONY
 * declarations outside conditional blocks. Adjacent inserts new lines above the reported rules.
 * Top extends the first declaration or inserts one before the first rule. Auto chooses by how the
 * file already declares. Lines are wrapped at 120 characters counted as UTF-8 characters, and
 * inserted text uses the line ending of the line where it goes.
 */
#include "rules/phony_fix.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/utf8.h"
#include "base/white_space.h"
#include "rules/lines_inside_blocks.h"
#include "rules/phony_names.h"
#include "rules/phony_wrap.h"
#include "syntax/classify.h"
#include "syntax/parsed_file.h"
#include "syntax/reference_scan.h"

namespace oxle::rules {
namespace {

constexpr std::string_view kPhonyTarget = ".PHONY";
constexpr std::string_view kPhonyHead = ".PHONY:";
constexpr std::size_t kWidth = 120;
// Read specially by Make in a prerequisite list, beyond what plain_phony_names refuses.
constexpr std::string_view kSpecialInPrerequisites = "%:*?[]()";

// The names are the words after the separator, up to any top-level '#'.
PhonyDeclaration read_declaration(const syntax::LogicalLine& line, const syntax::RuleSeparator& separator) {
    const std::string_view rest = std::string_view(line.text).substr(separator.offset + separator.length);
    const std::optional<std::size_t> hash = syntax::find_top_level_char(rest, '#');
    const std::string_view words_part = rest.substr(0, hash.value_or(rest.size()));
    PhonyDeclaration declaration;
    declaration.start_line = line.start_line();
    declaration.end_line = line.end_line;
    declaration.has_comment = hash.has_value();
    std::optional<std::vector<std::string>> plain = plain_phony_names(words_part);
    // Only a single-colon, ungrouped declaration whose names parse as plain can be written to; the
    // others still record their split words.
    declaration.extendable = plain && separator.kind == syntax::SeparatorKind::Single && !separator.grouped;
    declaration.names = plain ? std::move(*plain) : syntax::split_make_words(words_part);
    return declaration;
}

// Physical line `number` (1-based) of the text without its terminator, or none past the end.
std::optional<std::string_view> text_line(std::string_view text, std::size_t number) {
    std::size_t start = 0;
    // Example: for text "a\nb\n", number 2 gives "b", while number 3 gives none because only the
    // empty tail after the final feed is left.
    for (std::size_t current = 1; current < number; ++current) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) return std::nullopt;
        start = feed + 1;
    }
    if (start == text.size() && number > 1) return std::nullopt;  // after a final line feed
    std::size_t end = std::min(text.find('\n', start), text.size());
    // A carriage return is dropped only when a line feed follows it.
    if (end > start && end < text.size() && text[end - 1] == '\r') --end;
    return text.substr(start, end - start);
}

lint::TextEdit insertion(std::size_t line, std::size_t column, std::string text) {
    return lint::TextEdit{line, column, line, column, std::move(text)};
}

lint::Fix unsafe_fix(std::string description, std::vector<lint::TextEdit> edits) {
    return lint::Fix{std::move(description), std::move(edits), lint::Applicability::Unsafe};
}

std::size_t char_count_with_spaces(const std::vector<std::string>& names) {
    // Each name costs one space plus its character count; {"all", "clean"} gives 4 + 6 = 10.
    return std::accumulate(names.begin(), names.end(), std::size_t{0},
                           [](std::size_t sum, const std::string& name) { return sum + 1 + utf8::char_count(name); });
}

// New ".PHONY:" lines above each reported rule; the targets of one rule share a line.
lint::Fix insert_phony_adjacent(const std::vector<const CommandTargetFinding*>& findings, std::string_view text,
                                std::string description) {
    std::map<std::size_t, std::vector<std::string>> names_by_line;
    // std::map keeps the edits in ascending line order.
    for (const CommandTargetFinding* finding : findings) names_by_line[finding->line].push_back(finding->name);
    std::vector<lint::TextEdit> edits;
    for (const auto& [line, names] : names_by_line) {
        // Column 1 inserts the new lines before the rule line's text.
        edits.push_back(insertion(line, 1, phony_lines(names, line_ending(text, line))));
    }
    return unsafe_fix(std::move(description), std::move(edits));
}

// The names added to one declaration: after its last name on its own line when they fit there,
// by rewriting it whole when it has no comment, else on new lines above it. A declaration whose
// names are not plain is never written to.
lint::Fix extend_phony_declaration(const PhonyDeclaration& declaration, const std::vector<std::string>& names,
                                   std::string_view text, std::string description) {
    const std::size_t start = declaration.start_line;
    // Appending needs a single physical line, and the whole line, comment included, is measured
    // against the width.
    if (declaration.extendable && start == declaration.end_line) {
        if (const std::optional<std::string_view> line = text_line(text, start)) {
            const std::optional<std::size_t> hash = syntax::find_top_level_char(*line, '#');
            const std::string_view code = trim_end(line->substr(0, hash.value_or(line->size())));
            if (utf8::char_count(*line) + char_count_with_spaces(names) <= kWidth) {
                return unsafe_fix(std::move(description),
                                  {insertion(start, utf8::char_count(code) + 1, fmt::format(" {}", fmt::join(names, " ")))});
            }
        }
    }
    if (declaration.extendable && !declaration.has_comment) {
        if (const std::optional<std::string_view> last = text_line(text, declaration.end_line)) {
            std::vector<std::string> merged = declaration.names;
            // Names already listed are not repeated, and repeats within `names` are dropped too.
            std::unordered_set<std::string_view> listed(declaration.names.begin(), declaration.names.end());
            for (const std::string& name : names) {
                if (listed.insert(name).second) merged.push_back(name);
            }
            // The edit replaces from column 1 of the first line to the end of the last, so the
            // last line's ending stays.
            lint::TextEdit rewrite{start, 1, declaration.end_line, utf8::char_count(*last) + 1,
                                   wrap_phony_declaration(merged, "", line_ending(text, start), kWidth)};
            return unsafe_fix(std::move(description), {std::move(rewrite)});
        }
    }
    // Otherwise new lines go above the declaration and leave it untouched.
    return unsafe_fix(std::move(description), {insertion(start, 1, phony_lines(names, line_ending(text, start)))});
}

// The line itself, or when it lies inside a conditional block the opening line of the outermost
// one: a declaration inserted there is read by Make whichever branch is taken.
std::size_t line_outside_blocks(const syntax::ParsedFile& parsed, std::size_t line) {
    return LinesInsideBlocks(syntax::conditional_index(parsed)).outermost_opening(line).value_or(line);
}

std::size_t first_rule_line(const syntax::ParsedFile& parsed) {
    if (parsed.rules.empty()) return 1;
    return std::ranges::min(parsed.rules, {}, &syntax::RuleDecl::line).line;
}

const PhonyDeclaration& declaration_listing_most(const std::vector<PhonyDeclaration>& declarations) {
    const PhonyDeclaration* most = &declarations.front();
    for (const PhonyDeclaration& declaration : declarations) {
        // Strictly greater keeps the earliest of tied declarations. The vector must not be empty
        // because front() is read first.
        if (declaration.names.size() > most->names.size()) most = &declaration;
    }
    return *most;
}

}  // namespace

std::optional<syntax::RuleSeparator> phony_rule_separator(const syntax::LogicalLine& line) {
    if (line.kind.kind != syntax::LineKind::Rule) return std::nullopt;
    const syntax::RuleSeparator separator = syntax::find_rule_separator(line.text);
    // Only lines whose trimmed text before the separator is exactly .PHONY qualify.
    if (!separator.found() || trim(std::string_view(line.text).substr(0, separator.offset)) != kPhonyTarget) {
        return std::nullopt;
    }
    return separator;
}

std::vector<PhonyDeclaration> phony_declarations(const syntax::ParsedFile& parsed) {
    std::vector<PhonyDeclaration> declarations;
    std::optional<LinesInsideBlocks> inside_blocks;  // built once a .PHONY line is met
    for (const syntax::LogicalLine& line : parsed.lines) {
        const std::optional<syntax::RuleSeparator> separator = phony_rule_separator(line);
        if (!separator) continue;
        // The conditional index is built only for files that have a .PHONY line.
        if (!inside_blocks) inside_blocks.emplace(syntax::conditional_index(parsed));
        // Declarations inside conditional blocks are left out.
        if (inside_blocks->contains(line.start_line())) continue;
        declarations.push_back(read_declaration(line, *separator));
    }
    return declarations;
}

bool declares_phony_with_double_colon(const syntax::ParsedFile& parsed) {
    return std::ranges::any_of(parsed.lines, [](const syntax::LogicalLine& line) {
        const std::optional<syntax::RuleSeparator> separator = phony_rule_separator(line);
        return separator && separator->kind == syntax::SeparatorKind::Double;
    });
}

bool is_writable_phony_name(std::string_view name) {
    // One plain name as every rewrite of a declaration requires, and none of the characters that
    // make a prerequisite word a pattern, a wildcard or an archive member.
    const std::optional<std::vector<std::string>> names = plain_phony_names(name);
    // Example: "clean" passes, while "a b", "~x" and "%.o" fail.
    if (!names || names->size() != 1 || names->front() != name || name.starts_with('~')) return false;
    return name.find_first_of(kSpecialInPrerequisites) == std::string_view::npos;
}

std::string phony_lines(const std::vector<std::string>& names, std::string_view ending) {
    std::string result;
    std::string current(kPhonyHead);
    std::size_t current_length = kPhonyHead.size();
    for (const std::string& name : names) {
        const std::size_t length = utf8::char_count(name);
        // A line always takes at least one name, so a name longer than the width still gets a line
        // of its own.
        if (current_length + 1 + length > kWidth && current != kPhonyHead) {
            result += current;
            result += ending;
            current.assign(kPhonyHead);
            current_length = kPhonyHead.size();
        }
        current += ' ';
        current += name;
        current_length += 1 + length;
    }
    result += current;
    result += ending;
    return result;
}

std::optional<lint::Fix> phony_fix(const syntax::ParsedFile& parsed, const std::vector<CommandTargetFinding>& findings,
                                   std::string_view text, lint::PhonyPlacement placement) {
    std::vector<const CommandTargetFinding*> declared;
    std::vector<std::string> names;
    for (const CommandTargetFinding& finding : findings) {
        // Names that cannot be written are left out of the fix but stay in the diagnostic.
        if (!is_writable_phony_name(finding.name)) continue;
        declared.push_back(&finding);
        names.push_back(finding.name);
    }
    if (names.empty()) return std::nullopt;
    std::string description = fmt::format("Declare {} as .PHONY", fmt::join(names, " "));
    const std::vector<PhonyDeclaration> declarations = phony_declarations(parsed);
    switch (placement) {
        case lint::PhonyPlacement::Adjacent:
            return insert_phony_adjacent(declared, text, std::move(description));
        case lint::PhonyPlacement::Top: {
            if (!declarations.empty()) {
                // Top writes into the first declaration in file order.
                return extend_phony_declaration(declarations.front(), names, text, std::move(description));
            }
            const std::size_t line = line_outside_blocks(parsed, first_rule_line(parsed));
            const std::string_view ending = line_ending(text, line);
            std::string declaration = wrap_phony_declaration(names, "", ending, kWidth);
            declaration += ending;
            return unsafe_fix(std::move(description), {insertion(line, 1, std::move(declaration))});
        }
        case lint::PhonyPlacement::Auto:
            break;
    }
    // Auto follows the file: two or more declarations of at most one name each lead to adjacent
    // lines, and otherwise the declaration listing the most names is extended.
    const bool only_single_names =
        std::ranges::all_of(declarations, [](const PhonyDeclaration& d) { return d.names.size() < 2; });
    if (declarations.size() >= 2 && only_single_names) {
        return insert_phony_adjacent(declared, text, std::move(description));
    }
    if (!declarations.empty()) {
        return extend_phony_declaration(declaration_listing_most(declarations), names, text, std::move(description));
    }
    // With no declaration, new lines go above the rule of the first writable finding, moved out of
    // any conditional block.
    const std::size_t line = line_outside_blocks(parsed, declared.front()->line);
    return unsafe_fix(std::move(description), {insertion(line, 1, phony_lines(names, line_ending(text, line)))});
}

}  // namespace oxle::rules
