#pragma once
// The two line passes of the parser: cutting a text into physical lines, and joining them into
// classified logical lines with their static branch (filling each physical line's class and the
// recipe prefix in force at it on the way).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/line_types.h"
#include "syntax/records.h"

namespace oxle::syntax {

// The running `.RECIPEPREFIX` state of the physical-line pass.
struct RecipePrefixState {
    std::optional<char32_t> prefix;  // absent means TAB
    bool known = true;
    bool indeterminate = false;
    bool simple = true;  // never set, or last set with ":=", "::=" or ":::="

    bool operator==(const RecipePrefixState&) const = default;
};

// Physical lines of a text in order with their positions and terminators; their classes and
// recipe prefixes are filled by join_logical_lines. None for an empty text.
std::vector<PhysicalLine> measure_physical_lines(std::string_view text);
// Physical lines of a text in order, complete: both passes run, the logical lines dropped.
std::vector<PhysicalLine> split_physical_lines(std::string_view text);

// What the logical-line pass found on assignment and rule lines while classifying them, handed
// to the statement pass so that it does not search again. Kept only while a file is parsed.
struct LineSplits {
    // An assignment line's operator and the end of its code, in the text after leading white
    // space.
    struct Assignment {
        std::size_t line = 0;  // index of the logical line
        OperatorMatch match;
        std::size_t code_end = 0;
    };
    // A rule line's separator (offset in the text after leading white space) and the layout of
    // the text after it.
    struct Rule {
        std::size_t line = 0;
        RuleSeparator separator;
        RuleRestLayout rest;
    };
    // In line order.
    std::vector<Assignment> assignments;
    std::vector<Rule> rules;
};

// Reads the entries of one list of LineSplits in line order: the entry of each line asked
// for, if it has one.
template <class Entry>
class LineSplitCursor {
public:
    explicit LineSplitCursor(const std::vector<Entry>& entries) : entries_(entries) {}
    // `line` never decreases from one call to the next.
    const Entry* at(std::size_t line) {
        while (next_ < entries_.size() && entries_[next_].line < line) ++next_;
        return next_ < entries_.size() && entries_[next_].line == line ? &entries_[next_] : nullptr;
    }

private:
    const std::vector<Entry>& entries_;
    std::size_t next_ = 0;
};

// Logical lines built from the physical lines of the same text (as measured), whose classes and
// prefix fields it fills. Their texts view `text`, or `joined_texts` where a text is not one
// piece of `text` (lines joined at a backslash): such texts are appended there. Both must stay
// put, unchanged, while the lines are in use.
std::vector<LogicalLine> join_logical_lines(std::string_view text, std::vector<PhysicalLine>& physical_lines,
                                            std::string& joined_texts);
// join_logical_lines, also filling `splits` for the lines built.
std::vector<LogicalLine> join_logical_lines(std::string_view text, std::vector<PhysicalLine>& physical_lines,
                                            std::string& joined_texts, LineSplits& splits);

}  // namespace oxle::syntax
