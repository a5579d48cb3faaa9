/*
 * Reports MK202 warnings, one for each assignment whose value holds an absolute path word and one
 * for each recipe line whose command does. Each finding sits at its own item's line and column.
 */
#include "rules/absolute_path_rule.h"

#include <fmt/format.h>

#include "base/utf8.h"
#include "base/white_space.h"
#include "rules/rule_support.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {
namespace {

// Words are cut at white space only, not the Make way: "$(call f, /x)" holds the word "/x)".
bool holds_absolute_path_word(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        while (const std::size_t blank = white_space_length_at(text, at)) at += blank;
        if (at >= text.size()) break;
        const std::size_t end = find_white_space(text, at);
        if (is_absolute_path_word(text.substr(at, end - at))) return true;
        at = end;
    }
    return false;
}

}  // namespace

bool is_absolute_path_word(std::string_view word) {
    // "/usr" passes, while "/" alone and "//host" do not. A longer word that starts with "/" is
    // decided here, without the drive test.
    if (word.size() > 1 && word[0] == '/') return word[1] != '/';
    if (word.empty()) return false;
    // The drive letter may be a multi-byte UTF-8 character, so ':' is looked for right after its
    // full length. For "C:\tools", second is 1, and bytes 1 and 2 are ':' and '\'. The length test
    // keeps both reads inside the word.
    const std::size_t second = utf8::sequence_length(static_cast<unsigned char>(word[0]));
    return second + 1 < word.size() && word[second] == ':' && word[second + 1] == '\\';
}

std::vector<lint::Diagnostic> AbsolutePathRule::check(const syntax::ParsedFile& parsed, std::string_view) const {
    std::vector<lint::Diagnostic> findings;
    for (const syntax::Assignment& assignment : parsed.assignments) {
        if (!holds_absolute_path_word(assignment.value)) continue;
        findings.push_back(finding_at(code(), fmt::format("Variable '{}' contains hardcoded absolute path", assignment.name),
                                      assignment.line, assignment.column, lint::Severity::Warning));
    }
    for (const syntax::RuleDecl& rule : parsed.rules) {
        for (const syntax::RecipeLine& recipe : rule.recipe) {
            if (!holds_absolute_path_word(recipe.command)) continue;
            findings.push_back(finding_at(code(), "Recipe contains hardcoded absolute path", recipe.line,
                                          recipe.column, lint::Severity::Warning));
        }
    }
    return findings;
}

}  // namespace oxle::rules
