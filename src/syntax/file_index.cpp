#include "syntax/file_index.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "base/utf8.h"
#include "base/white_space.h"
#include "syntax/parsed_file.h"
#include "syntax/reference_scan.h"

namespace oxle::syntax {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kMaxNestingDepth = 64;
constexpr std::size_t kLongestFunctionName = 10;

bool is_automatic_char(char c) {
    return c == '@' || c == '%' || c == '<' || c == '?' || c == '^' || c == '+' || c == '|' ||
           c == '*';
}

// "@", "<F", "*D": an automatic variable alone or with its directory/file part selector.
bool is_automatic_name(std::string_view name) {
    if (name.empty() || name.size() > 2 || !is_automatic_char(name[0])) return false;
    return name.size() == 1 || name[1] == 'D' || name[1] == 'F';
}

// Where the bracketed references of one piece end, answered in constant time after one linear
// pass. The plain closer search restarts at every "$(" and walks to the end of the text when the
// reference is unterminated, which is quadratic on a line of many unclosed openers; this table
// gives the same answers as that search.
class ReferenceEnds {
public:
    explicit ReferenceEnds(std::string_view piece) : piece_(piece) {
        match_openers();
        record_following_closers();
    }

    // The closer of the reference whose "(" or "{" is at `opener`, within the text before `limit`
    // (the end of the text being walked), or none when the reference is unterminated there.
    std::optional<std::size_t> closer(std::size_t opener, std::size_t limit) const {
        const Opener& info = find(opener);
        if (!function_name_at(piece_.substr(0, limit), opener + 1)) {
            // A variable reference ends at the first closer when no "$" comes before it.
            if (info.first_closer >= limit) return std::nullopt;
            if (info.next_dollar > info.first_closer) return info.first_closer;
        }
        if (info.match >= limit) return std::nullopt;
        return info.match;
    }

private:
    struct Opener {
        std::size_t offset;
        std::size_t match = kNone;         // the closer that brings the bracket depth back
        std::size_t first_closer = kNone;  // the first closer of its kind after it
        std::size_t next_dollar = kNone;   // the first "$" after it
    };

    const Opener& find(std::size_t offset) const {
        return *std::lower_bound(openers_.begin(), openers_.end(), offset,
                                 [](const Opener& o, std::size_t at) { return o.offset < at; });
    }

    // Only the bracket kind of the opener counts towards its depth.
    void match_openers() {
        std::vector<std::size_t> round;
        std::vector<std::size_t> curly;
        for (std::size_t i = 0; i < piece_.size(); ++i) {
            const char c = piece_[i];
            if (c == '(' || c == '{') {
                (c == '(' ? round : curly).push_back(openers_.size());
                openers_.push_back({i});
            } else if ((c == ')' && !round.empty()) || (c == '}' && !curly.empty())) {
                std::vector<std::size_t>& open = c == ')' ? round : curly;
                openers_[open.back()].match = i;
                open.pop_back();
            }
        }
    }

    void record_following_closers() {
        std::size_t next_round = kNone;
        std::size_t next_curly = kNone;
        std::size_t next_dollar = kNone;
        std::size_t k = openers_.size();
        for (std::size_t i = piece_.size(); i-- > 0;) {
            if (k > 0 && openers_[k - 1].offset == i) {
                Opener& opener = openers_[--k];
                opener.first_closer = piece_[i] == '(' ? next_round : next_curly;
                opener.next_dollar = next_dollar;
            }
            if (piece_[i] == ')') next_round = i;
            if (piece_[i] == '}') next_curly = i;
            if (piece_[i] == '$') next_dollar = i;
        }
    }

    std::string_view piece_;
    std::vector<Opener> openers_;  // every "(" and "{" of the piece, ascending
};

// Walks one piece without recursion: a stack of the texts being walked, innermost on top. The
// outer walk jumps over what an inner walk covers, so the search for "$" passes each byte once,
// and references come out in text order.
class ReferenceWalker {
public:
    ReferenceWalker(std::string_view piece, std::size_t piece_offset, ReferenceContext context,
                    LineStarts& starts, std::vector<VariableReference>& out)
        : piece_(piece), piece_offset_(piece_offset), context_(context), starts_(starts), out_(out) {}

    void walk(std::size_t depth) {
        pending_.push_back({0, piece_.size(), depth});
        while (!pending_.empty()) step();
    }

private:
    struct Text {
        std::size_t position;
        std::size_t end;
        std::size_t depth;
    };

    void step() {
        Text& text = pending_.back();
        const std::string_view rest = piece_.substr(text.position, text.end - text.position);
        const std::size_t found = rest.find('$');
        if (found == std::string_view::npos || found + 1 >= rest.size()) {
            pending_.pop_back();
            return;
        }
        const std::size_t dollar = text.position + found;
        const char next = piece_[dollar + 1];
        if (next == '$') {
            text.position = dollar + 2;
        } else if (next != '(' && next != '{') {
            text.position = one_character_reference(dollar, text.end);
        } else if (const std::optional<std::size_t> closer = ends().closer(dollar + 1, text.end)) {
            bracketed_reference(dollar, *closer);
            text.position = *closer + 1;
            const std::size_t depth = text.depth;
            if (depth < kMaxNestingDepth) pending_.push_back({dollar + 2, *closer, depth + 1});
        } else {
            // Unterminated: no reference, but the ones written inside it still count.
            text.position = dollar + 2;
        }
    }

    // "$@", "$x", "$é", even "$ " and "$" before a line break. Returns where the walk goes on.
    std::size_t one_character_reference(std::size_t dollar, std::size_t end) {
        const std::size_t start = dollar + 1;
        const std::size_t length = char_length_at(piece_.substr(0, end), start);
        const std::string_view name = piece_.substr(start, length);
        append(dollar, name, length == 1 && is_automatic_char(name[0]) ? ReferenceKind::Automatic
                                                                        : ReferenceKind::Plain);
        return start + length;
    }

    void bracketed_reference(std::size_t dollar, std::size_t closer) {
        const std::string_view inner = piece_.substr(dollar + 2, closer - dollar - 2);
        const std::string_view t = trim_start(inner);
        if (const std::string_view word = leading_function_word(t); !word.empty()) {
            append(dollar, word, ReferenceKind::FunctionCall);
        } else if (t.find('$') != std::string_view::npos) {
            append(dollar, t, ReferenceKind::Computed);
        } else if (const std::string_view name = trim(t.substr(0, t.find(':'))); !name.empty()) {
            append(dollar, name, is_automatic_name(name) ? ReferenceKind::Automatic : ReferenceKind::Plain);
        }
    }

    // The first word of `t` (ended by white space or ",") when it names a function, else empty.
    // Only the first few bytes are looked at: no function name is longer.
    static std::string_view leading_function_word(std::string_view t) {
        std::size_t end = 0;
        while (end < t.size() && end <= kLongestFunctionName && t[end] != ',' &&
               white_space_length_at(t, end) == 0) {
            end += utf8::sequence_length(static_cast<unsigned char>(t[end]));
        }
        const std::string_view word = t.substr(0, std::min(end, t.size()));
        return word.size() <= kLongestFunctionName && is_make_function_name(word) ? word : std::string_view{};
    }

    void append(std::size_t dollar, std::string_view name, ReferenceKind kind) {
        const SourcePos at = starts_.position(piece_offset_ + dollar);
        out_.push_back({std::string(name), at.line, at.column, kind, context_});
    }

    const ReferenceEnds& ends() {
        if (!ends_) ends_.emplace(piece_);
        return *ends_;
    }

    std::string_view piece_;
    std::size_t piece_offset_;
    ReferenceContext context_;
    LineStarts& starts_;
    std::vector<VariableReference>& out_;
    std::vector<Text> pending_;
    std::optional<ReferenceEnds> ends_;  // built on the first bracketed reference only
};

// Blank, comment, orphan recipe and endef lines hold no references.
std::optional<ReferenceContext> reference_context(LineKind kind) {
    switch (kind) {
        case LineKind::Assignment: return ReferenceContext::Assignment;
        case LineKind::Rule: return ReferenceContext::Rule;
        case LineKind::Recipe: return ReferenceContext::Recipe;
        case LineKind::Include: return ReferenceContext::Include;
        case LineKind::Conditional: return ReferenceContext::Conditional;
        case LineKind::Define:
        case LineKind::DefineBody: return ReferenceContext::Define;
        case LineKind::Directive: return ReferenceContext::Directive;
        case LineKind::Unrecognized: return ReferenceContext::Other;
        case LineKind::Blank:
        case LineKind::Comment:
        case LineKind::OrphanRecipe:
        case LineKind::Endef: break;
    }
    return std::nullopt;
}

// Recipes and define bodies go to the shell or into a value, so a "#" there is no comment. A rule
// line keeps the text after "#" when an inline recipe starts before it.
std::string_view without_comment(std::string_view piece, LineKind kind) {
    if (kind == LineKind::Recipe || kind == LineKind::DefineBody) return piece;
    const std::optional<std::size_t> hash = find_top_level_char(piece, '#');
    if (!hash) return piece;
    if (kind == LineKind::Rule) {
        const std::optional<std::size_t> semicolon = find_top_level_char(piece, ';');
        if (semicolon && *semicolon < *hash) return piece;
    }
    return piece.substr(0, *hash);
}

void index_references(const ParsedFile& file, std::vector<VariableReference>& out) {
    LineStarts starts(file.text);
    const std::string_view text = file.text;
    out.reserve(static_cast<std::size_t>(std::ranges::count(text, '$')));  // every reference opens with its own "$"
    for (const LogicalLine& line : file.lines) {
        const std::optional<ReferenceContext> context = reference_context(line.kind.kind);
        if (!context) continue;
        const std::string_view piece = text.substr(line.start.offset, line.end.offset - line.start.offset);
        extract_variable_references(without_comment(piece, line.kind.kind), line.start.offset, *context,
                                    starts, 0, out);
    }
    const auto by_position = [](const VariableReference& a, const VariableReference& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    };
    // Lines come in text order and each walk yields text order, so this is only a safeguard.
    if (!std::is_sorted(out.begin(), out.end(), by_position)) {
        std::stable_sort(out.begin(), out.end(), by_position);
    }
}

void index_variables(const ParsedFile& file, std::map<std::string, VariableEntry>& variables) {
    for (const Assignment& assignment : file.assignments) {
        VariableEntry& entry = variables[assignment.name];
        if (entry.name.empty()) entry.name = assignment.name;
        entry.definitions.push_back({assignment.targets, assignment.line, assignment.column,
                                     assignment.end_line, assignment.op});
    }
}

class TargetIndexer {
public:
    TargetIndexer(const ParsedFile& file, std::map<std::string, TargetEntry>& targets)
        : phony_(file.phony.begin(), file.phony.end()), targets_(targets) {}

    void add_rule(const RuleDecl& rule) {
        for (const std::string& target : rule.targets) {
            TargetEntry& entry = entry_for(target);
            entry.declarations.push_back({rule.static_pattern, rule.line, rule.column, rule.end_line,
                                          rule.double_colon, rule.grouped, !rule.recipe.empty()});
            add_prerequisites(entry, rule, rule.prerequisites, false);
            add_prerequisites(entry, rule, rule.order_only, true);
        }
    }

    void add_phony(const std::string& name) { entry_for(name); }

private:
    // Created on first mention; whether it is phony depends only on the name.
    TargetEntry& entry_for(const std::string& name) {
        const auto [it, created] = targets_.try_emplace(name);
        TargetEntry& entry = it->second;
        if (created) {
            entry.name = name;
            entry.special = !name.empty() && name[0] == '.';
            entry.phony = phony_.contains(name);
        }
        return entry;
    }

    static void add_prerequisites(TargetEntry& entry, const RuleDecl& rule,
                                  const std::vector<std::string>& words, bool order_only) {
        for (const std::string& word : words) {
            entry.prerequisites.push_back({word, rule.line, rule.column, order_only});
        }
    }

    std::unordered_set<std::string_view> phony_;
    std::map<std::string, TargetEntry>& targets_;
};

void index_targets(const ParsedFile& file, std::map<std::string, TargetEntry>& targets) {
    TargetIndexer indexer(file, targets);
    for (const RuleDecl& rule : file.rules) indexer.add_rule(rule);
    for (const std::string& name : file.phony) indexer.add_phony(name);
}

// Such a word names no single literal file: it expands, or it is a pattern.
bool is_include_pattern(std::string_view word) { return word.find_first_of("$%") != std::string_view::npos; }

void index_includes(const ParsedFile& file, std::vector<IncludeReference>& out) {
    for (const IncludeDecl& include : file.includes) {
        for (const std::string& path : include.paths) {
            out.push_back({path, include.line, 1, include.optional, is_include_pattern(path)});
        }
    }
}

}  // namespace

LineStarts::LineStarts(std::string_view text) : text_(text) {
    starts_.reserve(static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1);
    starts_.push_back(0);
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        starts_.push_back(position_field(at + 1));
    }
    last_line_end_ = starts_.size() > 1 ? starts_[1] : kNone;
}

SourcePos LineStarts::position(std::size_t offset) {
    if (offset < last_.offset || offset >= last_line_end_) {
        // Another line (or backwards): restart from the start of the offset's line.
        const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
        const std::size_t line = static_cast<std::size_t>(after - starts_.begin());
        last_ = {starts_[line - 1], position_field(line), 1};
        last_line_end_ = after == starts_.end() ? kNone : *after;
    }
    last_.column += utf8::char_count(text_.substr(last_.offset, offset - last_.offset));
    last_.offset = offset;
    return last_;
}

void extract_variable_references(std::string_view piece, std::size_t piece_offset,
                                 ReferenceContext context, LineStarts& starts, std::size_t depth,
                                 std::vector<VariableReference>& out) {
    ReferenceWalker(piece, piece_offset, context, starts, out).walk(depth);
}

FileIndex build_file_index(const ParsedFile& file) {
    FileIndex index;
    index_variables(file, index.variables);
    index_targets(file, index.targets);
    index_includes(file, index.include_refs);
    const ConditionalIndex& conditionals = conditional_index(file);
    index.conditional_blocks = conditionals.blocks;
    index.conditional_issues = conditionals.issues;
    index_references(file, index.references);
    return index;
}

const FileIndex& file_index(const ParsedFile& file) {
    return file.cached_file_index.get_or_init([&] { return build_file_index(file); });
}

}  // namespace oxle::syntax
