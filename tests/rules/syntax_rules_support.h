/*
 * Lets gtest print a Diagnostic field by field in failure messages, including its fix edits, and
 * wraps parse-then-check into one call.
 */
#pragma once
// Shared by the syntax rule tests: run one rule over a Makefile text and print findings readably.

#include <ostream>
#include <string_view>
#include <vector>

#include "lint/diagnostic.h"
#include "lint/lint_rule.h"
#include "syntax/parsed_file.h"

namespace oxle::lint {

// Lives in oxle::lint beside Diagnostic so that gtest finds it by argument-dependent lookup. An
// end line without an end column prints 0 for the column.
inline void PrintTo(const Diagnostic& d, std::ostream* out) {
    *out << d.code << " " << d.line << ":" << d.column;
    if (d.end_line) *out << "-" << *d.end_line << ":" << d.end_column.value_or(0);
    *out << " sev " << static_cast<int>(d.severity) << " fixable " << d.fixable << " path "
         << d.path.value_or("-") << " \"" << d.message << "\"";
    if (d.fix) {
        *out << " fix \"" << d.fix->description << "\""
             << (d.fix->applicability == Applicability::Unsafe ? " unsafe" : " safe");
        for (const TextEdit& e : d.fix->edits) {
            *out << " [" << e.start_line << ":" << e.start_column << "-" << e.end_line << ":" << e.end_column
                 << " \"" << e.replacement << "\"]";
        }
    }
}

}  // namespace oxle::lint

namespace oxle::testing {

inline std::vector<lint::Diagnostic> check_text(const lint::LintRule& rule, std::string_view text) {
    const syntax::ParsedFile parsed = syntax::parse_makefile(text);
    // The rule receives both the parsed file and the raw text it came from.
    return rule.check(parsed, text);
}

}  // namespace oxle::testing
