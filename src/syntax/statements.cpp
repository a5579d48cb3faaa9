#include "syntax/statements.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "base/white_space.h"
#include "syntax/classify.h"
#include "syntax/reaching_definitions.h"
#include "syntax/reference_scan.h"

namespace oxle::syntax {

namespace {

// A conditional block opened and not yet closed.
struct OpenConditional {
    std::string_view directive;  // the opening line without comment, trimmed; in the line's own text
    std::size_t line = 1;
    std::size_t column = 1;
    bool else_seen = false;  // a plain "else" was met
};

// The recipe prefix in force at the start of a logical line.
struct LinePrefix {
    char32_t prefix = U'\t';
    bool known = true;
};

std::size_t leading_white_space_bytes(std::string_view text) { return text.size() - trim_start(text).size(); }

// "ifeq" or "ifneq" glued to what follows, as in "ifeq(a,b)".
bool is_glued_conditional(std::string_view trimmed) {
    for (std::string_view keyword : {"ifeq", "ifneq"}) {
        if (trimmed.starts_with(keyword) &&
            (trimmed.size() == keyword.size() || white_space_length_at(trimmed, keyword.size()) == 0)) {
            return true;
        }
    }
    return false;
}

// `body` without one final line terminator.
std::string_view without_final_terminator(std::string_view body) {
    if (body.ends_with("\r\n")) return body.substr(0, body.size() - 2);
    if (body.ends_with('\n')) return body.substr(0, body.size() - 1);
    return body;
}

class StatementParser {
public:
    StatementParser(ParsedFile parsed, const LineSplits& splits)
        : parsed_(std::move(parsed)), found_assignments_(splits.assignments), found_rules_(splits.rules) {}

    ParsedFile run() {
        reserve_records();
        while (next_line_ < parsed_.lines.size()) {
            const LogicalLine& line = parsed_.lines[next_line_];
            ++next_line_;
            branch_ = line.branch;
            handle(line);
        }
        finish();
        return std::move(parsed_);
    }

private:
    // Sizes every record list for the most records the line kinds allow, so that no list is
    // copied while it grows; reserved room that is never written costs no memory traffic.
    void reserve_records() {
        std::array<std::size_t, kLineKindCount> lines_of_kind{};
        for (const LogicalLine& line : parsed_.lines) ++lines_of_kind[static_cast<std::size_t>(line.kind.kind)];
        auto count = [&](LineKind kind) { return lines_of_kind[static_cast<std::size_t>(kind)]; };
        const std::size_t global_assignments = count(LineKind::Assignment) + count(LineKind::Define);
        parsed_.rules.reserve(count(LineKind::Rule));
        parsed_.assignments.reserve(global_assignments + count(LineKind::Rule));  // rules: target-specific ones
        parsed_.includes.reserve(count(LineKind::Include));
        parsed_.conditionals.reserve(count(LineKind::Conditional));
        parsed_.defines.reserve(count(LineKind::Define));
        flavors_.reserve(global_assignments);
    }

    void handle(const LogicalLine& line) {
        switch (line.kind.kind) {
            case LineKind::Blank:
            case LineKind::Comment:
            case LineKind::DefineBody:
                return;
            case LineKind::OrphanRecipe:
                push_parse_issue(RecipeBeforeFirstTarget{}, line.start_line(), 1);
                return;
            case LineKind::Recipe:
                return handle_recipe(line);
            case LineKind::Assignment:
                return handle_assignment(line);
            case LineKind::Rule:
                return handle_rule(line);
            case LineKind::Include:
                return handle_include(line);
            case LineKind::Conditional:
                return handle_conditional(line);
            case LineKind::Define:
                return handle_define(line);
            case LineKind::Endef:
                push_parse_issue(EndefWithoutDefine{}, line.start_line(), first_content_column(line.text));
                return;
            case LineKind::Directive:
                return check_line_references(line);
            case LineKind::Unrecognized:
                return handle_unrecognized(line);
        }
    }

    // --- issues ---------------------------------------------------------------------------

    // Issues on statically untaken lines are dropped; the structural ones go through
    // append_issue directly.
    template <class Kind>
    void push_parse_issue(Kind kind, std::size_t line, std::size_t column) {
        if (branch_ == StaticBranch::Inactive) return;
        append_issue(std::move(kind), line, column);
    }

    template <class Kind>
    void append_issue(Kind kind, std::size_t line, std::size_t column) {
        ParseIssue& issue = parsed_.issues.emplace_back();
        issue.kind.emplace<Kind>(std::move(kind));
        issue.line = position_field(line);
        issue.column = position_field(column);
    }

    void push_found(std::optional<ParseIssue>&& issue) {
        if (issue && branch_ != StaticBranch::Inactive) parsed_.issues.push_back(std::move(*issue));
    }

    // The line exactly as written, continuations, comment and terminator included.
    std::string_view source_slice(const LogicalLine& line) const {
        return std::string_view(parsed_.text).substr(line.start.offset, line.end.offset - line.start.offset);
    }

    // Whether a line's text is the line as written `s` up to its terminator: then the positions
    // found in the text hold in the written line.
    static bool is_text_as_written(const LogicalLine& line, std::string_view s) {
        if (line.text.data() != s.data()) return false;
        const std::string_view terminator = s.substr(line.text.size());
        return terminator.empty() || terminator == "\n" || terminator == "\r\n";
    }

    void check_line_references(const LogicalLine& line) {
        std::string_view slice = source_slice(line);
        push_found(check_references(slice, 0, slice.size(), line.start_line(), false, std::nullopt));
    }

    // Where a rule line's separator and the parts after it lie in the line as written.
    struct RuleSlice {
        std::size_t separator_start = 0;
        std::size_t after = 0;  // the separator's end
        RuleRestLayout rest;    // of the slice from `after`
    };

    // What the record of a rule line found in its text: the separator (its offset in the text)
    // and the layout of the text after it.
    struct RuleTextLayout {
        RuleSeparator separator;
        RuleRestLayout rest;
    };

    // Lays out the rule line as written. A line whose text is as written takes the layout found
    // in that text, when there is one: a line terminator moves none of its positions.
    static std::optional<RuleSlice> lay_out_rule_slice(const LogicalLine& line, std::string_view s,
                                                       const RuleTextLayout* known) {
        if (known && is_text_as_written(line, s)) {
            const std::size_t separator_start = known->separator.offset;
            return RuleSlice{separator_start, separator_start + known->separator.length, known->rest};
        }
        const std::size_t lead = leading_white_space_bytes(s);
        RuleSeparator separator = find_rule_separator(s.substr(lead));
        if (!separator.found()) return std::nullopt;
        const std::size_t separator_start = lead + separator.offset;
        const std::size_t after = separator_start + separator.length;
        return RuleSlice{separator_start, after, lay_out_rule_rest(s.substr(after))};
    }

    // A rule line checked part by part: targets, then the prerequisites or the two halves of a
    // target-specific assignment, then the inline recipe (where "#" goes to the shell).
    void check_rule_references(const LogicalLine& line, std::optional<std::string_view> variable,
                               const RuleTextLayout* known) {
        std::string_view s = source_slice(line);
        if (s.find('$') == std::string_view::npos) return;  // no reference to be unclosed, the usual case
        const std::optional<RuleSlice> slice = lay_out_rule_slice(line, s, known);
        if (!slice) return;
        const std::size_t after = slice->after;
        const InlineRecipe& inline_recipe = slice->rest.inline_recipe;
        const std::size_t header_end = inline_recipe.found ? after + inline_recipe.offset : s.size();

        auto check = [&](std::size_t start, std::size_t end, bool inside, std::optional<std::string_view> name) {
            push_found(check_references(s, start, end, line.start_line(), inside, name));
        };
        check(0, slice->separator_start, false, std::nullopt);
        if (const auto& match = slice->rest.assignment) {
            const std::size_t operator_start = after + match->offset;
            check(after, operator_start, false, std::nullopt);
            check(operator_start + match->op.size(), header_end, slice->rest.semicolon_value_start.has_value(),
                  variable);
        } else {
            check(after, header_end, false, std::nullopt);
        }
        if (inline_recipe.found) check(after + inline_recipe.offset + 1, s.size(), true, std::nullopt);
    }

    // --- lines ----------------------------------------------------------------------------

    LinePrefix prefix_of(const LogicalLine& line) const {
        if (line.start_line() < 1 || line.start_line() > parsed_.physical_lines.size()) return {};
        const PhysicalLine& physical = parsed_.physical_lines[line.start_line() - 1];
        return {physical.recipe_prefix, physical.prefix_known};
    }

    void handle_recipe(const LogicalLine& line) {
        LinePrefix prefix = prefix_of(line);
        if (prefix.known) {
            // A "#" in a recipe goes to the shell and starts no Make comment.
            std::string_view slice = source_slice(line);
            push_found(check_references(slice, 0, slice.size(), line.start_line(), true, std::nullopt));
        }
        if (!current_rule_) return;  // after a .PHONY line

        std::string_view text = line.text;
        std::string prefix_char = utf8::encode(prefix.prefix);
        std::string_view written_prefix = text.starts_with(prefix_char)
                                              ? text.substr(0, prefix_char.size())
                                              : text.substr(0, leading_white_space_bytes(text));
        RecipeLine recipe = parse_recipe_line(text.substr(written_prefix.size()), line.start_line(), line.end_line,
                                              utf8::char_count(written_prefix) + 1, written_prefix, false);
        RuleDecl& rule = parsed_.rules[*current_rule_];
        rule.recipe.push_back(std::move(recipe));
        rule.end_line = line.end_line;
    }

    std::size_t index_of(const LogicalLine& line) const {
        return static_cast<std::size_t>(&line - parsed_.lines.data());
    }

    void handle_assignment(const LogicalLine& line) {
        const std::string_view t = trim_start(line.text);
        const LineSplits::Assignment* found = found_assignments_.at(index_of(line));
        const auto match = found ? std::optional(found->match) : find_assignment_operator(t);
        auto assignment = parse_assignment(line.text, match, line.start_line(), line.end_line, std::nullopt, line.branch,
                                           found ? std::optional(found->code_end) : std::nullopt);
        if (!assignment) {
            push_parse_issue(EmptyVariableName{}, line.start_line(), first_content_column(line.text));
            return;
        }
        OperatorMatch in_text = *match;
        in_text.offset += static_cast<std::size_t>(t.data() - line.text.data());
        check_assignment_references(line, *assignment, in_text);
        record_assignment(std::move(*assignment));
    }

    // The name and the value are checked apart, the value with the variable it belongs to when
    // that is recursive. `in_text`: the operator in the line's text.
    void check_assignment_references(const LogicalLine& line, const Assignment& assignment, OperatorMatch in_text) {
        std::string_view s = source_slice(line);
        if (s.find('$') == std::string_view::npos) return;  // no reference to be unclosed, the usual case
        std::optional<OperatorMatch> match = in_text;
        if (!is_text_as_written(line, s)) {
            const std::size_t lead = leading_white_space_bytes(s);
            match = find_assignment_operator(s.substr(lead));
            if (!match) return;
            match->offset += lead;
        }
        const bool recursive = flavors_.is_recursive(assignment);
        const std::size_t operator_start = match->offset;
        push_found(check_references(s, 0, operator_start, line.start_line(), false, std::nullopt));
        push_found(check_references(s, operator_start + match->op.size(), s.size(), line.start_line(), false,
                                    recursive ? std::optional<std::string_view>(assignment.name) : std::nullopt));
    }

    // Appends a global assignment.
    void record_assignment(Assignment&& assignment) {
        flavors_.record(append_assignment(std::move(assignment)));
    }

    // The flavour table keeps views of recorded names, so the list must never move its elements:
    // reserve_records sizes it for every assignment the lines can hold.
    const Assignment& append_assignment(Assignment&& assignment) {
        if (parsed_.assignments.size() == parsed_.assignments.capacity()) {
            throw std::logic_error("the assignment list is reserved for every assignment line");
        }
        return parsed_.assignments.emplace_back(std::move(assignment));
    }

    void handle_rule(const LogicalLine& line) {
        const LineSplits::Rule* found = found_rules_.at(index_of(line));
        RuleLineParts parts = found ? split_rule_line(line.text, found->separator) : split_rule_line(line.text);
        const bool only_phony = parts.targets.size() == 1 && parts.targets.front() == ".PHONY";
        if (line.branch != StaticBranch::Inactive &&
            std::ranges::find(parts.targets, ".ONESHELL") != parts.targets.end()) {
            parsed_.oneshell = true;
        }
        if (only_phony) {
            check_rule_references(line, std::nullopt, nullptr);
            append_make_words(code_before_comment(parts.rest), parsed_.phony);
            current_rule_.reset();  // the recipe lines of a .PHONY line are dropped
            return;
        }

        std::string_view targets_text = trim(parts.trimmed.substr(0, parts.separator.offset));
        const std::size_t column = parts.column;
        RuleTextLayout layout{parts.separator, found ? found->rest : lay_out_rule_rest(parts.rest)};
        layout.separator.offset += static_cast<std::size_t>(parts.trimmed.data() - line.text.data());
        RuleBuild build = build_rule_decl(std::move(parts), layout.rest, line.start_line(), line.end_line, line.branch);
        if (build.missing_name && !contains_variable_reference(targets_text)) {
            push_parse_issue(EmptyVariableName{}, line.start_line(), column);
        }
        std::optional<std::string_view> variable;  // in the rule, which outlives the check
        if (const auto& assignment = build.rule.target_assignment) {
            append_assignment(Assignment(*assignment));  // target-specific: never in `variables`
            if (flavors_.is_recursive(*assignment)) variable = assignment->name;
        }
        check_rule_references(line, variable, &layout);
        if (const std::size_t ahead = recipe_lines_ahead()) build.rule.recipe.reserve(build.rule.recipe.size() + ahead);
        parsed_.rules.push_back(std::move(build.rule));
        current_rule_ = parsed_.rules.size() - 1;
    }

    // Recipe lines attach to the latest rule up to the next rule line: counting them first sizes
    // the recipe list once instead of growing it. Each line is counted for one rule only.
    std::size_t recipe_lines_ahead() const {
        std::size_t count = 0;
        for (std::size_t i = next_line_; i < parsed_.lines.size(); ++i) {
            const LineKind kind = parsed_.lines[i].kind.kind;
            if (kind == LineKind::Rule) break;
            if (kind == LineKind::Recipe) ++count;
        }
        return count;
    }

    void handle_include(const LogicalLine& line) {
        check_line_references(line);
        std::string_view t = trim_start(line.text);
        std::string_view operand = trim(t.substr(find_white_space(t)));
        parsed_.includes.push_back(IncludeDecl{split_include_operand(operand), line.start_line(), line.end_line,
                                               line.kind.optional_include()});
    }

    void handle_conditional(const LogicalLine& line) {
        check_line_references(line);
        const std::string_view argument = directive_arguments(line.text);
        const std::size_t column = first_content_column(line.text);
        const ConditionalKind kind = line.kind.conditional_kind();
        switch (kind) {
            case ConditionalKind::Ifdef:
            case ConditionalKind::Ifndef:
            case ConditionalKind::Ifeq:
            case ConditionalKind::Ifneq:
                open_conditional(line);
                break;
            case ConditionalKind::Else:
                if (open_conditionals_.empty()) {
                    append_issue(ElseWithoutConditional{}, line.start_line(), column);
                } else if (open_conditionals_.back().else_seen) {
                    append_issue(MultipleElse{}, line.start_line(), column);
                } else if (argument.empty()) {
                    open_conditionals_.back().else_seen = true;
                }
                break;
            case ConditionalKind::Endif:
                if (open_conditionals_.empty()) {
                    append_issue(EndifWithoutConditional{}, line.start_line(), column);
                } else {
                    open_conditionals_.pop_back();
                }
                break;
        }
        parsed_.conditionals.push_back(ConditionalDecl{std::string(argument), line.start_line(), line.end_line, kind});
    }

    void open_conditional(const LogicalLine& line) {
        open_conditionals_.push_back(OpenConditional{trim(code_before_comment(line.text)), line.start_line(),
                                                     first_content_column(line.text), false});
    }

    // The extent of a define block's body, found by consuming lines up to the matching endef.
    struct DefineBody {
        std::size_t body_end = 0;  // offset in the text
        std::size_t end_line = 0;
        bool closed = false;
    };

    DefineBody consume_define_body(const LogicalLine& define_line) {
        DefineBody body{define_line.end.offset, define_line.end_line, false};
        std::size_t depth = 1;
        while (next_line_ < parsed_.lines.size()) {
            const LogicalLine& line = parsed_.lines[next_line_];
            ++next_line_;
            body.end_line = line.end_line;
            if (line.kind.kind == LineKind::Define) {
                ++depth;
            } else if (line.kind.kind == LineKind::Endef && --depth == 0) {
                body.closed = true;
                return body;
            }
            body.body_end = line.end.offset;
        }
        return body;
    }

    void handle_define(const LogicalLine& line) {
        check_line_references(line);
        DefineHeader header = parse_define_header(line.text);
        DefineBody extent = consume_define_body(line);
        const std::size_t column = first_content_column(line.text);
        if (!header.name) {
            push_parse_issue(EmptyVariableName{}, line.start_line(), column);
            return;
        }
        if (!extent.closed) push_parse_issue(MissingEndef{*header.name}, line.start_line(), column);

        std::string_view body =
            std::string_view(parsed_.text).substr(line.end.offset, extent.body_end - line.end.offset);
        std::string_view value = without_final_terminator(body);

        DefineDecl define{*header.name, body, value, line.start_line(), position_field(extent.end_line),
                          header.export_, header.unexport, header.override, header.private_, line.branch,
                          header.op};
        Assignment assignment = define_assignment(define);
        const bool recursive = flavors_.is_recursive(assignment);
        push_found(check_references(body, 0, body.size(), line.end_line + 1, true,
                                    recursive ? std::optional<std::string_view>(assignment.name) : std::nullopt));

        parsed_.defines.push_back(std::move(define));
        record_assignment(std::move(assignment));
    }

    void handle_unrecognized(const LogicalLine& line) {
        std::string_view slice = source_slice(line);
        if (auto issue = check_references(slice, 0, slice.size(), line.start_line(), false, std::nullopt)) {
            push_found(std::move(issue));
            return;  // the line gets no other issue
        }
        LinePrefix prefix = prefix_of(line);
        std::string_view t = trim_start(line.text);
        if (is_glued_conditional(t)) {
            // Opened all the same, so that its endif is not reported as unmatched.
            open_conditional(line);
            if (prefix.known) push_parse_issue(MissingSeparator{SeparatorHint::IfeqWithoutSpace}, line.start_line(), 1);
            return;
        }
        if (contains_variable_reference(code_before_comment(t))) return;  // "$(info x)", "$(eval ...)"
        const bool tab_expected = prefix.prefix == U'\t' && line.text.starts_with("        ");
        if (prefix.known) {
            push_parse_issue(
                MissingSeparator{tab_expected ? SeparatorHint::TabExpected : SeparatorHint::NotAStatement},
                line.start_line(), 1);
        }
    }

    void finish() {
        for (const OpenConditional& open : open_conditionals_) {
            append_issue(MissingEndif{std::string(open.directive)}, open.line, open.column);
        }
        open_conditionals_.clear();
        std::ranges::stable_sort(parsed_.issues, [](const ParseIssue& a, const ParseIssue& b) {
            return std::pair(a.line, a.column) < std::pair(b.line, b.column);
        });
    }

    std::optional<std::size_t> current_rule_;
    ParsedFile parsed_;
    LineSplitCursor<LineSplits::Assignment> found_assignments_;
    LineSplitCursor<LineSplits::Rule> found_rules_;
    std::vector<OpenConditional> open_conditionals_;
    std::size_t next_line_ = 0;
    StaticBranch branch_ = StaticBranch::Active;
    RunningFlavors flavors_;
};

}  // namespace

ParsedFile parse_statements(ParsedFile parsed, const LineSplits& splits) {
    return StatementParser(std::move(parsed), splits).run();
}

std::optional<ParseIssue> check_references(std::string_view data, std::size_t start, std::size_t end,
                                           std::size_t line, bool inside, std::optional<std::string_view> variable) {
    auto unclosed = find_unterminated_reference(data.substr(start, end - start), inside, 0);
    if (!unclosed) return std::nullopt;
    const std::size_t dollar = start + unclosed->offset;
    std::string_view before = data.substr(0, dollar);
    const std::size_t newlines = static_cast<std::size_t>(std::ranges::count(before, '\n'));
    const std::size_t last_newline = before.rfind('\n');
    std::string_view on_line = last_newline == std::string_view::npos ? before : before.substr(last_newline + 1);

    UnterminatedReference kind;
    kind.function = std::move(unclosed->function);
    if (variable) kind.variable = std::string(*variable);
    kind.closer = unclosed->closer;
    return ParseIssue{std::move(kind), position_field(line + newlines),
                      position_field(utf8::char_count(on_line) + 1)};
}

}  // namespace oxle::syntax
