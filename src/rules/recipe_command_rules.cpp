/*
 * Implements MK203 and MK212 on top of the shell tokenizer and for_each_command_word, which is
 * given a predicate naming the words to pass over. MK203 reports the first direct make call of
 * each recipe line. When that line is a single physical line, it also offers an unsafe fix that
 * replaces every call with $(MAKE). MK212 reports each recipe line, other than a rule's last,
 * whose last command is cd; shell comments are blanked first so their text is never read as
 * commands. It stays silent when .ONESHELL is set, in the file for the per-file check or in any
 * file for the project check.
 */
#include "rules/recipe_command_rules.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "base/utf8.h"
#include "project/project.h"
#include "rules/rule_support.h"
#include "rules/shell_words.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {
namespace {

// Compared with the last path component only, so a path ending in /make matches; the comparison is
// case-sensitive.
constexpr std::array<std::string_view, 4> kMakeCommands = {"make", "gmake", "make.exe", "gmake.exe"};
// Words that run the command after them; their own options are not passed over.
constexpr std::array<std::string_view, 5> kCommandPrefixes = {"env", "exec", "sudo", "time", "command"};

constexpr std::string_view kMakeReplacement = "$(MAKE)";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Both kinds of word are passed over in search of the real command, so 'CC=gcc env make' still
// reaches make.
bool is_assignment_or_prefix(const ShellWord& word) {
    return is_shell_assignment(word.text) || std::ranges::find(kCommandPrefixes, word.text) != kCommandPrefixes.end();
}

// Byte offsets into the command, end exclusive.
struct Hit {
    std::size_t start = 0;
    std::size_t end = 0;
};

// The command words of a recipe command that run make, in order.
std::vector<Hit> direct_make_calls(std::string_view command) {
    std::vector<Hit> hits;
    if (!may_hold_word(command, "make")) return hits;  // every name of make holds it
    const std::vector<ShellToken> tokens = tokenize_shell_words(command);
    for_each_command_word(tokens, is_assignment_or_prefix, [&](const ShellWord& word) {
        // Both the word's text and its raw source bytes are tested; a match on either counts as a
        // hit.
        if (is_make_command(word.text) || is_make_command(command.substr(word.start, word.end - word.start))) {
            hits.push_back({word.start, word.end});
        }
    });
    return hits;
}

// Offsets are bytes, but columns count UTF-8 characters; e.g. column 2 and command 'é make' with
// offset 3 gives 2 + 2 = 4, since 'é' is two bytes.
std::size_t column_of(const syntax::RecipeLine& recipe, std::size_t offset) {
    return recipe.column + utf8::char_count(std::string_view(recipe.command).substr(0, offset));
}

// Every hit replaced by $(MAKE); only for a command on one physical line, where columns in the
// command are columns of that line.
lint::Fix make_variable_fix(const syntax::RecipeLine& recipe, const std::vector<Hit>& hits) {
    lint::Fix fix;
    fix.description = "Replace direct Make invocation with $(MAKE)";
    fix.applicability = lint::Applicability::Unsafe;
    for (const Hit& hit : hits) {
        fix.edits.push_back(lint::TextEdit{recipe.line, column_of(recipe, hit.start), recipe.line,
                                           column_of(recipe, hit.end), std::string(kMakeReplacement)});
    }
    return fix;
}

std::optional<lint::Diagnostic> recursive_make_finding(std::string_view code, const syntax::RecipeLine& recipe) {
    const std::vector<Hit> hits = direct_make_calls(recipe.command);
    if (hits.empty()) return std::nullopt;
    const std::string_view command = recipe.command;
    const Hit& first = hits.front();
    // The first hit's byte offset is mapped to a line and column, counted from the recipe's own
    // start.
    const auto [line, column] = line_column_at(recipe.line, recipe.column, command, first.start);
    lint::Diagnostic finding =
        finding_at(code, "Use $(MAKE) instead of invoking make directly", line, column, lint::Severity::Warning);
    finding.end_line = line;
    // The range ends after the first hit's characters, on the same line.
    finding.end_column = column + utf8::char_count(command.substr(first.start, first.end - first.start));
    // The fix is only offered on a single physical line, because make_variable_fix puts every edit
    // on recipe.line.
    if (recipe.line == recipe.end_line) {
        finding.fix = make_variable_fix(recipe, hits);
        finding.fixable = true;
    }
    return finding;
}

// The command with every shell comment turned into spaces, byte for byte, so that offsets stay.
std::string blank_shell_comments(std::string_view command) {
    std::string copy;
    copy.reserve(command.size());
    // quote holds the open quote character or 0; inside single quotes a backslash escapes nothing.
    char quote = 0;
    bool escape_pending = false;
    bool word_start = true;
    bool in_comment = false;
    for (std::size_t offset = 0; offset < command.size();) {
        // Whole UTF-8 sequences are copied or blanked at once, so a commented 'é' becomes two
        // spaces and later offsets do not shift.
        const std::size_t length = utf8::sequence_length(static_cast<unsigned char>(command[offset]));
        const std::string_view bytes = command.substr(offset, length);
        const char c = command[offset];
        offset += bytes.size();
        if (in_comment) {
            // A newline ends the comment and is kept, and the next line begins at a word start.
            if (c == '\n') {
                copy += c;
                in_comment = false;
                word_start = true;
            } else {
                copy.append(bytes.size(), ' ');
            }
        } else if (escape_pending) {
            copy += bytes;
            escape_pending = false;
            // An escaped newline is a line continuation, so a word start before it survives; any
            // other escaped character is part of a word.
            word_start = word_start && c == '\n';
        } else if (c == '\\' && quote != '\'') {
            copy += c;
            escape_pending = true;
        } else if (c == '#' && quote == 0 && word_start) {
            // The '#' itself becomes one space.
            copy += ' ';
            in_comment = true;
        } else {
            copy += bytes;
            const bool outside_quotes = quote == 0;
            if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            } else if (quote != 0 && c == quote) {
                quote = 0;
            }
            // Only blanks, newlines and the & ; | operators outside quotes start a new word; e.g.
            // 'a;#x' blanks '#x' but 'a#x' keeps it.
            word_start = outside_quotes && (c == '\t' || c == '\n' || c == ' ' || c == '&' || c == ';' || c == '|');
        }
    }
    return copy;
}

bool is_assignment(const ShellWord& word) { return is_shell_assignment(word.text); }

void append_lost_cd_findings(std::string_view code, const syntax::ParsedFile& parsed,
                             std::vector<lint::Diagnostic>& findings) {
    for (const syntax::RuleDecl& rule : parsed.rules) {
        // A one-line recipe has no next line on which the directory could be lost.
        if (rule.recipe.size() < 2) continue;
        // The last line is never checked, since no line runs after it.
        for (std::size_t i = 0; i + 1 < rule.recipe.size(); ++i) {
            const syntax::RecipeLine& recipe = rule.recipe[i];
            const CdCommand cd = last_command_is_cd(recipe.command);
            if (!cd.is_cd) continue;
            const auto [line, column] = line_column_at(recipe.line, recipe.column, recipe.command, cd.offset);
            findings.push_back(finding_at(code, "The directory this line changes to is gone when the next line runs",
                                          line, column, lint::Severity::Warning));
        }
    }
}

}  // namespace

bool is_make_command(std::string_view word) {
    // Both slash kinds separate path components, so Windows paths match as well.
    const std::size_t slash = word.find_last_of("/\\");
    const std::string_view last = slash == std::string_view::npos ? word : word.substr(slash + 1);
    return std::ranges::find(kMakeCommands, last) != kMakeCommands.end();
}

bool is_shell_assignment(std::string_view word) {
    const std::size_t equals = word.find('=');
    // No '=', an empty name or a leading digit rejects the word; e.g. '=1' and '2X=1' are rejected
    // and 'X_1=a' is accepted.
    if (equals == std::string_view::npos || equals == 0 || is_ascii_digit(word[0])) return false;
    return std::ranges::all_of(word.substr(0, equals),
                               [](char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; });
}

CdCommand last_command_is_cd(std::string_view command) {
    if (!may_hold_word(command, "cd")) return {};
    // Comments are blanked first so a cd inside a comment is not seen, with offsets unchanged.
    const std::vector<ShellToken> tokens = tokenize_shell_words(blank_shell_comments(command));
    CdCommand last;
    for_each_command_word(tokens, is_assignment, [&](const ShellWord& word) {
        // Each command word overwrites the previous one, so after the walk only the final one
        // counts; e.g. 'cd a && make' ends on make, not a cd.
        last = CdCommand{word.text == "cd", word.start};
    });
    // The offset is reset so that a result without a cd always reads as false with offset 0.
    if (!last.is_cd) last.offset = 0;
    return last;
}

std::vector<lint::Diagnostic> RecursiveMakeRule::check(const syntax::ParsedFile& parsed, std::string_view) const {
    std::vector<lint::Diagnostic> findings;
    for (const syntax::RuleDecl& rule : parsed.rules) {
        for (const syntax::RecipeLine& recipe : rule.recipe) {
            // Each recipe line yields at most one finding, placed on its first hit.
            if (auto finding = recursive_make_finding(code(), recipe)) findings.push_back(std::move(*finding));
        }
    }
    return findings;
}

std::vector<lint::Diagnostic> LostDirectoryChangeRule::check(const syntax::ParsedFile& parsed,
                                                             std::string_view) const {
    std::vector<lint::Diagnostic> findings;
    // With .ONESHELL, every recipe line runs in one shell, so a cd carries over and nothing is
    // reported.
    if (!parsed.oneshell) append_lost_cd_findings(code(), parsed, findings);
    return findings;
}

std::vector<lint::Diagnostic> LostDirectoryChangeRule::check_project(const project::Project& project) const {
    std::vector<lint::Diagnostic> findings;
    const auto& files = project.files;
    // One .ONESHELL in any file silences the check for the whole project.
    if (std::ranges::any_of(files, [](const project::ProjectFile& file) { return file.parsed.oneshell; })) {
        return findings;
    }
    for (const project::ProjectFile& file : files) {
        const std::size_t first = findings.size();
        append_lost_cd_findings(code(), file.parsed, findings);
        // Only the findings just appended are given this file's path.
        for (std::size_t i = first; i < findings.size(); ++i) findings[i].path = file.path;
    }
    return findings;
}

}  // namespace oxle::rules
