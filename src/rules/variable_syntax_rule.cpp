#include "rules/variable_syntax_rule.h"

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "rules/rule_support.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {

namespace {

// What one byte of a name tells, as bits: a character Make refuses in a literal name, or a
// reference.
constexpr std::uint8_t kForbidden = 1;
constexpr std::uint8_t kReference = 2;

constexpr std::array<std::uint8_t, 256> kNameBytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (const char c : {':', '#', '='}) table[static_cast<unsigned char>(c)] = kForbidden;
    table[static_cast<unsigned char>('$')] = kReference;
    return table;
}();

// A name holding '$' is computed while Make reads the file, which Make accepts whatever the
// literal text looks like. One table lookup per byte, without a branch: find_first_of would
// search the set once per byte of the name.
bool is_invalid_literal_name(std::string_view name) {
    std::uint8_t seen = 0;
    for (const char c : name) seen |= kNameBytes[static_cast<unsigned char>(c)];
    return seen == kForbidden;
}

}  // namespace

std::vector<lint::Diagnostic> VariableSyntaxRule::check(const syntax::ParsedFile& parsed, std::string_view) const {
    std::vector<lint::Diagnostic> findings;
    for (const syntax::Assignment& assignment : parsed.assignments) {
        if (!is_invalid_literal_name(assignment.name)) continue;
        findings.push_back(finding_at(code(), fmt::format("Invalid variable name: '{}'", assignment.name),
                                      assignment.line, assignment.column));
    }
    return findings;
}

}  // namespace oxle::rules
