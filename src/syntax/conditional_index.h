#pragma once
// The conditional directives of one Makefile paired into blocks, with the faults of that pairing.
// Built once per parsed file on first use; read-only afterwards.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "syntax/line_types.h"

namespace oxle::syntax {

struct ParsedFile;

// One conditional block whose endif was found. An else-if chain is one block with one entry in
// `branch_lines` per else line.
struct ConditionalBlock {
    std::optional<std::size_t> else_line;  // the plain else, if any
    std::vector<std::size_t> branch_lines;  // every accepted else line, plain or else-if
    std::size_t start_line = 1;             // the opening ifdef/ifndef/ifeq/ifneq line
    std::size_t end_line = 1;               // the last physical line of the endif directive
    ConditionalKind kind = ConditionalKind::Ifdef;

    // Strictly between the opening line and the endif line.
    bool encloses(std::size_t line) const { return start_line < line && line < end_line; }

    bool operator==(const ConditionalBlock&) const = default;
};

enum class ConditionalIssueKind : std::uint8_t {
    UnmatchedElse = 0,
    ExtraElse = 1,
    UnmatchedEndif = 2,
    UnclosedBlock = 3,
};

struct ConditionalIssue {
    std::size_t line = 1;
    std::size_t column = 1;
    ConditionalIssueKind kind = ConditionalIssueKind::UnmatchedElse;

    bool operator==(const ConditionalIssue&) const = default;
};

struct ConditionalIndex {
    std::vector<ConditionalBlock> blocks;  // ascending by start_line
    std::vector<ConditionalIssue> issues;  // ascending by line, then column

    // Whether some block encloses the line (strictly between its opening and endif lines).
    bool inside_block(std::size_t line) const;

    bool operator==(const ConditionalIndex&) const = default;
};

// Pairs the file's conditional directives; reads only `conditionals`.
ConditionalIndex build_conditional_index(const ParsedFile& file);

// The file's conditional index, built on the first call (once, even under concurrent callers)
// and shared afterwards.
const ConditionalIndex& conditional_index(const ParsedFile& file);

}  // namespace oxle::syntax
