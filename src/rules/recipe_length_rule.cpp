/*
 * MK104 counts, for each rule, the recipe lines that are active and hold a real command. It
 * reports the rule at its own position when that count exceeds state_.max_lines. The inactive
 * start lines are collected once per file, in source order, so that each recipe line is looked up
 * with a binary search.
 */
#include "rules/recipe_length_rule.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/white_space.h"
#include "rules/rule_support.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {
namespace {

// Start lines of the logical lines the parser knows to be switched off, ascending (the lines are
// in source order).
std::vector<std::size_t> inactive_start_lines(const syntax::ParsedFile& parsed) {
    std::vector<std::size_t> lines;
    for (const syntax::LogicalLine& line : parsed.lines) {
        if (line.branch == syntax::StaticBranch::Inactive) lines.push_back(line.start_line());
    }
    return lines;
}

// A command counts when one of its pieces holds something other than blanks or a shell comment.
bool counts_as_command(std::string_view command) {
    std::size_t start = 0;
    // Running to start == size makes the piece after the last newline, possibly empty, get
    // checked; e.g. 'a\n# c' yields pieces 'a' and '# c' and counts.
    while (start <= command.size()) {
        // npos is clamped to the size, so the last piece runs to the end.
        const std::size_t feed = std::min(command.find('\n', start), command.size());
        std::string_view piece = command.substr(start, feed - start);
        // The CR of a CRLF ending is dropped before the blank test.
        if (piece.ends_with('\r')) piece.remove_suffix(1);
        piece = trim_start(piece);
        // After leading blanks, a piece counts unless it starts with '#'; e.g. ' # note' is only a
        // comment.
        if (!piece.empty() && piece.front() != '#') return true;
        start = feed + 1;
    }
    return false;
}

std::size_t logical_command_count(const syntax::RuleDecl& rule, const std::vector<std::size_t>& inactive) {
    std::size_t count = 0;
    for (const syntax::RecipeLine& recipe : rule.recipe) {
        // Lines in a switched-off branch are skipped, matched by the recipe's start line.
        if (std::binary_search(inactive.begin(), inactive.end(), recipe.line)) continue;
        if (counts_as_command(recipe.command)) ++count;
    }
    return count;
}

}  // namespace

std::vector<lint::Diagnostic> RecipeLengthRule::check(const syntax::ParsedFile& parsed, std::string_view) const {
    std::vector<lint::Diagnostic> findings;
    const std::vector<std::size_t> inactive = inactive_start_lines(parsed);
    for (const syntax::RuleDecl& rule : parsed.rules) {
        // A rule without a recipe cannot exceed the maximum, so it is skipped.
        if (rule.recipe.empty()) continue;
        const std::size_t count = logical_command_count(rule, inactive);
        // The limit is inclusive: with max_lines 5, five commands pass and six are reported.
        if (count <= state_.max_lines) continue;
        findings.push_back(finding_at(code(),
                                      fmt::format("Recipe has {} logical command lines (maximum {}); consider "
                                                  "extracting a script",
                                                  count, state_.max_lines),
                                      rule.line, rule.column, lint::Severity::Warning));
    }
    return findings;
}

}  // namespace oxle::rules
