#include "syntax/lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/utf8.h"
#include "base/white_space.h"
#include "syntax/classify.h"
#include "syntax/reference_scan.h"

namespace oxle::syntax {

namespace {

// A stack of static condition frames that also counts the frames whose current value is False
// or Unknown, so that the branch of a line is known without walking the stack (nesting may be
// arbitrarily deep).
class ConditionStack {
public:
    void apply(ConditionalKind kind, std::string_view arguments) {
        bool changes_top = kind == ConditionalKind::Else || kind == ConditionalKind::Endif;
        if (changes_top && !frames_.empty()) count(frames_.back(), -1);
        update_static_conditions(frames_, kind, arguments);
        if (kind != ConditionalKind::Endif && !frames_.empty()) count(frames_.back(), +1);
    }

    bool any_false() const { return false_frames_ > 0; }
    bool any_unknown() const { return unknown_frames_ > 0; }
    bool empty() const { return frames_.empty(); }
    const StaticConditionFrame& top() const { return frames_.back(); }

    StaticBranch branch() const { return branch_of(false_frames_, unknown_frames_); }

    // The branch judged by the enclosing blocks only; the stack must not be empty.
    StaticBranch branch_below_top() const {
        const StaticConditionFrame& frame = frames_.back();
        return branch_of(false_frames_ - (frame.current == StaticTruth::False),
                         unknown_frames_ - (frame.current == StaticTruth::Unknown));
    }

private:
    static StaticBranch branch_of(std::size_t false_frames, std::size_t unknown_frames) {
        if (false_frames > 0) return StaticBranch::Inactive;
        if (unknown_frames > 0) return StaticBranch::Unknown;
        return StaticBranch::Active;
    }

    void count(const StaticConditionFrame& frame, int delta) {
        if (frame.current == StaticTruth::False) false_frames_ += delta;
        if (frame.current == StaticTruth::Unknown) unknown_frames_ += delta;
    }

    std::vector<StaticConditionFrame> frames_;
    std::size_t false_frames_ = 0;
    std::size_t unknown_frames_ = 0;
};

// "name op" where the part before the operator is a plausible variable name: non-empty after
// trimming and free of ":".
bool looks_like_assignment(std::string_view trimmed) {
    auto op = find_any_assignment_operator(trimmed);
    if (!op) return false;
    std::string_view name = trim(trimmed.substr(0, *op));
    return !name.empty() && name.find(':') == std::string_view::npos;
}

bool looks_like_rule(std::string_view trimmed) {
    std::size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view targets = trim(trimmed.substr(0, colon));
    return !targets.empty() && targets.find('=') == std::string_view::npos;
}

bool starts_with_operator(std::string_view word) { return assignment_operator_at(word, 0).has_value(); }

std::string_view strip_trailing_operator(std::string_view word) {
    for (std::string_view op : kAssignmentOperators) {
        if (word.ends_with(op)) return word.substr(0, word.size() - op.size());
    }
    return word;
}

// The word after "define" on a define line (modifiers before "define" passed over).
std::optional<std::string_view> defined_name(std::string_view text) {
    DirectiveWordIterator words(text);
    next_directive_word(words);
    return next_directive_word(words);
}

// ---- .RECIPEPREFIX tracking -------------------------------------------------------------

constexpr std::string_view kRecipePrefixName = ".RECIPEPREFIX";

// Whether the words before an assignment operator name .RECIPEPREFIX, possibly behind
// assignment modifier words (an "unexport" line assigns nothing).
bool names_recipe_prefix(std::string_view head) {
    std::optional<std::string_view> last;
    bool earlier_are_modifiers = true;
    std::string_view rest = trim_start(head);
    while (!rest.empty()) {
        if (last && !is_assignment_modifier_word(*last)) earlier_are_modifiers = false;
        std::size_t end = find_white_space(rest);
        last = rest.substr(0, end);
        rest = trim_start(rest.substr(end));
    }
    return earlier_are_modifiers && last == kRecipePrefixName;
}

// The first character of an assignment's value; a backslash before "#" stands for "#".
std::optional<char32_t> first_value_char(std::string_view value) {
    if (value.empty()) return std::nullopt;
    if (value.starts_with("\\#")) return U'#';
    return utf8::decode_at(value, 0).code_point;
}

// The state after an assignment of .RECIPEPREFIX with operator `op`, or none when it changes
// nothing.
std::optional<RecipePrefixState> assign_recipe_prefix(const RecipePrefixState& old, std::string_view op,
                                                       std::optional<char32_t> c) {
    RecipePrefixState next = old;
    if (op == "=") {
        return RecipePrefixState{c, true, false, false};
    }
    if (op == ":=" || op == "::=" || op == ":::=") {
        if (c == U'$') {
            next.known = false;
            next.indeterminate = true;
            return next;
        }
        return RecipePrefixState{c, true, false, true};
    }
    if (op == "!=") {
        next.known = false;
        next.indeterminate = true;
        return next;
    }
    if (op == "+=") {
        if (old.prefix || !old.known) return std::nullopt;
        if (old.simple && c == U'$') return RecipePrefixState{std::nullopt, false, true, true};
        next.prefix = c;
        next.known = true;
        return next;
    }
    return std::nullopt;  // "?=" changes nothing
}

std::optional<RecipePrefixState> recipe_prefix_from_assignment(const RecipePrefixState& old,
                                                               std::string_view content) {
    if (content.find(kRecipePrefixName) == std::string_view::npos) return std::nullopt;  // the usual case
    std::string_view code = trim_start(code_before_comment(content));
    auto op_offset = find_any_assignment_operator(code);
    if (!op_offset || !names_recipe_prefix(code.substr(0, *op_offset))) return std::nullopt;
    auto op = assignment_operator_at(code, *op_offset);
    if (!op) return std::nullopt;
    std::string_view value = trim_start(code.substr(*op_offset + op->size()));
    return assign_recipe_prefix(old, *op, first_value_char(value));
}

std::optional<RecipePrefixState> recipe_prefix_from_define(const RecipePrefixState& old,
                                                           std::string_view content) {
    if (content.find(kRecipePrefixName) == std::string_view::npos) return std::nullopt;
    auto name = defined_name(code_before_comment(content));
    if (!name || strip_trailing_operator(*name) != kRecipePrefixName) return std::nullopt;
    RecipePrefixState next = old;
    next.known = false;
    next.indeterminate = true;
    return next;
}

// A change made under a branch the parser cannot judge may or may not happen.
RecipePrefixState merge_uncertain(const RecipePrefixState& old, const RecipePrefixState& changed) {
    RecipePrefixState merged;
    merged.prefix = changed.prefix;
    merged.known = old.known && changed.prefix == old.prefix && changed.known;
    merged.indeterminate = old.indeterminate || changed.indeterminate;
    merged.simple = old.simple || changed.simple;
    return merged;
}

// ---- Physical-line pass -------------------------------------------------------------------

// What one pass over the whole text tells the physical-line pass: how many lines to make room
// for, and whether a line's column count is its byte count.
struct TextShape {
    std::size_t newlines = 0;
    bool ascii = true;
};

// In runs of at most 255 bytes, so that a run's count fits one byte: the compiler turns the
// loop over a run into vector compares with byte-wide sums, a fraction of an instruction a byte.
TextShape measure_text(std::string_view text) {
    constexpr std::size_t kRun = 255;
    TextShape shape;
    unsigned char high_bits = 0;
    for (std::size_t start = 0; start < text.size(); start += kRun) {
        const std::size_t end = std::min(start + kRun, text.size());
        std::uint8_t newlines = 0;
        for (std::size_t i = start; i < end; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            high_bits |= c;
            newlines += c == '\n';
        }
        shape.newlines += newlines;
    }
    shape.ascii = high_bits < 0x80;
    return shape;
}

// Positions and terminators of the physical lines; their classes and recipe prefixes are
// filled by the line pass, which knows the context each line is read in.
class PhysicalLineMeasure {
public:
    explicit PhysicalLineMeasure(std::string_view text) : text_(text) {}

    std::vector<PhysicalLine> run() {
        std::vector<PhysicalLine> lines;
        // One line per newline, plus a last one without: reserving spares the regrowth copies.
        const TextShape shape = measure_text(text_);
        ascii_ = shape.ascii;
        lines.reserve(shape.newlines + 1);
        SourcePos start{0, 1, 1};
        while (start.offset < text_.size()) {
            lines.push_back(measure_line(start));
            start = lines.back().span_end();
        }
        return lines;
    }

private:
    // Positions and terminator of the line starting at `start`.
    PhysicalLine measure_line(SourcePos start) const {
        PhysicalLine physical;
        physical.start_offset = start.offset;
        physical.line = start.line;
        std::size_t newline = text_.find('\n', start.offset);
        std::size_t content_end = newline == std::string_view::npos ? text_.size() : newline;
        physical.line_ending = LineEnding::Absent;
        if (newline != std::string_view::npos) {
            bool crlf = newline > start.offset && text_[newline - 1] == '\r';
            if (crlf) --content_end;
            physical.line_ending = crlf ? LineEnding::CrLf : LineEnding::Lf;
        }
        std::string_view content = text_.substr(start.offset, content_end - start.offset);
        physical.content_end_offset = position_field(content_end);
        physical.content_end_column = position_field((ascii_ ? content.size() : utf8::char_count(content)) + 1);
        return physical;
    }

    std::string_view text_;
    bool ascii_ = true;
};

// The class of a line read on its own outside define bodies, by its first characters and words.
class TopLevelClassifier {
public:
    explicit TopLevelClassifier(const std::string& encoded_prefix) : encoded_prefix_(encoded_prefix) {}

    PhysicalClass classify(std::string_view content) const {
        std::string_view trimmed = trim_start(content);
        if (trimmed.empty()) return PhysicalClass::Blank;
        // Before the prefix test: a line whose only text after the prefix is a comment is a comment.
        if (trimmed.front() == '#') return PhysicalClass::Comment;
        if (starts_with_prefix(content)) return PhysicalClass::Prefixed;
        if (auto directive = classify_directive(directive_keyword_candidate(trimmed), trimmed)) return *directive;
        return classify_statement(trimmed);
    }

    // The first byte first: most lines do not start with the prefix, and one byte compare spares a call.
    bool starts_with_prefix(std::string_view content) const {
        return !content.empty() && content.front() == encoded_prefix_.front() && content.starts_with(encoded_prefix_);
    }

private:
    // The class of a line by its directive keyword (modifiers passed over), or none.
    static std::optional<PhysicalClass> classify_directive(std::string_view word, std::string_view trimmed) {
        if (conditional_keyword(word)) return PhysicalClass::Conditional;
        if (word == "define") {
            auto name = defined_name(trimmed);
            if (name && starts_with_operator(*name)) return std::nullopt;  // assigns a variable named define
            return PhysicalClass::Define;
        }
        if (word == "endef") return PhysicalClass::Endef;
        if (word == "include" || word == "-include" || word == "sinclude") return PhysicalClass::Include;
        // A modifier word comes back only when every word of the line is one.
        if (word == "load" || word == "-load" || word == "vpath" || word == "undefine" || is_modifier_word(word)) {
            return PhysicalClass::Directive;
        }
        return std::nullopt;
    }

    static PhysicalClass classify_statement(std::string_view trimmed) {
        if (looks_like_assignment(trimmed)) return PhysicalClass::Assignment;
        if (looks_like_rule(trimmed)) return PhysicalClass::Rule;
        if (is_modifier_word(leading_word(trimmed))) return PhysicalClass::Directive;
        return PhysicalClass::Other;
    }

    const std::string& encoded_prefix_;
};

// Make's blanks around the keywords of a define body: only these end "define" and "endef" ...
bool is_keyword_blank(char c) { return c == ' ' || c == '\t'; }
// ... and only these come before them.
bool is_make_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view skip_make_space(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_make_space(text[i])) ++i;
    return text.substr(i);
}

// ---- Logical-line pass --------------------------------------------------------------------

bool ends_with_odd_backslashes(std::string_view content) {
    std::size_t count = 0;
    while (count < content.size() && content[content.size() - 1 - count] == '\\') ++count;
    return count % 2 == 1;
}

std::string_view drop_final_backslash(std::string_view piece) {
    if (!piece.ends_with('\\')) throw std::logic_error("continued line ends with a backslash");
    return piece.substr(0, piece.size() - 1);
}

// Joins the physical lines into logical lines as Make reads them, one logical line at a time:
// what a line is depends on the lines above it (the rule context, an open define body, the
// recipe prefix), so the classes and prefixes of the physical lines are filled here too.
class LogicalLinePass {
public:
    LogicalLinePass(std::string_view text, std::vector<PhysicalLine>& physical, std::string& joined,
                    LineSplits& splits)
        : text_(text),
          physical_(physical),
          joined_(joined),
          splits_(splits),
          names_recipe_prefix_(text.find(kRecipePrefixName.substr(1)) != std::string_view::npos) {}

    std::vector<LogicalLine> run() {
        std::vector<LogicalLine> lines;
        lines.reserve(physical_.size());  // never more logical lines than physical ones
        std::size_t i = 0;
        while (i < physical_.size()) {
            Group group = group_at(i);
            stamp_prefix(group);
            lines.push_back(define_depth_ > 0 ? build_body_line(group) : build_line(group));
            ++lines_built_;
            i = group.last + 1;
        }
        settle_stored_texts(lines);
        return lines;
    }

private:
    struct Group {
        std::size_t first = 0;
        std::size_t last = 0;
        bool dangling = false;
        std::size_t size() const { return last - first + 1; }
    };

    // A logical line whose text was built in the joined storage.
    struct StoredText {
        std::size_t line = 0;
        std::size_t offset = 0;
        std::size_t size = 0;
    };

    std::string_view content(std::size_t index) const {
        const PhysicalLine& line = physical_[index];
        return text_.substr(line.start_offset, line.content_end_offset - line.start_offset);
    }

    // Every line continues at an odd number of final backslashes, define lines and body lines
    // too: Make reads a body line's continuation as part of it, an "endef" there included.
    Group group_at(std::size_t first) const {
        Group group{first, first, false};
        std::size_t last_index = physical_.size() - 1;
        while (group.last < last_index && ends_with_odd_backslashes(content(group.last))) ++group.last;
        group.dangling = group.last == last_index && physical_[group.last].line_ending != LineEnding::Absent &&
                         ends_with_odd_backslashes(content(group.last));
        return group;
    }

    // The prefix in force at a logical line's start holds for all its physical lines: only the
    // start of a logical line can change it.
    void stamp_prefix(const Group& group) {
        for (std::size_t k = group.first; k <= group.last; ++k) {
            physical_[k].recipe_prefix = prefix_.prefix.value_or(U'\t');
            physical_[k].prefix_known = prefix_.known;
            physical_[k].prefix_indeterminate = prefix_.indeterminate;
        }
    }

    // The continuation lines of a group, each classified on its own.
    void classify_continuations(const Group& group, bool in_body) {
        const TopLevelClassifier classifier(encoded_prefix_);
        for (std::size_t k = group.first + 1; k <= group.last; ++k) {
            physical_[k].physical_class = in_body ? PhysicalClass::DefineBody : classifier.classify(content(k));
        }
    }

    // The joined text of a body line from its first character that is not a blank; the pieces
    // are not trimmed as joined_text does, since only ASCII blanks count here.
    std::string_view body_line_head(const Group& group) const {
        for (std::size_t k = group.first; k <= group.last; ++k) {
            std::string_view piece = content(k);
            const bool continues = k != group.last || group.dangling;
            if (continues) piece = drop_final_backslash(piece);
            piece = skip_make_space(piece);
            if (!piece.empty() || !continues) return piece;
        }
        return {};
    }

    // Whether a body line opens or closes a define for Make: the keyword first, after blanks,
    // then a blank or the end of the piece (where a continuation puts a blank).
    static bool starts_with_body_keyword(std::string_view head, std::string_view keyword) {
        return head.starts_with(keyword) && (head.size() == keyword.size() || is_keyword_blank(head[keyword.size()]));
    }

    PhysicalClass body_line_class(const Group& group) const {
        if (TopLevelClassifier(encoded_prefix_).starts_with_prefix(content(group.first))) {
            return PhysicalClass::DefineBody;  // a prefixed "endef" closes nothing
        }
        const std::string_view head = body_line_head(group);
        if (starts_with_body_keyword(head, "define")) return PhysicalClass::Define;
        if (starts_with_body_keyword(head, "endef")) return PhysicalClass::Endef;
        return PhysicalClass::DefineBody;
    }

    // A line inside a define body: text, never a statement; only the nesting counts.
    LogicalLine build_body_line(const Group& group) {
        const PhysicalClass line_class = body_line_class(group);
        if (line_class == PhysicalClass::Define) ++define_depth_;
        if (line_class == PhysicalClass::Endef) --define_depth_;
        physical_[group.first].physical_class = line_class;
        classify_continuations(group, true);
        LogicalLine line = line_frame(group);
        line.text = joined_text(group);
        line.kind = classify_logical_line(line.text, line_class);
        line.branch = stack_.branch();
        update_rule_context(line.kind.kind);
        return line;
    }

    bool is_recipe(const Group& group) const {
        if (!rule_context_) return false;
        const PhysicalLine& first = physical_[group.first];
        if (first.physical_class == PhysicalClass::Prefixed) return true;
        if (first.physical_class != PhysicalClass::Comment || group.size() < 2) return false;
        if (!content(group.first).starts_with(utf8::encode(first.recipe_prefix))) return false;
        for (std::size_t k = group.first + 1; k <= group.last; ++k) {
            std::string_view rest = trim_start(content(k));
            if (!rest.empty() && rest.front() != '#') return true;
        }
        return false;
    }

    // Bytes from the group's first content to its last: room for its text joined either way.
    std::size_t group_extent(const Group& group) const {
        return physical_[group.last].content_end_offset - physical_[group.first].start_offset;
    }

    // The group's lines as written, one "\n" between them: a view of the text unless a "\r\n"
    // ends one of them.
    std::string_view verbatim_text(const Group& group) {
        bool lf_only = true;
        for (std::size_t k = group.first; k < group.last; ++k) lf_only = lf_only && physical_[k].line_ending == LineEnding::Lf;
        if (lf_only) return text_.substr(physical_[group.first].start_offset, group_extent(group));
        const std::size_t start = joined_.size();
        joined_.append(content(group.first));
        for (std::size_t k = group.first + 1; k <= group.last; ++k) {
            joined_.push_back('\n');
            joined_.append(content(k));
        }
        return stored_since(start);
    }

    // The group's lines joined as Make joins them: a view of the text for a single line.
    std::string_view joined_text(const Group& group) {
        if (group.size() == 1) {
            return group.dangling ? trim_end(drop_final_backslash(content(group.first))) : content(group.first);
        }
        const std::size_t start = joined_.size();
        joined_.append(trim_end(drop_final_backslash(content(group.first))));
        for (std::size_t k = group.first + 1; k <= group.last; ++k) {
            std::string_view piece = content(k);
            bool continues = k != group.last || group.dangling;
            piece = continues ? trim(drop_final_backslash(piece)) : trim_start(piece);
            if (piece.empty()) continue;
            if (joined_.size() > start) joined_.push_back(' ');
            joined_.append(piece);
        }
        return stored_since(start);
    }

    // The text stored in the joined storage from `start`; the view holds until the next text is
    // stored, and is set again once the storage is complete.
    std::string_view stored_since(std::size_t start) {
        stored_.push_back(StoredText{lines_built_, start, joined_.size() - start});
        return std::string_view(joined_).substr(start);
    }

    // Points the views of stored texts at the storage's final buffer.
    void settle_stored_texts(std::vector<LogicalLine>& lines) const {
        for (const StoredText& stored : stored_) {
            lines[stored.line].text = std::string_view(joined_).substr(stored.offset, stored.size);
        }
    }

    LineClassification kind_of(std::string_view text, PhysicalClass first_class) const {
        const bool prefixed = first_class == PhysicalClass::Prefixed;
        LineClassification found = classify_logical_line_parts(text, prefixed ? PhysicalClass::Other : first_class);
        const LineKind kind = found.kind.kind;
        if (prefixed && (kind == LineKind::Unrecognized || kind == LineKind::Rule)) {
            found.kind = {LineKind::OrphanRecipe, 0};
        } else if (!prefixed && rule_context_ && kind == LineKind::Unrecognized && text.starts_with(' ')) {
            found.kind = {LineKind::Recipe, 0};
        }
        return found;
    }

    // Keeps what the classifier found on the line for the statement pass. A rule line's layout
    // after its separator also tells whether recipe lines may follow it.
    void record_split(const LineClassification& found, std::string_view text) {
        if (found.kind.kind == LineKind::Assignment) {
            splits_.assignments.push_back({lines_built_, found.assignment, found.code_end});
        } else if (found.kind.kind == LineKind::Rule) {
            const std::string_view t = trim_start(text);
            const RuleSeparator& separator = found.separator;
            splits_.rules.push_back(
                {lines_built_, separator, lay_out_rule_rest(t.substr(separator.offset + separator.length))});
        }
    }

    StaticBranch conditional_branch(ConditionalKind kind, std::string_view arguments) const {
        if (kind != ConditionalKind::Else) return stack_.branch();
        if (stack_.empty()) return StaticBranch::Active;
        if (stack_.top().taken == StaticTruth::True && parse_else_condition(arguments)) {
            return StaticBranch::Inactive;
        }
        return stack_.branch_below_top();
    }

    void update_rule_context(LineKind kind) {
        switch (kind) {
            case LineKind::Blank:
            case LineKind::Comment:
            case LineKind::Recipe:
            case LineKind::Conditional:
            case LineKind::DefineBody:
            case LineKind::Endef: return;
            // A target-specific variable assignment opens no recipe.
            case LineKind::Rule: rule_context_ = !splits_.rules.back().rest.assignment; return;
            default: rule_context_ = false; return;
        }
    }

    LogicalLine line_frame(const Group& group) const {
        LogicalLine line;
        line.start = physical_[group.first].span_start();
        line.end = physical_[group.last].span_end();
        line.end_line = physical_[group.last].line;
        return line;
    }

    LogicalLine build_line(const Group& group) {
        LogicalLine line = line_frame(group);
        const TopLevelClassifier classifier(encoded_prefix_);
        PhysicalClass line_class = classifier.classify(content(group.first));
        physical_[group.first].physical_class = line_class;
        classify_continuations(group, false);
        if (is_recipe(group)) {
            line.text = verbatim_text(group);
            line.kind = {LineKind::Recipe, 0};
        } else {
            line.text = joined_text(group);
            // The first line's own characters decide a comment or a prefixed line; its words
            // may run on in the next line ("override \" then "define X").
            if (group.size() > 1 && line_class != PhysicalClass::Prefixed && line_class != PhysicalClass::Comment) {
                line_class = classifier.classify(line.text);
            }
            const LineClassification found = kind_of(line.text, line_class);
            line.kind = found.kind;
            record_split(found, line.text);
        }
        if (line.kind.kind == LineKind::Conditional) {
            std::string_view arguments = directive_arguments(line.text);
            line.branch = conditional_branch(line.kind.conditional_kind(), arguments);
            stack_.apply(line.kind.conditional_kind(), arguments);
        } else {
            line.branch = stack_.branch();
        }
        // A define outside a rule's recipe opens a body, also behind the recipe prefix.
        if (line.kind.kind == LineKind::Define) {
            define_depth_ = 1;
            physical_[group.first].physical_class = PhysicalClass::Define;
        }
        if (names_recipe_prefix_) apply_recipe_prefix_rules(line.kind.kind, line.text);
        update_rule_context(line.kind.kind);
        return line;
    }

    void apply_recipe_prefix_rules(LineKind kind, std::string_view text) {
        if (stack_.any_false()) return;
        std::optional<RecipePrefixState> changed;
        if (kind == LineKind::Assignment) changed = recipe_prefix_from_assignment(prefix_, text);
        if (kind == LineKind::Define) changed = recipe_prefix_from_define(prefix_, text);
        if (!changed) return;
        prefix_ = stack_.any_unknown() ? merge_uncertain(prefix_, *changed) : *changed;
        encoded_prefix_ = utf8::encode(prefix_.prefix.value_or(U'\t'));
    }

    std::string_view text_;
    std::vector<PhysicalLine>& physical_;
    std::string& joined_;
    LineSplits& splits_;
    bool names_recipe_prefix_ = true;
    RecipePrefixState prefix_;
    std::string encoded_prefix_ = "\t";
    std::size_t define_depth_ = 0;
    std::vector<StoredText> stored_;
    std::size_t lines_built_ = 0;
    bool rule_context_ = false;
    ConditionStack stack_;
};

}  // namespace

std::vector<PhysicalLine> measure_physical_lines(std::string_view text) { return PhysicalLineMeasure(text).run(); }

std::vector<PhysicalLine> split_physical_lines(std::string_view text) {
    std::vector<PhysicalLine> lines = measure_physical_lines(text);
    std::string joined;
    join_logical_lines(text, lines, joined);
    return lines;
}

std::vector<LogicalLine> join_logical_lines(std::string_view text, std::vector<PhysicalLine>& physical_lines,
                                            std::string& joined_texts) {
    LineSplits splits;
    return join_logical_lines(text, physical_lines, joined_texts, splits);
}

std::vector<LogicalLine> join_logical_lines(std::string_view text, std::vector<PhysicalLine>& physical_lines,
                                            std::string& joined_texts, LineSplits& splits) {
    return LogicalLinePass(text, physical_lines, joined_texts, splits).run();
}

}  // namespace oxle::syntax
