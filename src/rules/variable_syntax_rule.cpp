#include "rules/variable_syntax_rule.h"

#include <fmt/format.h>

#include "rules/rule_support.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {

namespace {

// A name holding '$' is computed while Make reads the file, which Make accepts whatever the
// literal text looks like.
// One pass over the bytes: find_first_of would search the set once per byte of the name.
bool is_invalid_literal_name(std::string_view name) {
    bool forbidden = false;
    for (const char c : name) {
        if (c == '$') return false;
        forbidden = forbidden || c == ':' || c == '#' || c == '=';
    }
    return forbidden;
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
