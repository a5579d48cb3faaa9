#pragma once
// Lookup tables over one parsed Makefile: variable references with their positions, include
// words, the conditional blocks, variables with their assignments and targets with their rule
// lines. Built once per parsed file on first use; read-only afterwards. The index owns copies of
// all its texts.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/heap_optional.h"
#include "syntax/conditional_index.h"
#include "syntax/line_types.h"
#include "syntax/records.h"

namespace oxle::syntax {

struct ParsedFile;

enum class ReferenceKind : std::uint8_t {
    Plain = 0,         // a variable name (of a substitution reference too)
    Automatic = 1,     // "$@", "$(<F)", ...
    FunctionCall = 2,  // named by the function
    Computed = 3,      // the bracketed text holds a "$"; named by that text
};

// The kind of logical line that holds a reference.
enum class ReferenceContext : std::uint8_t {
    Assignment = 0,
    Rule = 1,
    Recipe = 2,
    Include = 3,
    Conditional = 4,
    Define = 5,  // define headers and bodies
    Directive = 6,
    Other = 7,   // unrecognized lines
};

// One reference, placed at the "$" that opens it; the column counts characters.
struct VariableReference {
    std::string name;
    std::size_t line = 1;
    std::size_t column = 1;
    ReferenceKind kind = ReferenceKind::Plain;
    ReferenceContext context = ReferenceContext::Other;

    bool operator==(const VariableReference&) const = default;
};

// One operand word of an include directive.
struct IncludeReference {
    std::string path;
    std::size_t line = 1;
    std::size_t column = 1;
    bool optional = false;
    bool pattern = false;  // holds "$" or "%", so it names no single literal file

    bool operator==(const IncludeReference&) const = default;
};

struct VariableDefinition {
    HeapOptional<std::vector<std::string>> targets;  // present for a target-specific assignment
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t end_line = 1;
    AssignOp op = AssignOp::Recursive;

    bool operator==(const VariableDefinition&) const = default;
};

struct VariableEntry {
    std::string name;
    std::vector<VariableDefinition> definitions;  // in assignment order

    bool operator==(const VariableEntry&) const = default;
};

struct TargetDeclaration {
    HeapOptional<std::string> static_pattern;
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t end_line = 1;
    bool double_colon = false;
    bool grouped = false;
    bool has_recipe = false;  // an inline recipe counts

    bool operator==(const TargetDeclaration&) const = default;
};

// One prerequisite word, placed at its rule's position (not the word's).
struct PrerequisiteRef {
    std::string name;
    std::size_t line = 1;
    std::size_t column = 1;
    bool order_only = false;

    bool operator==(const PrerequisiteRef&) const = default;
};

struct TargetEntry {
    std::string name;
    std::vector<TargetDeclaration> declarations;  // in rule order
    std::vector<PrerequisiteRef> prerequisites;   // per rule: ordinary, then order-only
    bool phony = false;
    bool special = false;  // the name begins with "."

    bool operator==(const TargetEntry&) const = default;
};

struct FileIndex {
    std::vector<VariableReference> references;  // ascending by (line, column)
    std::vector<IncludeReference> include_refs;
    std::vector<ConditionalBlock> conditional_blocks;
    std::vector<ConditionalIssue> conditional_issues;
    std::map<std::string, VariableEntry> variables;  // byte order of the name
    std::map<std::string, TargetEntry> targets;      // byte order of the name

    bool operator==(const FileIndex&) const = default;
};

// Turns byte offsets of one text into lines and columns while an index is built. Queries at
// non-decreasing offsets count only the characters between one query and the next, so walking a
// long line stays linear.
class LineStarts {
public:
    explicit LineStarts(std::string_view text);

    // Position of a byte offset that lies on a character boundary of the text.
    SourcePos position(std::size_t offset);

private:
    std::string_view text_;
    std::vector<std::uint32_t> starts_;  // 0, then the offset after each "\n"
    SourcePos last_;                   // the previous answer, to count on from
    std::size_t last_line_end_ = 0;    // start of the line after last_'s line (or text size)
};

// Appends every reference in `piece`, which begins at `piece_offset` in the text `starts` was
// built from. References nested in brackets are found down to 64 levels below `depth`. The
// references of one call come out in text order.
void extract_variable_references(std::string_view piece, std::size_t piece_offset,
                                 ReferenceContext context, LineStarts& starts, std::size_t depth,
                                 std::vector<VariableReference>& out);

// Builds the whole index (and the file's conditional index, if not built yet).
FileIndex build_file_index(const ParsedFile& file);

// The file's index, built on the first call (once, even under concurrent callers) and shared
// afterwards.
const FileIndex& file_index(const ParsedFile& file);

}  // namespace oxle::syntax
