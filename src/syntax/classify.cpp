#include "syntax/classify.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "base/utf8.h"
#include "base/white_space.h"
#include "syntax/function_args.h"
#include "syntax/reference_scan.h"

namespace oxle::syntax {

namespace {

bool starts_with_at(std::string_view text, std::size_t offset, std::string_view prefix) {
    return offset <= text.size() && text.substr(offset).starts_with(prefix);
}

// The text after its first word (ending at the first whitespace character); `text` starts with
// the word itself.
std::string_view after_leading_word(std::string_view text) { return text.substr(find_white_space(text)); }

// Whether `text` starts with the whole word `word`: White_Space or the end follows it.
bool starts_with_word(std::string_view text, std::string_view word) {
    return text.starts_with(word) && (text.size() == word.size() || white_space_length_at(text, word.size()) != 0);
}

// The first characters of the operators in kAssignmentOperators.
bool may_start_assignment_operator(char c) { return c == ':' || c == '?' || c == '+' || c == '!' || c == '='; }

StaticTruth truth_of(bool value) { return value ? StaticTruth::True : StaticTruth::False; }

std::string_view trim_blanks_end(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string_view trim_blanks_start(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// A string in double quotes or apostrophes at the start of `text`, without escapes: its inside,
// and the text after the closing quote.
struct QuotedPrefix {
    std::string_view inside;
    std::string_view rest;
};

std::optional<QuotedPrefix> take_quoted(std::string_view text) {
    if (text.empty() || (text.front() != '"' && text.front() != '\'')) return std::nullopt;
    std::size_t close = text.find(text.front(), 1);
    if (close == std::string_view::npos) return std::nullopt;
    return QuotedPrefix{text.substr(1, close - 1), text.substr(close + 1)};
}

std::optional<ConditionalArgs> parse_parenthesised_args(std::string_view t) {
    auto pieces = split_two_function_args(t.substr(1, t.size() - 2));
    if (!pieces) return std::nullopt;
    return ConditionalArgs{trim_blanks_end(pieces->first), trim_blanks_start(pieces->second)};
}

std::optional<ConditionalArgs> parse_quoted_args(std::string_view t) {
    auto left = take_quoted(t);
    if (!left) return std::nullopt;
    auto right = take_quoted(trim_start(left->rest));
    if (!right || !trim_start(right->rest).empty()) return std::nullopt;
    return ConditionalArgs{left->inside, right->inside};
}

// Offset just past the matching closer of a "$(" or "${" whose opener is at `open`, counting
// nested openers of the same bracket kind only; the text's size when the closer is missing.
std::size_t skip_bracketed_reference(std::string_view text, std::size_t open) {
    char opener = text[open];
    char closer = opener == '(' ? ')' : '}';
    std::size_t depth = 0;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == opener) {
            ++depth;
        } else if (text[i] == closer) {
            if (depth == 0) return i + 1;
            --depth;
        }
    }
    return text.size();
}

// Whether an assignment's name part holds whitespace outside its variable references.
bool name_has_bare_white_space(std::string_view name) {
    std::size_t i = 0;
    while (i < name.size()) {
        if (name[i] == '$') {
            if (i + 1 >= name.size()) return false;
            char next = name[i + 1];
            if (next == '(' || next == '{') {
                i = skip_bracketed_reference(name, i + 1);
            } else {
                i += 1 + utf8::sequence_length(static_cast<unsigned char>(next));
            }
            continue;
        }
        if (white_space_length_at(name, i) != 0) return true;
        ++i;
    }
    return false;
}

std::string_view drop_leading_modifiers(std::string_view name) {
    for (;;) {
        std::size_t word_end = find_white_space(name);
        if (!is_assignment_modifier_word(name.substr(0, word_end))) return name;
        name = trim_start(name.substr(word_end));
    }
}

std::optional<RuleSeparator> rule_separator_at(std::string_view text, std::size_t offset) {
    if (starts_with_at(text, offset, "&::")) return RuleSeparator{offset, 3, true, SeparatorKind::Double};
    if (starts_with_at(text, offset, "&:")) return RuleSeparator{offset, 2, true, SeparatorKind::Single};
    if (starts_with_at(text, offset, "::")) return RuleSeparator{offset, 2, false, SeparatorKind::Double};
    if (text[offset] == ':') return RuleSeparator{offset, 1, false, SeparatorKind::Single};
    return std::nullopt;
}

// A Make word as written, and whether a backslash in it escapes a character.
struct WrittenWord {
    std::string_view text;
    bool escaped = false;
};

// The word that starts at `start` (no White_Space there), stepping a character at a time:
// a reference goes in whole, a backslash takes the character after it, White_Space ends it.
WrittenWord written_word_at(std::string_view text, std::size_t start) {
    WrittenWord word;
    std::size_t i = start;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '$') {
            i += reference_length(text, i).value_or(text.size() - i);
        } else if (c == '\\') {
            word.escaped = true;
            ++i;
            if (i < text.size()) i += utf8::sequence_length(static_cast<unsigned char>(text[i]));
        } else if (c < 0x80) {
            if (is_white_space(c)) break;
            ++i;
        } else {
            if (white_space_length_at(text, i) != 0) break;
            i += utf8::sequence_length(c);
        }
    }
    word.text = text.substr(start, std::min(i, text.size()) - start);
    return word;
}

// A written word without its escaping backslashes; a final backslash escapes nothing and stays.
std::string unescaped_word(std::string_view written) {
    std::string word;
    word.reserve(written.size());
    std::size_t i = 0;
    while (i < written.size()) {
        std::size_t length = char_length_at(written, i);
        if (written[i] == '$') {
            length = reference_length(written, i).value_or(written.size() - i);
            word.append(written.substr(i, length));
        } else if (written[i] == '\\') {
            if (i + 1 == written.size()) {
                word += '\\';
                break;
            }
            length = 1 + char_length_at(written, i + 1);
            word.append(written.substr(i + 1, length - 1));
        } else {
            word.append(written.substr(i, length));
        }
        i += length;
    }
    return word;
}

// The words of a text as written, in order: views of the text, in a list of this thread's that
// keeps its room from one call to the next and holds them until the next call.
std::span<const WrittenWord> written_words(std::string_view text) {
    thread_local std::vector<WrittenWord> words;
    words.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t space = white_space_length_at(text, i)) {
            i += space;
            continue;
        }
        const WrittenWord word = written_word_at(text, i);
        words.push_back(word);
        i += word.text.size();
    }
    return words;
}

void append_written_words(std::span<const WrittenWord> written, std::vector<std::string>& words) {
    for (const WrittenWord& word : written) {
        if (word.escaped) {
            words.push_back(unescaped_word(word.text));
        } else {
            words.emplace_back(word.text);
        }
    }
}

std::optional<LineKindDetail> directive_kind(std::string_view word) {
    if (word == "load" || word == "-load" || word == "vpath" || word == "undefine") {
        return LineKindDetail{LineKind::Directive, 0};
    }
    if (word == "endef") return LineKindDetail{LineKind::Endef, 0};
    if (word == "define") return LineKindDetail{LineKind::Define, 0};
    if (word == "include") return LineKindDetail{LineKind::Include, 0};
    if (word == "-include" || word == "sinclude") return LineKindDetail{LineKind::Include, 1};
    return std::nullopt;
}

std::optional<LineKindDetail> kind_from_class(PhysicalClass first_class) {
    switch (first_class) {
        case PhysicalClass::Blank: return LineKindDetail{LineKind::Blank, 0};
        case PhysicalClass::Comment: return LineKindDetail{LineKind::Comment, 0};
        case PhysicalClass::Prefixed: return LineKindDetail{LineKind::Recipe, 0};
        case PhysicalClass::Define: return LineKindDetail{LineKind::Define, 0};
        case PhysicalClass::DefineBody: return LineKindDetail{LineKind::DefineBody, 0};
        case PhysicalClass::Endef: return LineKindDetail{LineKind::Endef, 0};
        default: return std::nullopt;
    }
}

StaticTruth else_branch_value(StaticTruth taken, std::optional<StaticTruth> else_if_value) {
    switch (taken) {
        case StaticTruth::False: return else_if_value ? *else_if_value : StaticTruth::True;
        case StaticTruth::True: return StaticTruth::False;
        case StaticTruth::Unknown: break;
    }
    if (else_if_value && *else_if_value == StaticTruth::False) return StaticTruth::False;
    return StaticTruth::Unknown;
}

StaticTruth taken_after_else(StaticTruth taken, StaticTruth current) {
    switch (taken) {
        case StaticTruth::False: return current;
        case StaticTruth::True: return StaticTruth::True;
        case StaticTruth::Unknown: break;
    }
    return current == StaticTruth::True ? StaticTruth::True : StaticTruth::Unknown;
}

}  // namespace

bool is_modifier_word(std::string_view word) {
    return word == "export" || word == "unexport" || word == "override" || word == "private";
}

bool is_assignment_modifier_word(std::string_view word) {
    return word == "export" || word == "override" || word == "private";
}

std::optional<std::string_view> assignment_operator_at(std::string_view text, std::size_t offset) {
    for (std::string_view op : kAssignmentOperators) {
        if (starts_with_at(text, offset, op)) return op;
    }
    return std::nullopt;
}

LineKindDetail classify_logical_line(std::string_view text, PhysicalClass first_class) {
    return classify_logical_line_parts(text, first_class).kind;
}

LineClassification classify_logical_line_parts(std::string_view text, PhysicalClass first_class) {
    if (auto fixed = kind_from_class(first_class)) return {*fixed, {}, {}};
    std::string_view t = trim_start(text);
    if (t.empty()) return {{LineKind::Blank, 0}, {}, {}};
    std::string_view code = code_before_comment(t);

    auto assignment = split_assignment(code);
    RuleSeparator separator = find_rule_separator(code);
    if (assignment && !(separator.found() && separator.offset < assignment->offset)) {
        return {{LineKind::Assignment, 0}, *assignment, {}, code.size()};
    }
    std::string_view word = directive_keyword_candidate(code);
    if (auto keyword = conditional_keyword(word)) {
        return {{LineKind::Conditional, static_cast<std::uint8_t>(*keyword)}, {}, {}};
    }
    if (auto directive = directive_kind(word)) return {*directive, {}, {}};
    // Make reads an export or unexport line that assigns nothing as a list of names, colons and
    // all: "unexport W := 4" names three variables and "export a: b" is no rule.
    if (is_export_directive(code)) return {{LineKind::Directive, 0}, {}, {}};
    if (separator.found()) return {{LineKind::Rule, 0}, {}, separator};
    return {{LineKind::Unrecognized, 0}, {}, {}};
}

std::optional<ConditionalKind> conditional_keyword(std::string_view word) {
    if (word == "ifdef") return ConditionalKind::Ifdef;
    if (word == "ifndef") return ConditionalKind::Ifndef;
    if (word == "ifeq") return ConditionalKind::Ifeq;
    if (word == "ifneq") return ConditionalKind::Ifneq;
    if (word == "else") return ConditionalKind::Else;
    if (word == "endif") return ConditionalKind::Endif;
    return std::nullopt;
}

StaticTruth evaluate_static_conditional(ConditionalKind kind, std::string_view arguments) {
    if (kind != ConditionalKind::Ifeq && kind != ConditionalKind::Ifneq) return StaticTruth::Unknown;
    auto args = parse_conditional_args(arguments);
    if (!args) return StaticTruth::Unknown;
    if (args->left.find('$') != std::string_view::npos || args->right.find('$') != std::string_view::npos) {
        return StaticTruth::Unknown;
    }
    bool equal = args->left == args->right;
    return truth_of(kind == ConditionalKind::Ifeq ? equal : !equal);
}

void update_static_conditions(std::vector<StaticConditionFrame>& stack, ConditionalKind kind,
                              std::string_view arguments) {
    switch (kind) {
        case ConditionalKind::Ifdef:
        case ConditionalKind::Ifndef:
        case ConditionalKind::Ifeq:
        case ConditionalKind::Ifneq: {
            StaticTruth value = evaluate_static_conditional(kind, arguments);
            stack.push_back({value, value});
            return;
        }
        case ConditionalKind::Else: {
            if (stack.empty()) return;
            StaticConditionFrame& top = stack.back();
            std::optional<StaticTruth> else_if_value;
            if (auto condition = parse_else_condition(arguments)) {
                else_if_value = evaluate_static_conditional(condition->kind, condition->rest);
            }
            top.current = else_branch_value(top.taken, else_if_value);
            top.taken = taken_after_else(top.taken, top.current);
            return;
        }
        case ConditionalKind::Endif:
            if (!stack.empty()) stack.pop_back();
            return;
    }
}

std::optional<ElseCondition> parse_else_condition(std::string_view arguments) {
    std::size_t word_end = find_white_space(arguments);
    auto kind = conditional_keyword(arguments.substr(0, word_end));
    if (!kind || *kind == ConditionalKind::Else || *kind == ConditionalKind::Endif) return std::nullopt;
    return ElseCondition{*kind, trim(arguments.substr(word_end))};
}

std::optional<ConditionalArgs> parse_conditional_args(std::string_view arguments) {
    std::string_view t = trim(arguments);
    if (t.size() >= 2 && t.front() == '(' && t.back() == ')') return parse_parenthesised_args(t);
    return parse_quoted_args(t);
}

std::optional<OperatorMatch> find_assignment_operator(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    if (!has_reference_or_escape(text.substr(0, equals))) {
        // Every position up to the first "=" is top-level, and every operator ends at an "=":
        // the first operator ends at this one, and starts at most three bytes before it.
        for (std::size_t position = equals - std::min<std::size_t>(equals, 3); position < equals; ++position) {
            if (!may_start_assignment_operator(text[position])) continue;
            if (auto op = assignment_operator_at(text, position)) return OperatorMatch{position, *op};
        }
        return OperatorMatch{equals, *assignment_operator_at(text, equals)};
    }
    return first_top_level_match(text, [&](std::size_t position) -> std::optional<OperatorMatch> {
        if (!may_start_assignment_operator(text[position])) return std::nullopt;  // spares the compares
        if (auto op = assignment_operator_at(text, position)) return OperatorMatch{position, *op};
        return std::nullopt;
    });
}

std::optional<std::size_t> find_any_assignment_operator(std::string_view text) {
    // Every operator ends with the first "=" of any occurrence that starts earliest, so only the
    // characters just before the first "=" decide how far back the operator begins.
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::size_t colons = 0;
    while (colons < 3 && colons < equals && text[equals - colons - 1] == ':') ++colons;
    if (colons > 0) return equals - colons;
    if (equals > 0) {
        char before = text[equals - 1];
        if (before == '?' || before == '+' || before == '!') return equals - 1;
    }
    return equals;
}

std::optional<OperatorMatch> split_assignment(std::string_view text) {
    auto match = find_assignment_operator(text);
    if (!match) return std::nullopt;
    std::string_view name = drop_leading_modifiers(trim(text.substr(0, match->offset)));
    if (name_has_bare_white_space(name)) return std::nullopt;
    return match;
}

RuleSeparator find_rule_separator(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return {};
    if (!has_reference_or_escape(text.substr(0, colon))) {
        // Every position up to the first ":" is top-level, and every separator holds a ":" at
        // its start or just after an "&" there.
        if (colon > 0 && text[colon - 1] == '&') return *rule_separator_at(text, colon - 1);
        return *rule_separator_at(text, colon);
    }
    auto separator = first_top_level_match(text, [&](std::size_t position) -> std::optional<RuleSeparator> {
        const char c = text[position];
        if (c != ':' && c != '&') return std::nullopt;  // spares the separator compares
        return rule_separator_at(text, position);
    });
    return separator.value_or(RuleSeparator{});
}

std::vector<std::string> split_make_words(std::string_view text) {
    // Found as views first, so that the list is allocated once at its size and each word is
    // made straight from its text.
    const std::span<const WrittenWord> written = written_words(text);
    std::vector<std::string> words;
    words.reserve(written.size());
    append_written_words(written, words);
    return words;
}

void append_make_words(std::string_view text, std::vector<std::string>& words) {
    append_written_words(written_words(text), words);
}

std::optional<std::string_view> first_directive_word(std::string_view text) {
    DirectiveWordIterator words(text);
    if (auto keyword = words.next()) return keyword;
    // Every word is a modifier (or there is none).
    std::string_view leading = leading_word(text);
    if (leading.empty()) return std::nullopt;
    return leading;
}

namespace {

// The first word when it is ASCII, ends at ASCII white space or the end, and is no modifier:
// then it is the keyword, found without the general word walk. None otherwise.
std::optional<std::string_view> plain_first_keyword(std::string_view trimmed) {
    std::size_t end = 0;
    while (end < trimmed.size()) {
        const auto c = static_cast<unsigned char>(trimmed[end]);
        if (c >= 0x80) return std::nullopt;
        if (is_white_space(c)) break;
        ++end;
    }
    const std::string_view word = trimmed.substr(0, end);
    if (is_modifier_word(word)) return std::nullopt;
    return word;
}

}  // namespace

std::string_view directive_keyword_candidate(std::string_view trimmed) {
    if (trimmed.empty()) return {};
    switch (trimmed.front()) {
        // The first letters of the directive keywords and modifier words.
        case '-': case 'd': case 'e': case 'i': case 'l': case 'o': case 'p': case 's': case 'u': case 'v':
            if (auto keyword = plain_first_keyword(trimmed)) return *keyword;
            return first_directive_word(trimmed).value_or(std::string_view{});
        default: return {};
    }
}

std::optional<std::string_view> DirectiveWordIterator::next_word() {
    while (std::size_t space = white_space_length_at(text_, position_)) position_ += space;
    if (position_ >= text_.size()) return std::nullopt;
    std::size_t end = find_white_space(text_, position_);
    std::string_view word = text_.substr(position_, end - position_);
    position_ = end;
    return word;
}

std::optional<std::string_view> DirectiveWordIterator::next() {
    if (keyword_seen_) return next_word();
    while (auto word = next_word()) {
        if (!is_modifier_word(*word)) {
            keyword_seen_ = true;
            return word;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> next_directive_word(DirectiveWordIterator& words) { return words.next(); }

bool is_export_directive(std::string_view text) {
    std::string_view rest = trim_start(text);
    return starts_with_word(rest, "export") || starts_with_word(rest, "unexport");
}

std::string_view directive_arguments(std::string_view text) {
    std::string_view t = trim_start(text);
    return trim(code_before_comment(after_leading_word(t)));
}

std::size_t first_content_column(std::string_view text) {
    std::size_t leading = text.size() - trim_start(text).size();
    return utf8::char_count(text.substr(0, leading)) + 1;
}

bool contains_variable_reference(std::string_view text) {
    std::size_t i = text.find('$');
    while (i != std::string_view::npos) {
        if (i + 1 >= text.size()) return false;
        if (text[i + 1] != '$') return true;
        i = text.find('$', i + 2);
    }
    return false;
}

std::string_view code_before_comment(std::string_view text) {
    auto hash = find_top_level_char(text, '#');
    return hash ? text.substr(0, *hash) : text;
}

std::string_view leading_word(std::string_view text) {
    std::string_view rest = trim_start(text);
    return rest.substr(0, find_white_space(rest));
}

}  // namespace oxle::syntax
