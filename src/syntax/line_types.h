#pragma once
// The line model of a parsed Makefile: positions, physical lines and logical lines.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace oxle::syntax {

// A place in a Makefile text; columns count characters, offsets count bytes. 32 bits each: a
// record is kept per line, and source files of 4 GiB or more are refused when read.
struct SourcePos {
    std::uint32_t offset = 0;
    std::uint32_t line = 1;
    std::uint32_t column = 1;

    bool operator==(const SourcePos&) const = default;
};

// A count within a text under the source limit, as a position field.
constexpr std::uint32_t position_field(std::size_t value) { return static_cast<std::uint32_t>(value); }

enum class LineEnding : std::uint8_t { Lf = 0, CrLf = 1, Absent = 2 };

// Pre-classification of one physical line on its own.
enum class PhysicalClass : std::uint8_t {
    Blank = 0,
    Comment = 1,
    Prefixed = 2,
    Assignment = 3,
    Rule = 4,
    Include = 5,
    Conditional = 6,
    Define = 7,
    DefineBody = 8,
    Endef = 9,
    Directive = 10,
    Other = 11,
};

// One line as written. Kept per line, so positions that follow from others are functions: a
// line starts at column 1, its content starts where it does, and its span ends after the
// terminator, at the start of the next line.
struct PhysicalLine {
    std::uint32_t start_offset = 0;
    std::uint32_t line = 1;
    std::uint32_t content_end_offset = 0;  // before the terminator
    std::uint32_t content_end_column = 1;
    char32_t recipe_prefix = U'\t';
    bool prefix_known = true;
    bool prefix_indeterminate = false;
    LineEnding line_ending = LineEnding::Lf;
    PhysicalClass physical_class = PhysicalClass::Blank;  // `class` is a keyword

    SourcePos span_start() const { return {start_offset, line, 1}; }
    SourcePos content_start() const { return span_start(); }
    SourcePos content_end() const { return {content_end_offset, line, content_end_column}; }
    SourcePos span_end() const {
        if (line_ending == LineEnding::Absent) return content_end();
        return {content_end_offset + (line_ending == LineEnding::CrLf ? 2u : 1u), line + 1, 1};
    }
};

enum class LineKind : std::uint8_t {
    Blank = 0,
    Comment = 1,
    Recipe = 2,
    OrphanRecipe = 3,
    Assignment = 4,
    Rule = 5,
    Include = 6,
    Conditional = 7,
    Define = 8,
    DefineBody = 9,
    Endef = 10,
    Directive = 11,
    Unrecognized = 12,
};
// The number of LineKind values; Unrecognized is the last.
inline constexpr std::size_t kLineKindCount = static_cast<std::size_t>(LineKind::Unrecognized) + 1;

enum class ConditionalKind : std::uint8_t { Ifdef = 0, Ifndef = 1, Ifeq = 2, Ifneq = 3, Else = 4, Endif = 5 };

// Whether a line lies under conditional branches the parser can judge from literal comparisons.
enum class StaticBranch : std::uint8_t { Active = 0, Unknown = 1, Inactive = 2 };

// A line's kind with its detail byte: the ConditionalKind of a Conditional line, the optional
// flag (1 for "-include" and "sinclude") of an Include line, 0 otherwise.
struct LineKindDetail {
    LineKind kind = LineKind::Blank;
    std::uint8_t detail = 0;

    ConditionalKind conditional_kind() const { return static_cast<ConditionalKind>(detail); }
    bool optional_include() const { return detail != 0; }
    bool operator==(const LineKindDetail&) const = default;
};

struct LogicalLine {
    std::string_view text;  // in the parse's text, or its joined texts for lines joined at a backslash
    SourcePos start;
    SourcePos end;               // where the next line starts (after the terminator)
    std::uint32_t end_line = 1;  // the line of the last physical line

    std::uint32_t start_line() const { return start.line; }
    LineKindDetail kind;
    StaticBranch branch = StaticBranch::Active;
};

// The parser's own three-valued judgement of a conditional (numbered differently from the
// evaluator's TriState).
enum class StaticTruth : std::uint8_t { False = 0, True = 1, Unknown = 2 };

struct StaticConditionFrame {
    StaticTruth current = StaticTruth::Unknown;
    StaticTruth taken = StaticTruth::Unknown;
    bool operator==(const StaticConditionFrame&) const = default;
};

}  // namespace oxle::syntax
