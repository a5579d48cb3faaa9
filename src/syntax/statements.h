#pragma once
// The statement pass: walks the logical lines of a ParsedFile once and fills its statement
// lists, parse issues, variable map and `.ONESHELL` flag.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "syntax/lines.h"
#include "syntax/parsed_file.h"
#include "syntax/records.h"

namespace oxle::syntax {

// The line passes over `text`, which the result owns: its physical and logical lines, no
// statements yet, and in `splits` what the logical-line pass found on them.
ParsedFile parse_lines(std::string text, LineSplits& splits);

// Takes a ParsedFile whose text, physical and logical lines are filled and whose statement
// lists are empty; hands it back complete, issues sorted by line and column. Never fails.
// `splits`: what the logical-line pass found on the lines it covers, taken instead of searching.
ParsedFile parse_statements(ParsedFile parsed, const LineSplits& splits = {});

// The first unclosed reference in data[start, end) as an UnterminatedReference issue. `data`
// begins at the start of physical line `line`; positions are counted from there. `inside`:
// the range is itself inside a reference or recipe, so "#" starts no comment.
std::optional<ParseIssue> check_references(std::string_view data, std::size_t start, std::size_t end,
                                           std::size_t line, bool inside, std::optional<std::string_view> variable);

}  // namespace oxle::syntax
