#pragma once
// The parse result of one Makefile text.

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

struct ParsedFile {
    std::string text;
    std::vector<PhysicalLine> physical_lines;
    std::vector<LogicalLine> lines;
    std::vector<RuleDecl> rules;
    std::vector<Assignment> assignments;
    std::vector<std::string> phony;
    std::vector<IncludeDecl> includes;
    std::vector<ConditionalDecl> conditionals;
    std::vector<DefineDecl> defines;
    std::vector<ParseIssue> issues;
    std::unordered_map<std::string, Assignment> variables;
    OnceCell<FileIndex> cached_file_index;
    OnceCell<ConditionalIndex> cached_conditional_index;
    bool oneshell = false;
};

// Parses a Makefile text; never fails, reads no file and runs nothing.
ParsedFile parse_makefile(std::string_view text);
// The same, keeping `text` itself as the parse's text rather than a copy of it.
ParsedFile parse_owned_makefile(std::string text);

}  // namespace oxle::syntax
