/*
 * Turns single statement texts into records: recipe lines with their leading flags, assignments
 * with modifiers, name and value, rule lines split into targets, prerequisites, static pattern,
 * target-specific assignment or inline recipe, define headers, and include operands cut into
 * words. A rule line goes through split_rule_line, then lay_out_rule_rest, then build_rule_decl,
 * which hands an assignment part to parse_assignment and an inline recipe to parse_recipe_line.
 * The overloads that take an operator match, separator or layout let a caller reuse what the line
 * pass already found instead of searching again. Columns count UTF-8 characters, not bytes.
 */
#include "syntax/records.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "base/utf8.h"
#include "base/white_space.h"
#include "syntax/classify.h"
#include "syntax/reference_scan.h"

namespace oxle::syntax {

namespace {

// The next word of a text separated by whitespace, nothing escaped, from `position` on; empty
// when none is left. The modifier scan of an assignment looks at plain words only.
std::string_view next_white_space_word(std::string_view text, std::size_t& position) {
    // Position is first moved past leading white space, so it marks the word's start; at the end
    // of the text the word is empty and position equals text.size().
    std::string_view rest = trim_start(text.substr(position));
    position = text.size() - rest.size();
    std::size_t end = find_white_space(text, position);
    std::string_view word = text.substr(position, end - position);
    position = end;
    return word;
}

struct ModifierFlags {
    bool export_ = false;
    bool unexport = false;
    bool override = false;
    bool private_ = false;

    // Sets the flag the word names; false when the word is no modifier.
    bool take(std::string_view word) {
        // Each branch assigns true and returns that value; a word matches only whole and
        // case-sensitively.
        if (word == "export") return export_ = true;
        if (word == "unexport") return unexport = true;
        if (word == "override") return override = true;
        if (word == "private") return private_ = true;
        return false;
    }
};

// The moved-from string is cleared so the caller can build the next word in it; empty words, such
// as between two blanks, are dropped.
void append_word(std::vector<std::string>& words, std::string& word) {
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
}

}  // namespace

RecipeLine parse_recipe_line(std::string_view text, std::size_t line, std::size_t end_line, std::size_t column,
                             std::string_view prefix, bool inline_recipe) {
    RecipeLine recipe;
    std::string_view rest = trim_start(text);
    // Leading white space moves the column by its character count, so the column ends up at the
    // command's first character.
    column += utf8::char_count(text.substr(0, text.size() - rest.size()));
    std::size_t flags = 0;
    // Any run of '@', '-' and '+' in any order and repetition sets the flags; a blank ends the
    // run, so "@ echo" leaves the command " echo" with its blank.
    for (; flags < rest.size(); ++flags) {
        char c = rest[flags];
        if (c == '@') {
            recipe.silent = true;
        } else if (c == '-') {
            recipe.ignore_errors = true;
        } else if (c == '+') {
            recipe.always = true;
        } else {
            break;
        }
    }
    recipe.command = rest.substr(flags);
    recipe.prefix = prefix;
    recipe.line = position_field(line);
    recipe.end_line = position_field(end_line);
    // Flags are single bytes, one column each. Example: "  @-echo hi" given column 5 gives command
    // "echo hi" at column 9.
    recipe.column = position_field(column + flags);
    recipe.inline_ = inline_recipe;
    return recipe;
}

std::optional<Assignment> parse_assignment(std::string_view text, std::size_t line, std::size_t end_line,
                                           HeapOptional<std::vector<std::string>> targets, StaticBranch branch) {
    // Searches the operator in the text after leading white space, which is where the other
    // overload reads the match's offset from.
    return parse_assignment(text, find_assignment_operator(trim_start(text)), line, end_line, std::move(targets),
                            branch);
}

std::optional<Assignment> parse_assignment(std::string_view text, std::optional<OperatorMatch> match, std::size_t line,
                                           std::size_t end_line, HeapOptional<std::vector<std::string>> targets,
                                           StaticBranch branch, std::optional<std::size_t> code_end) {
    if (!match) return std::nullopt;
    std::string_view t = trim_start(text);

    const std::string_view head = t.substr(0, match->offset);
    ModifierFlags modifiers;
    Assignment assignment;
    const std::string_view single_word = trim_end(head);
    // A head with no inner white space is the common single-word name, taken without the modifier
    // scan.
    if (find_white_space(single_word) == single_word.size()) {
        // One word, the usual case: it names the variable, with no modifier before it.
        assignment.name = single_word;
    } else {
        std::size_t position = 0;
        std::string_view word = next_white_space_word(head, position);
        // The last word always names the variable: "export = 1" assigns "export".
        for (std::size_t after = position; !word.empty(); position = after) {
            std::string_view next = next_white_space_word(head, after);
            if (next.empty() || !modifiers.take(word)) break;
            word = next;
        }
        // The remaining words are joined with single spaces, so "FOO   BAR" names "FOO BAR".
        while (!word.empty()) {
            if (!assignment.name.empty()) assignment.name += ' ';
            assignment.name += word;
            word = next_white_space_word(head, position);
        }
    }
    // A head of only white space, as when the text starts with the operator, yields no name and so
    // no assignment.
    if (assignment.name.empty()) return std::nullopt;

    std::string_view value = trim(t.substr(match->offset + match->op.size()));
    // The operator ends at a top-level position, so the value's comment is the text's.
    if (code_end) {
        // code_end is an offset in the trimmed text; subtracting the value's own offset moves it
        // to the value, and std::min keeps the length from underflowing. Example: in "A = b # c"
        // with code_end 6, the value starts at 4, so "b " is kept and trimmed to "b".
        value = value.substr(0, *code_end - std::min(*code_end, static_cast<std::size_t>(value.data() - t.data())));
    } else {
        value = code_before_comment(value);
    }
    assignment.value = trim_end(value);
    assignment.targets = std::move(targets);
    assignment.line = position_field(line);
    assignment.end_line = position_field(end_line);
    // One-based: the character count of the leading white space plus one.
    assignment.column = position_field(utf8::char_count(text.substr(0, text.size() - t.size())) + 1);
    assignment.export_ = modifiers.export_;
    assignment.unexport = modifiers.unexport;
    assignment.override = modifiers.override;
    assignment.private_ = modifiers.private_;
    assignment.branch = branch;
    assignment.op = assign_op_from_operator(match->op);
    return assignment;
}

AssignOp assign_op_from_operator(std::string_view op) {
    static constexpr std::array<std::pair<std::string_view, AssignOp>, 7> kOperators = {{
        {"=", AssignOp::Recursive},
        {":=", AssignOp::Simple},
        {"::=", AssignOp::PosixSimple},
        {":::=", AssignOp::Immediate},
        {"?=", AssignOp::Conditional},
        {"+=", AssignOp::Append},
        {"!=", AssignOp::Shell},
    }};
    for (const auto& [text, value] : kOperators) {
        if (text == op) return value;
    }
    // Reached only for a string outside the seven operators; callers pass operators already
    // matched.
    throw std::logic_error("assignment separator is validated before conversion");
}

RuleLineParts split_rule_line(std::string_view text) { return split_rule_line(text, find_rule_separator(trim_start(text))); }

RuleLineParts split_rule_line(std::string_view text, RuleSeparator separator) {
    RuleLineParts parts;
    parts.trimmed = trim_start(text);
    // One-based column of the first non-blank character; later columns of the rule are counted
    // from it.
    parts.column = utf8::char_count(text.substr(0, text.size() - parts.trimmed.size())) + 1;
    parts.separator = separator;
    // Callers pass only lines whose separator was found; anything else throws.
    if (!parts.separator.found()) throw std::logic_error("a rule statement contains a rule separator");
    parts.targets = split_make_words(trim(parts.trimmed.substr(0, parts.separator.offset)));
    // rest starts right after the whole separator, whatever its length.
    parts.rest = parts.trimmed.substr(parts.separator.offset + parts.separator.length);
    return parts;
}

namespace {

// What a ";" after a rule separator starts, given the first top-level "#" and ";" of the text
// after the separator: an inline recipe, or nothing of its own when it belongs to the value of
// a target-specific assignment, whose operator comes with it.
struct SemicolonRole {
    InlineRecipe inline_recipe;
    std::optional<OperatorMatch> value_operator;
};

SemicolonRole semicolon_role(std::string_view rest, std::optional<std::size_t> hash,
                             std::optional<std::size_t> semicolon) {
    // A ';' after the first top-level '#' is comment text, and no ';' means no inline recipe; both
    // give neither a recipe nor an operator.
    if (!semicolon || (hash && *hash < *semicolon)) return {};
    const std::string_view header = rest.substr(0, *semicolon);
    const auto match = split_assignment(header);
    // A header holding no assignment makes the ';' start an inline recipe.
    if (!match) return {{true, *semicolon}, std::nullopt};
    // A colon before the "=" makes the header a static pattern, not a target-specific variable.
    const RuleSeparator separator = find_rule_separator(header);
    if (separator.found() && separator.offset < match->offset) return {{true, *semicolon}, std::nullopt};
    // Otherwise the ';' lies inside a target-specific value: found stays false, the offset is
    // still kept, and the operator is passed on so the value can be read past the ';'.
    return {{false, *semicolon}, match};
}

}  // namespace

InlineRecipe find_inline_recipe(std::string_view rest) {
    return semicolon_role(rest, find_top_level_char(rest, '#'), find_top_level_char(rest, ';')).inline_recipe;
}

RuleRestLayout lay_out_rule_rest(std::string_view rest) {
    RuleRestLayout layout;
    const auto hash = find_top_level_char(rest, '#');
    const SemicolonRole semicolon = semicolon_role(rest, hash, find_top_level_char(rest, ';'));
    layout.inline_recipe = semicolon.inline_recipe;
    if (semicolon.value_operator) {
        // The header begins where rest does, so the offset after its operator is also an offset
        // into rest.
        layout.semicolon_value_start = semicolon.value_operator->offset + semicolon.value_operator->op.size();
    }
    // Without an inline recipe the header is all of `rest`, whose comment is already found.
    const std::string_view code = layout.inline_recipe.found
                                      ? code_before_comment(rest.substr(0, layout.inline_recipe.offset))
                                      : rest.substr(0, hash.value_or(rest.size()));
    layout.code_end = code.size();
    const auto match = split_assignment(code);
    layout.separator = find_rule_separator(code);
    // An assignment counts only when no rule separator comes before its operator; otherwise the
    // line is a static pattern rule.
    if (match && (!layout.separator.found() || layout.separator.offset >= match->offset)) layout.assignment = match;
    return layout;
}

RuleBuild build_rule_decl(RuleLineParts parts, std::size_t line, std::size_t end_line, StaticBranch branch) {
    const RuleRestLayout layout = lay_out_rule_rest(parts.rest);
    return build_rule_decl(std::move(parts), layout, line, end_line, branch);
}

RuleBuild build_rule_decl(RuleLineParts parts, const RuleRestLayout& layout, std::size_t line, std::size_t end_line,
                          StaticBranch branch) {
    RuleBuild build;
    RuleDecl& rule = build.rule;
    const std::string_view rest = parts.rest;
    const std::string_view code = rest.substr(0, layout.code_end);

    if (layout.assignment) {
        // parts.targets is copied because it is moved into rule.targets further down.
        auto assignment = parse_assignment(trim(code), line, end_line, parts.targets, branch);
        if (!assignment) {
            build.missing_name = true;
        } else {
            if (layout.semicolon_value_start) {
                // The value becomes all of rest after the operator, trimmed, so the part after the
                // ';' belongs to it.
                assignment->value = trim(rest.substr(*layout.semicolon_value_start));
            }
            rule.target_assignment = std::move(*assignment);
        }
    } else {
        std::string_view list = code;
        if (layout.separator.found()) {
            rule.static_pattern = std::string(trim(code.substr(0, layout.separator.offset)));
            list = code.substr(layout.separator.offset + layout.separator.length);
        }
        // A top-level '|' splits normal prerequisites from order-only ones: "a b | c" gives
        // prerequisites a and b and order-only c.
        if (auto bar = find_top_level_char(list, '|')) {
            rule.prerequisites = split_make_words(list.substr(0, *bar));
            rule.order_only = split_make_words(list.substr(*bar + 1));
        } else {
            rule.prerequisites = split_make_words(list);
        }
    }

    const InlineRecipe& inline_recipe = layout.inline_recipe;
    if (inline_recipe.found) {
        const std::string_view inline_text = rest.substr(inline_recipe.offset + 1);
        // A blank inline recipe adds no recipe line.
        if (!trim(inline_text).empty()) {
            std::string_view before_rest = parts.trimmed.substr(0, parts.trimmed.size() - rest.size());
            // Counts the targets and separator, then rest through the ';'. Example: "a: b;  echo"
            // gives 1 + 2 + 3 = 6, the character after the ';'; parse_recipe_line then skips two
            // blanks to column 8.
            std::size_t column = parts.column + utf8::char_count(before_rest) +
                                 utf8::char_count(rest.substr(0, inline_recipe.offset + 1));
            // An inline recipe has no recipe prefix and is marked inline.
            rule.recipe.push_back(parse_recipe_line(inline_text, line, end_line, column, {}, true));
        }
    }

    rule.targets = std::move(parts.targets);
    rule.line = position_field(line);
    rule.end_line = position_field(end_line);
    rule.column = position_field(parts.column);
    rule.double_colon = parts.separator.kind == SeparatorKind::Double;
    rule.grouped = parts.separator.grouped;
    return build;
}

DefineHeader parse_define_header(std::string_view text) {
    static constexpr std::string_view kDefine = "define";
    DefineHeader header;
    std::string_view t = trim_start(code_before_comment(text));

    ModifierFlags modifiers;
    bool took_modifier = true;
    // Modifiers are taken as whole words at the start, in any order and number; the size guard
    // stops once fewer bytes remain than the shortest modifier, "export", has.
    while (took_modifier && t.size() >= 6) {
        took_modifier = false;
        for (std::string_view word : {"export", "unexport", "override", "private"}) {
            if (t.starts_with(word) && (t.size() == word.size() || white_space_length_at(t, word.size()) > 0)) {
                modifiers.take(word);
                t = trim_start(t.substr(word.size()));
                took_modifier = true;
                break;
            }
        }
    }
    header.export_ = modifiers.export_;
    header.unexport = modifiers.unexport;
    header.override = modifiers.override;
    header.private_ = modifiers.private_;

    // Without "define" as a whole word, the header keeps its modifiers but gets no name.
    if (!t.starts_with(kDefine) || (t.size() > kDefine.size() && white_space_length_at(t, kDefine.size()) == 0)) {
        return header;
    }
    std::string_view r = trim_start(t.substr(kDefine.size()));
    std::string_view name = r;
    // With an operator after the name, the name ends before it and the operator sets op; otherwise
    // op keeps its default.
    if (auto match = find_assignment_operator(r)) {
        name = r.substr(0, match->offset);
        header.op = assign_op_from_operator(match->op);
    }
    name = trim(name);
    if (!name.empty()) header.name = std::string(name);
    return header;
}

Assignment define_assignment(const DefineDecl& define) {
    Assignment assignment;
    assignment.name = define.name;
    assignment.value = define.value;
    assignment.line = define.line;
    assignment.end_line = define.end_line;
    // The column is fixed at 1, whatever the define line's indentation.
    assignment.column = 1;
    assignment.export_ = define.export_;
    assignment.unexport = define.unexport;
    assignment.override = define.override;
    assignment.private_ = define.private_;
    assignment.branch = define.branch;
    assignment.op = define.op;
    return assignment;
}

std::vector<std::string> split_include_operand(std::string_view operand) {
    std::vector<std::string> words;
    std::string word;
    std::size_t backslashes = 0;  // read and not yet written
    std::size_t i = 0;
    while (i < operand.size()) {
        char c = operand[i];
        if (c == '\\') {
            ++backslashes;
            ++i;
            continue;
        }
        if (std::size_t blank = white_space_length_at(operand, i)) {
            if (backslashes % 2 == 0) {
                word.append(backslashes / 2, '\\');
                append_word(words, word);
            } else {
                // An odd run escapes the blank; the backslashes stay, as Make keeps them.
                word.append(backslashes, '\\');
                word.append(operand.substr(i, blank));
            }
            i += blank;
        } else if (c == '#') {
            word.append(backslashes / 2, '\\');
            if (backslashes % 2 == 0) {
                append_word(words, word);
                return words;
            }
            word += '#';
            ++i;
        } else if (c == '$') {
            word.append(backslashes, '\\');
            // A reference is copied whole, so blanks and '#' inside "$(...)" neither split nor end
            // the word; an unterminated one takes the rest of the operand.
            std::size_t length = reference_length(operand, i).value_or(operand.size() - i);
            word.append(operand.substr(i, length));
            i += length;
        } else {
            word.append(backslashes, '\\');
            // Copies one whole character, so multi-byte UTF-8 sequences stay intact.
            std::size_t length = char_length_at(operand, i);
            word.append(operand.substr(i, length));
            i += length;
        }
        // Reset after each non-backslash piece, so a run affects only the character right after
        // it.
        backslashes = 0;
    }
    // Backslashes ending the operand are kept as they are.
    word.append(backslashes, '\\');
    append_word(words, word);
    return words;
}

}  // namespace oxle::syntax
