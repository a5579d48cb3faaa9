#pragma once
// Small text operations with which the parser recognises Make syntax: line kinds, assignment
// operators, rule separators, conditional keywords and their static judgement, ifeq/ifneq
// arguments, Make words and directive words. All positions are byte offsets into the text given.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/line_types.h"

namespace oxle::syntax {

// The assignment operators in the order they are tried at one position: longer first, so that
// "::=" wins over ":=".
inline constexpr std::string_view kAssignmentOperators[] = {":::=", "::=", ":=", "?=", "+=", "!=", "="};

// True for "export", "unexport", "override" and "private".
bool is_modifier_word(std::string_view word);

// True for "export", "override" and "private", the words Make reads before a variable's name in
// an assignment. "unexport" is none: a line that starts with it unexports the words after it,
// "=" and all ("unexport W=4" unexports the name "W=4").
bool is_assignment_modifier_word(std::string_view word);

// The operator (one of kAssignmentOperators, static storage) that `text` holds at `offset`.
std::optional<std::string_view> assignment_operator_at(std::string_view text, std::size_t offset);

struct OperatorMatch {
    std::size_t offset = 0;
    std::string_view op;  // one of kAssignmentOperators; static storage
    bool operator==(const OperatorMatch&) const = default;
};

enum class SeparatorKind : std::uint8_t { Single = 0, Double = 1, None = 2 };

struct RuleSeparator {
    std::size_t offset = 0;
    std::size_t length = 0;  // 1, 2 or 3
    bool grouped = false;    // "&:" and "&::"
    SeparatorKind kind = SeparatorKind::None;

    bool found() const { return kind != SeparatorKind::None; }
    bool operator==(const RuleSeparator&) const = default;
};

// The two arguments of ifeq/ifneq; slices of the text given.
struct ConditionalArgs {
    std::string_view left;
    std::string_view right;
    bool operator==(const ConditionalArgs&) const = default;
};

// An "else" that carries a condition of its own: its keyword and the trimmed rest.
struct ElseCondition {
    ConditionalKind kind = ConditionalKind::Ifeq;
    std::string_view rest;
    bool operator==(const ElseCondition&) const = default;
};

LineKindDetail classify_logical_line(std::string_view text, PhysicalClass first_class);

// A line's kind with what decided it: the assignment operator of an Assignment line, the rule
// separator of a Rule line (offsets in the text after its leading white space). A line's first
// top-level operator and separator lie before its comment, so they are those of the whole text.
struct LineClassification {
    LineKindDetail kind;
    OperatorMatch assignment;  // an Assignment line's
    RuleSeparator separator;   // a Rule line's
    std::size_t code_end = 0;  // where the comment starts, or the size
};

LineClassification classify_logical_line_parts(std::string_view text, PhysicalClass first_class);

std::optional<ConditionalKind> conditional_keyword(std::string_view word);

StaticTruth evaluate_static_conditional(ConditionalKind kind, std::string_view arguments);

void update_static_conditions(std::vector<StaticConditionFrame>& stack, ConditionalKind kind,
                              std::string_view arguments);

std::optional<ElseCondition> parse_else_condition(std::string_view arguments);

std::optional<ConditionalArgs> parse_conditional_args(std::string_view arguments);

// First assignment operator at a top-level position.
std::optional<OperatorMatch> find_assignment_operator(std::string_view text);

// Plain substring search, blind to references and escapes: the smallest offset holding any
// assignment operator.
std::optional<std::size_t> find_any_assignment_operator(std::string_view text);

// The assignment operator of a text whose part before it can name a variable.
std::optional<OperatorMatch> split_assignment(std::string_view text);

RuleSeparator find_rule_separator(std::string_view text);

// Make words: references kept whole, backslash escapes resolved.
std::vector<std::string> split_make_words(std::string_view text);
// split_make_words, appending to `words` (spares a list per call where words gather in one).
void append_make_words(std::string_view text, std::vector<std::string>& words);

// First word that is not a modifier word; the first word when all are modifiers.
std::optional<std::string_view> first_directive_word(std::string_view text);

// first_directive_word of a text without leading whitespace, as far as it can be a directive
// keyword or a modifier word: empty when the first byte starts none of them, which spares the
// word scan on most lines.
std::string_view directive_keyword_candidate(std::string_view trimmed);

// Words of a text: the first call passes over modifier words and returns the keyword after
// them; every later call returns the next word, whatever it is.
class DirectiveWordIterator {
public:
    explicit DirectiveWordIterator(std::string_view text) : text_(text) {}
    std::optional<std::string_view> next();

private:
    std::optional<std::string_view> next_word();

    std::string_view text_;
    std::size_t position_ = 0;
    bool keyword_seen_ = false;
};

std::optional<std::string_view> next_directive_word(DirectiveWordIterator& words);

// True when the first word is exactly "export" or "unexport".
bool is_export_directive(std::string_view text);

// The text after a directive's first word, cut at its first top-level "#", trimmed.
std::string_view directive_arguments(std::string_view text);

// Characters of leading whitespace plus one.
std::size_t first_content_column(std::string_view text);

// True when a "$" other than "$$" or a final lone "$" occurs.
bool contains_variable_reference(std::string_view text);

// The text up to its first top-level "#" (the code of a line without its comment), or all of it.
std::string_view code_before_comment(std::string_view text);

// The first whitespace-separated word, leading whitespace skipped; empty when there is none.
std::string_view leading_word(std::string_view text);

}  // namespace oxle::syntax
