#pragma once
// Statement records of a parsed Makefile and the pure builders that make one record from one
// line's text. Offsets and lengths are bytes; lines and columns are 1-based, columns count
// characters. Lines and columns are 32-bit, as in the line records.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/heap_optional.h"
#include "syntax/classify.h"
#include "syntax/line_types.h"

namespace oxle::syntax {

// One recipe command. Its texts are views into the text it was parsed from (in a ParsedFile, the
// parse's own texts), so that a recipe line costs no allocation of its own.
struct RecipeLine {
    std::string_view command;  // after prefix, leading whitespace and flags, as written
    std::string_view prefix;   // the prefix as written; empty for an inline recipe
    std::uint32_t line = 1;
    std::uint32_t end_line = 1;
    std::uint32_t column = 1;  // column of the first character of `command` on `line`
    bool inline_ = false;    // follows ";" on the rule line (`inline` is a keyword)
    bool silent = false;         // "@"
    bool ignore_errors = false;  // "-"
    bool always = false;         // "+"

    bool operator==(const RecipeLine&) const = default;
};

// Numbered as stored; the order in which operators are tried while scanning is different.
enum class AssignOp : std::uint8_t {
    Recursive = 0,    // "="
    Simple = 1,       // ":="
    PosixSimple = 2,  // "::="
    Immediate = 3,    // ":::="
    Conditional = 4,  // "?="
    Append = 5,       // "+="
    Shell = 6,        // "!="
};

// One variable assignment: an assignment line, a target-specific assignment or a define block.
struct Assignment {
    std::string name;
    std::string_view value;  // a view into the parse's text, as recipe lines are
    HeapOptional<std::vector<std::string>> targets;  // only for target-specific assignments
    std::uint32_t line = 1;
    std::uint32_t end_line = 1;
    std::uint32_t column = 1;
    bool export_ = false;  // `export` is a keyword
    bool unexport = false;
    bool override = false;
    bool private_ = false;   // `private` is a keyword
    StaticBranch branch = StaticBranch::Active;
    AssignOp op = AssignOp::Recursive;

    bool operator==(const Assignment&) const = default;
};

// One rule line with the recipe lines attached to it.
struct RuleDecl {
    std::vector<std::string> targets;
    std::vector<std::string> prerequisites;
    std::vector<std::string> order_only;
    std::vector<RecipeLine> recipe;
    // Few rules have these.
    HeapOptional<std::string> static_pattern;
    HeapOptional<Assignment> target_assignment;
    std::uint32_t line = 1;
    std::uint32_t end_line = 1;
    std::uint32_t column = 1;
    bool double_colon = false;
    bool grouped = false;

    bool operator==(const RuleDecl&) const = default;
};

struct IncludeDecl {
    std::vector<std::string> paths;
    std::uint32_t line = 1;
    std::uint32_t end_line = 1;
    bool optional = false;  // "-include" or "sinclude"

    bool operator==(const IncludeDecl&) const = default;
};

struct ConditionalDecl {
    std::string text;  // the directive's arguments, without comment
    std::uint32_t line = 1;
    std::uint32_t end_line = 1;
    ConditionalKind kind = ConditionalKind::Ifdef;

    bool operator==(const ConditionalDecl&) const = default;
};

struct DefineDecl {
    std::string name;
    // Views into the parse's text.
    std::string_view body;   // the lines between define and endef, terminators included, as written
    std::string_view value;  // `body` without one final line terminator
    std::uint32_t line = 1;
    std::uint32_t end_line = 1;
    bool export_ = false;
    bool unexport = false;
    bool override = false;
    bool private_ = false;
    StaticBranch branch = StaticBranch::Active;
    AssignOp op = AssignOp::Recursive;

    bool operator==(const DefineDecl&) const = default;
};

enum class SeparatorHint : std::uint8_t { TabExpected = 0, IfeqWithoutSpace = 1, NotAStatement = 2 };

// The kinds of parse issue; the index of each alternative in ParseIssueKind is its number.
struct MissingSeparator {
    SeparatorHint hint = SeparatorHint::NotAStatement;
    bool operator==(const MissingSeparator&) const = default;
};
struct RecipeBeforeFirstTarget {
    bool operator==(const RecipeBeforeFirstTarget&) const = default;
};
struct UnterminatedReference {
    std::optional<std::string> function;  // the Make function when the reference is a call
    std::optional<std::string> variable;  // the recursive variable whose value holds it
    char closer = ')';
    bool operator==(const UnterminatedReference&) const = default;
};
struct EmptyVariableName {
    bool operator==(const EmptyVariableName&) const = default;
};
struct MissingEndef {
    std::string name;
    bool operator==(const MissingEndef&) const = default;
};
struct EndefWithoutDefine {
    bool operator==(const EndefWithoutDefine&) const = default;
};
struct MissingEndif {
    std::string directive;  // the opening line's text without comment
    bool operator==(const MissingEndif&) const = default;
};
struct ElseWithoutConditional {
    bool operator==(const ElseWithoutConditional&) const = default;
};
struct EndifWithoutConditional {
    bool operator==(const EndifWithoutConditional&) const = default;
};
struct MultipleElse {
    bool operator==(const MultipleElse&) const = default;
};

// The message texts of the kinds belong to the lint rule that reports them.
using ParseIssueKind = std::variant<MissingSeparator, RecipeBeforeFirstTarget, UnterminatedReference,
                                    EmptyVariableName, MissingEndef, EndefWithoutDefine, MissingEndif,
                                    ElseWithoutConditional, EndifWithoutConditional, MultipleElse>;

struct ParseIssue {
    ParseIssueKind kind;
    std::uint32_t line = 1;
    std::uint32_t column = 1;

    bool operator==(const ParseIssue&) const = default;
};

// Working records of the builders.

// A rule line cut at its separator.
struct RuleLineParts {
    std::string_view trimmed;  // the line without leading whitespace
    std::size_t column = 1;    // characters of that whitespace + 1
    RuleSeparator separator;
    std::vector<std::string> targets;
    std::string_view rest;  // `trimmed` after the separator
};

struct RuleBuild {
    RuleDecl rule;
    bool missing_name = false;  // a target-specific assignment with an empty name
};

struct DefineHeader {
    std::optional<std::string> name;
    bool export_ = false;
    bool unexport = false;
    bool override = false;
    bool private_ = false;
    AssignOp op = AssignOp::Recursive;

    bool operator==(const DefineHeader&) const = default;
};

// Where a ";" after a rule separator starts an inline recipe.
struct InlineRecipe {
    bool found = false;
    std::size_t offset = 0;  // of the ";"; meaningful when found

    bool operator==(const InlineRecipe&) const = default;
};

// Where the parts of a rule line's text after its separator lie; offsets in that text. Found
// once per rule line, for its record and for the check of its references.
struct RuleRestLayout {
    InlineRecipe inline_recipe;
    // When a ";" before any comment belongs to a target-specific value, which then runs to the
    // end of the text: where that value starts, after its operator.
    std::optional<std::size_t> semicolon_value_start;
    std::size_t code_end = 0;  // end of the header's code, before its comment or inline recipe
    // The operator of the target-specific assignment the code holds, when it holds one.
    std::optional<OperatorMatch> assignment;
    RuleSeparator separator;  // the code's own separator: a static pattern's second one

    bool operator==(const RuleRestLayout&) const = default;
};

// Builders: pure functions of their text. The only throws are broken caller invariants
// (std::logic_error): an operator text that is not one of the seven, a rule line without
// separator.

// `column` is the column of the text's first character. The record views `text` and `prefix`.
RecipeLine parse_recipe_line(std::string_view text, std::size_t line, std::size_t end_line, std::size_t column,
                             std::string_view prefix, bool inline_recipe);

// None when the text holds no assignment operator or names no variable.
std::optional<Assignment> parse_assignment(std::string_view text, std::size_t line, std::size_t end_line,
                                           HeapOptional<std::vector<std::string>> targets, StaticBranch branch);
// The same with the operator already found: `match` is find_assignment_operator of the text
// without its leading whitespace, and `code_end`, when given, the end of that text's code (its
// first top-level "#", or its size).
std::optional<Assignment> parse_assignment(std::string_view text, std::optional<OperatorMatch> match, std::size_t line,
                                           std::size_t end_line, HeapOptional<std::vector<std::string>> targets,
                                           StaticBranch branch, std::optional<std::size_t> code_end = std::nullopt);

// `op` must be one of the seven assignment operators.
AssignOp assign_op_from_operator(std::string_view op);

// The text must hold a rule separator. The parts are slices of `text`, which must outlive them.
RuleLineParts split_rule_line(std::string_view text);
// split_rule_line with the separator already found in the text after its leading white space.
RuleLineParts split_rule_line(std::string_view text, RuleSeparator separator);

// `rest`: the text after a rule separator. A ";" in a comment, or one that belongs to a
// target-specific variable's value, starts no recipe.
InlineRecipe find_inline_recipe(std::string_view rest);

RuleRestLayout lay_out_rule_rest(std::string_view rest);

// The rule, its target-specific assignment and inline recipe line, from a split rule line.

RuleBuild build_rule_decl(RuleLineParts parts, std::size_t line, std::size_t end_line, StaticBranch branch);
// The same with the layout of `parts.rest` already found.
RuleBuild build_rule_decl(RuleLineParts parts, const RuleRestLayout& layout, std::size_t line, std::size_t end_line,
                          StaticBranch branch);

DefineHeader parse_define_header(std::string_view text);

// The assignment every define block also records: its name, value, lines and modifiers, column 1.
Assignment define_assignment(const DefineDecl& define);

// The words of an include operand: backslash runs escape blanks and "#", references stay whole,
// an unescaped "#" starts a comment.
std::vector<std::string> split_include_operand(std::string_view operand);

}  // namespace oxle::syntax
