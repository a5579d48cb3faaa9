#include "rules/recipe_tab_rule.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "base/utf8.h"
#include "rules/refused_lines.h"
#include "syntax/classify.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {

namespace {

struct PrefixInForce {
    char32_t character = U'\t';
    bool known = true;
    bool indeterminate = false;
};

// The recipe prefix on a 1-based physical line; a line the file does not have reads as the
// default tab.
PrefixInForce prefix_on_line(const syntax::ParsedFile& parsed, std::size_t line) {
    if (line == 0 || line > parsed.physical_lines.size()) return {};
    const syntax::PhysicalLine& physical = parsed.physical_lines[line - 1];
    return {physical.recipe_prefix, physical.prefix_known, physical.prefix_indeterminate};
}

// The first line holding an include directive; an included file may set another prefix for
// every line after it.
std::size_t first_include_line(const syntax::ParsedFile& parsed) {
    std::size_t first = std::numeric_limits<std::size_t>::max();
    for (const syntax::IncludeDecl& include : parsed.includes) first = std::min<std::size_t>(first, include.line);
    return first;
}

// A line indented with spaces is no recipe line to Make: Make reads it while reading the file.
// When its code holds a reference, that reading can do something (print, fail, eval, define a
// rule once expanded), so turning it into a command changes what Make does, unless the
// expansion is known to be one that stops Make with "missing separator". Without a reference
// such a line always stops Make so, and the fix only mends it.
bool read_when_parsed(const syntax::RecipeLine& recipe) {
    return syntax::contains_variable_reference(syntax::code_before_comment(recipe.command));
}

// The text Make expands when it reads the line: all of it after the indentation, flags
// included, without its comment.
std::string_view code_read_by_make(const syntax::ParsedFile& parsed, const syntax::RecipeLine& recipe) {
    if (recipe.line == 0 || recipe.line > parsed.physical_lines.size()) return recipe.command;
    const syntax::PhysicalLine& physical = parsed.physical_lines[recipe.line - 1];
    const std::string_view content =
        parsed.text.substr(physical.start_offset, physical.content_end_offset - physical.start_offset);
    return syntax::code_before_comment(content.substr(std::min(recipe.prefix.size(), content.size())));
}

lint::Diagnostic space_indent_finding(const syntax::RecipeLine& recipe, PrefixInForce prefix, bool offer_fix,
                                      bool safe) {
    const std::uint64_t end_column = utf8::char_count(recipe.prefix) + 1;
    lint::Diagnostic diagnostic;
    diagnostic.code = "MK001";
    diagnostic.severity = lint::Severity::Error;
    diagnostic.line = recipe.line;
    diagnostic.column = 1;
    diagnostic.end_line = recipe.line;
    diagnostic.end_column = end_column;
    if (!offer_fix) {
        diagnostic.message = "Recipe must be indented with the active recipe prefix, not spaces";
        return diagnostic;
    }
    const std::string prefix_text = utf8::encode(prefix.character);
    lint::Fix fix;
    if (prefix.character == U'\t') {
        diagnostic.message = "Recipe must be indented with tab, not spaces";
        fix.description = "Replace spaces with tab";
    } else {
        diagnostic.message =
            fmt::format("Recipe must be indented with the recipe prefix '{}', not spaces", prefix_text);
        fix.description = fmt::format("Replace spaces with the recipe prefix '{}'", prefix_text);
    }
    fix.edits.push_back(lint::TextEdit{.start_line = recipe.line,
                                       .start_column = 1,
                                       .end_line = recipe.line,
                                       .end_column = end_column,
                                       .replacement = prefix_text});
    fix.applicability = safe ? lint::Applicability::Safe : lint::Applicability::Unsafe;
    diagnostic.fix = std::move(fix);
    diagnostic.fixable = true;
    return diagnostic;
}

}  // namespace

std::vector<lint::Diagnostic> RecipeTabRule::check(const syntax::ParsedFile& parsed, std::string_view) const {
    struct Reported {
        const syntax::RecipeLine* recipe;
        PrefixInForce prefix;
        bool offer_fix;
    };
    std::vector<Reported> reported;
    std::vector<ReadLine> to_judge;  // fixed lines whose reading Make may take
    const std::size_t first_include = first_include_line(parsed);
    for (const syntax::RuleDecl& rule : parsed.rules) {
        for (const syntax::RecipeLine& recipe : rule.recipe) {
            // A prefix that begins with a tab or the recipe prefix is correct whatever follows it.
            if (recipe.inline_ || recipe.prefix.empty() || recipe.prefix.front() != ' ') continue;
            const PrefixInForce prefix = prefix_on_line(parsed, recipe.line);
            if (prefix.indeterminate) continue;
            const bool offer_fix = prefix.known && first_include >= recipe.line;
            reported.push_back({&recipe, prefix, offer_fix});
            // A continued line is left unsafe: Make joins it otherwise than a recipe line.
            if (offer_fix && read_when_parsed(recipe) && recipe.end_line == recipe.line) {
                to_judge.push_back({recipe.line, code_read_by_make(parsed, recipe)});
            }
        }
    }
    std::sort(to_judge.begin(), to_judge.end(), [](const ReadLine& a, const ReadLine& b) { return a.line < b.line; });
    const std::vector<bool> refused = refused_by_make(parsed, to_judge);
    auto is_refused = [&](std::size_t line) {
        auto found = std::lower_bound(to_judge.begin(), to_judge.end(), line,
                                      [](const ReadLine& a, std::size_t l) { return a.line < l; });
        return found != to_judge.end() && found->line == line && refused[found - to_judge.begin()];
    };
    std::vector<lint::Diagnostic> findings;
    findings.reserve(reported.size());
    for (const Reported& r : reported) {
        const bool safe = !read_when_parsed(*r.recipe) || is_refused(r.recipe->line);
        findings.push_back(space_indent_finding(*r.recipe, r.prefix, r.offer_fix, safe));
    }
    return findings;
}

}  // namespace oxle::rules
