/*
 * Removes lint diagnostics that `# oxle-…` comment directives in a Makefile's text silence.
 * apply_inline_directives first checks whether the marker appears at all. If it does,
 * silenced_lines walks the text with LineReader, turns each full-line comment into a Directive
 * through directive_body and read_directive (whose rule list comes from DirectiveRules), and
 * records one RuleCodeSet per line. is_silenced then tests each diagnostic's line and code against
 * that vector. The only state carried from line to line is the open-region set and the set pending
 * for the next line, both local to one silenced_lines call.
 */
#include "config/inline_directives.h"

#include <ostream>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/white_space.h"

namespace oxle::config {
namespace {

constexpr std::string_view kDirectiveMarker = "oxle-";

enum class Word { Enable, Disable, DisableLine, DisableNextLine };

struct Directive {
    Word word;
    RuleCodeSet codes;
};

// Runs of these separators count as one, so "MK101,MK102", "MK101, MK102" and "MK101 MK102" read
// alike.
bool is_rule_separator(char c) { return c == ',' || c == ' ' || c == '\t'; }

std::optional<Word> find_word(std::string_view word) {
    if (word == "enable") return Word::Enable;
    if (word == "disable") return Word::Disable;
    if (word == "disable-line") return Word::DisableLine;
    if (word == "disable-next-line") return Word::DisableNextLine;
    return std::nullopt;
}

// Looks for the marker's rare 'x' with memchr rather than for the whole word byte by byte.
bool holds_directive_marker(std::string_view text) {
    // The search starts at 1 because the marker's 'x' sits at offset 1, so x - 1 is a valid start:
    // in "# oxle-disable" the 'x' at 3 is checked from offset 2.
    for (std::size_t x = text.find('x', 1); x != std::string_view::npos; x = text.find('x', x + 1)) {
        if (text.substr(x - 1).starts_with(kDirectiveMarker)) return true;
    }
    return false;
}

// The text after "oxle-" when the line is a full-line comment directive, else none.
std::optional<std::string_view> directive_body(std::string_view line) {
    // A TAB in the first column rejects the line before any trimming, so even "\t# oxle-disable"
    // is ignored.
    if (!line.empty() && line.front() == '\t') return std::nullopt;  // recipe lines carry no directive
    std::string_view rest = trim_start(line);
    if (rest.empty() || rest.front() != '#') return std::nullopt;
    // White space may stand before and after '#', but the marker must come right after it: "  #
    // oxle-disable-line" yields "disable-line".
    rest = trim_start(rest.substr(1));
    if (!rest.starts_with(kDirectiveMarker)) return std::nullopt;
    return rest.substr(kDirectiveMarker.size());
}

// The rule list is read before the word, so an unknown code is reported even under a bad word.
std::expected<Directive, std::string> read_directive(std::string_view body) {
    // The word runs to the first white space and the trimmed rest is the rule list: "disable-line
    // MK101, MK102" gives the word "disable-line" and the list "MK101, MK102", while a bare
    // "disable" leaves the list empty, which DirectiveRules reads as every code.
    std::size_t word_end = find_white_space(body);
    std::string_view word = body.substr(0, word_end);
    std::string_view rule_text;
    if (word_end < body.size()) rule_text = trim(body.substr(word_end + white_space_length_at(body, word_end)));
    RuleCodeSet codes;
    DirectiveRules rules = parse_directive_rules(rule_text);
    while (auto code = rules.next()) {
        // The first unknown code ends the read, and its message becomes the directive's error.
        if (!*code) return std::unexpected(std::move(code->error()));
        codes.insert(**code);
    }
    auto known = find_word(word);
    if (!known) return std::unexpected(fmt::format("Unknown inline configuration directive: oxle-{}", word));
    return Directive{*known, codes};
}

// Splits at "\n", dropping a "\r" just before it; a final "\n" does not start another line.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    std::optional<std::string_view> next() {
        // Empty text gives no lines, and after a trailing "\n" pos_ equals the size, so no empty
        // last line is produced.
        if (pos_ >= text_.size()) return std::nullopt;
        std::size_t end = text_.find('\n', pos_);
        std::string_view line;
        if (end == std::string_view::npos) {
            line = text_.substr(pos_);
            pos_ = text_.size();
            return line;
        }
        line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        // Only a "\r" directly before "\n" is dropped; a last line without "\n" is returned as it
        // stands.
        if (line.ends_with('\r')) line.remove_suffix(1);
        return line;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The silenced codes of every line, in line order.
std::expected<std::vector<RuleCodeSet>, InvalidDirective> silenced_lines(std::string_view text) {
    // region holds the codes of disable directives not yet enabled again; pending holds the codes
    // of a disable-next-line on the previous line.
    std::vector<RuleCodeSet> lines;
    RuleCodeSet region;
    RuleCodeSet pending;
    LineReader reader(text);
    while (auto line = reader.next()) {
        RuleCodeSet current = region;
        current |= pending;
        // Clearing pending here makes a disable-next-line cover exactly the following line, even
        // when that line is itself a directive.
        pending = RuleCodeSet();
        if (auto body = directive_body(*line)) {
            auto directive = read_directive(*body);
            if (!directive) {
                // lines.size() + 1 is the current line's 1-based number, since it is not pushed
                // yet: an error on the third line reports 3.
                return std::unexpected(InvalidDirective{static_cast<std::uint32_t>(lines.size() + 1), directive.error()});
            }
            switch (directive->word) {
                case Word::Enable:
                    // Enable also clears the codes from the current line, so the enable line is
                    // not silenced for them, including codes pending from the line before.
                    region.remove_all_of(directive->codes);
                    current.remove_all_of(directive->codes);
                    break;
                case Word::Disable:
                    // A disable reaches its own line too: "# oxle-disable MK101", "x", "#
                    // oxle-enable MK101" give the sets {MK101}, {MK101}, {}.
                    region |= directive->codes;
                    current |= region;
                    break;
                case Word::DisableLine: current |= directive->codes; break;
                case Word::DisableNextLine: pending |= directive->codes; break;
            }
        }
        lines.push_back(current);
    }
    return lines;
}

bool is_silenced(const std::vector<RuleCodeSet>& lines, const lint::Diagnostic& diagnostic) {
    std::size_t index = diagnostic.line == 0 ? 0 : diagnostic.line - 1;
    if (index >= lines.size() || lines[index].empty()) return false;
    // A code missing from the rule-code table has no index, so it is never silenced.
    auto code = lint::rule_code_index(diagnostic.code);
    return code && lines[index].contains(*code);
}

}  // namespace

RuleCodeSet RuleCodeSet::all() {
    RuleCodeSet set;
    for (std::size_t i = 0; i < lint::kRuleCount; ++i) set.insert(i);
    return set;
}

// Names come out in table order, not in the order the codes were inserted.
std::vector<std::string_view> RuleCodeSet::codes() const {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < lint::kRuleCount; ++i) {
        if (contains(i)) out.push_back(lint::RULE_CODES[i]);
    }
    return out;
}

std::string InvalidInlineConfig::to_string() const {
    return fmt::format("{}:{}: {}", path, directive.line, directive.message);
}

std::ostream& operator<<(std::ostream& out, const InvalidDirective& directive) {
    return out << "InvalidDirective { line: " << directive.line << ", message: \"" << directive.message << "\" }";
}

std::ostream& operator<<(std::ostream& out, const InvalidInlineConfig& config) {
    return out << "InvalidInlineConfig { path: \"" << config.path << "\", directive: " << config.directive << " }";
}

// An empty list or "all" in any letter case selects every code; any other text is split up in
// next().
DirectiveRules::DirectiveRules(std::string_view text)
    : text_(text), every_code_(text.empty() || equals_ignoring_ascii_case(text, "all")) {}

std::optional<std::expected<std::size_t, std::string>> DirectiveRules::next() {
    // In the every-code mode pos_ counts table indices rather than text positions.
    if (every_code_) {
        if (pos_ >= lint::kRuleCount) return std::nullopt;
        return pos_++;
    }
    while (pos_ < text_.size() && is_rule_separator(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return std::nullopt;
    std::size_t end = pos_;
    while (end < text_.size() && !is_rule_separator(text_[end])) ++end;
    std::string_view piece = text_.substr(pos_, end - pos_);
    pos_ = end;
    auto code = lint::find_rule_code(piece);
    if (!code) {
        pos_ = text_.size();  // the sequence ends with its error
        return std::unexpected(fmt::format("Unknown rule in inline configuration: {}", piece));
    }
    return *code;
}

DirectiveRules parse_directive_rules(std::string_view text) { return DirectiveRules(text); }

std::expected<std::vector<lint::Diagnostic>, InvalidDirective> apply_inline_directives(
    std::string_view text, std::vector<lint::Diagnostic> diagnostics) {
    // Every directive holds its marker, and most files hold none: one search spares the line walk.
    if (!holds_directive_marker(text)) return diagnostics;
    auto lines = silenced_lines(text);
    if (!lines) return std::unexpected(std::move(lines.error()));
    // std::erase_if keeps the remaining diagnostics in order; a diagnostic is removed only when
    // its line's set holds its code.
    std::erase_if(diagnostics, [&](const lint::Diagnostic& diagnostic) { return is_silenced(*lines, diagnostic); });
    return diagnostics;
}

}  // namespace oxle::config
