#pragma once
// Comment directives in a Makefile that switch rules off for a line, the next line or a region:
//   # oxle-disable MK101        ... # oxle-enable MK101
//   # oxle-disable-line MK101   # oxle-disable-next-line mk101, mk102   # oxle-disable (all rules)

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "lint/diagnostic.h"
#include "lint/rule_codes.h"

namespace oxle::config {

// A set of rule codes, kept as one bit per entry of the rule-code table (so in byte order).
class RuleCodeSet {
public:
    static RuleCodeSet all();
    void insert(std::size_t code_index) { bits_ |= bit(code_index); }
    bool contains(std::size_t code_index) const { return (bits_ & bit(code_index)) != 0; }
    bool empty() const { return bits_ == 0; }
    RuleCodeSet& operator|=(RuleCodeSet other) { bits_ |= other.bits_; return *this; }
    void remove_all_of(RuleCodeSet other) { bits_ &= ~other.bits_; }
    std::vector<std::string_view> codes() const;
    bool operator==(const RuleCodeSet&) const = default;

private:
    static std::uint32_t bit(std::size_t code_index) { return std::uint32_t{1} << code_index; }
    std::uint32_t bits_ = 0;
};
static_assert(lint::kRuleCount <= 32, "RuleCodeSet holds one bit per rule code");

struct InvalidDirective {
    std::uint32_t line = 0;  // 1-based line of the directive
    std::string message;
    bool operator==(const InvalidDirective&) const = default;
};

// A bad directive together with the file it is in; shown as "path:line: message".
struct InvalidInlineConfig {
    std::string path;
    InvalidDirective directive;

    std::string to_string() const;
    Error to_error() const { return Error(to_string()); }
    bool operator==(const InvalidInlineConfig&) const = default;
};

std::ostream& operator<<(std::ostream& out, const InvalidDirective& directive);
std::ostream& operator<<(std::ostream& out, const InvalidInlineConfig& config);

// The rule codes of one directive's rule-list text, yielded one at a time: every code for an
// empty text or "all" (any letter case); otherwise the pieces between ",", " " and TAB, each
// upper-cased. Stops with "Unknown rule in inline configuration: {}" at the first unknown piece.
class DirectiveRules {
public:
    explicit DirectiveRules(std::string_view text);
    // The index of the next code in the rule-code table, none at the end, or the error message.
    std::optional<std::expected<std::size_t, std::string>> next();

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    bool every_code_ = false;
};

DirectiveRules parse_directive_rules(std::string_view text);

// Drops the findings that the directives of `text` silence; the others keep their order. A
// malformed directive fails the whole call with its line and message.
std::expected<std::vector<lint::Diagnostic>, InvalidDirective> apply_inline_directives(
    std::string_view text, std::vector<lint::Diagnostic> diagnostics);

}  // namespace oxle::config
