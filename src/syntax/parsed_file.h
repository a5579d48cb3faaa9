#pragma once
// The parse result of one Makefile text.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/once_cell.h"
#include "syntax/conditional_index.h"
#include "syntax/file_index.h"
#include "syntax/line_types.h"
#include "syntax/records.h"

namespace oxle::syntax {

// The bytes a parse's views point into: the text and the texts of lines joined at a backslash.
struct ParsedTexts {
    std::string source;
    std::string joined;
};

struct ParsedFile {
    ParsedFile() = default;
    ParsedFile(ParsedFile&&) noexcept = default;
    // A copy's views would point into the original's bytes.
    ParsedFile(const ParsedFile&) = delete;
    ParsedFile& operator=(const ParsedFile&) = delete;

    std::string_view text;  // held by `texts`

    std::vector<PhysicalLine> physical_lines;
    std::vector<LogicalLine> lines;
    std::vector<RuleDecl> rules;
    std::vector<Assignment> assignments;
    std::vector<std::string> phony;
    std::vector<IncludeDecl> includes;
    std::vector<ConditionalDecl> conditionals;
    std::vector<DefineDecl> defines;
    std::vector<ParseIssue> issues;
    OnceCell<std::unordered_map<std::string, Assignment>> cached_variables;
    OnceCell<FileIndex> cached_file_index;
    OnceCell<ConditionalIndex> cached_conditional_index;
    bool oneshell = false;
    // Heap-held, so that `text` and the lines' views stay put when the ParsedFile moves.
    std::unique_ptr<const ParsedTexts> texts;
};

// The last global assignment of each name (target-specific ones never enter), built on first use:
// few readers want it, and building it costs every parse a copy of each variable.
const std::unordered_map<std::string, Assignment>& file_variables(const ParsedFile& file);

// Parses a Makefile text; never fails, reads no file and runs nothing.
ParsedFile parse_makefile(std::string_view text);
// The same, keeping `text` itself as the parse's text rather than a copy of it.
ParsedFile parse_owned_makefile(std::string text);

}  // namespace oxle::syntax
