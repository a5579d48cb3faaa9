#pragma once
// MK201's fix: declare reported command targets .PHONY, by adding them to an existing ".PHONY:"
// declaration or by inserting new ".PHONY:" lines. The fix only adds names, never deletes or
// reorders a line, and is unsafe: a phony target runs even when a file of its name exists.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lint/diagnostic.h"
#include "lint/rule_state.h"
#include "syntax/classify.h"
#include "syntax/line_types.h"

namespace oxle::syntax {
struct ParsedFile;
}

namespace oxle::rules {

// One reported target and the position of the rule statement that declares it.
struct CommandTargetFinding {
    std::string name;
    std::size_t line = 1;
    std::size_t column = 1;

    bool operator==(const CommandTargetFinding&) const = default;
};

// The separator of a rule line whose targets part is exactly ".PHONY"; none for any other line.
std::optional<syntax::RuleSeparator> phony_rule_separator(const syntax::LogicalLine& line);

// A ".PHONY:" line of the file that lies outside every conditional block.
struct PhonyDeclaration {
    std::vector<std::string> names;
    std::size_t start_line = 1;
    std::size_t end_line = 1;
    bool has_comment = false;
    // A single ':' and plain names (see plain_phony_names): the names can be written again or
    // added to without changing the list Make reads.
    bool extendable = false;

    bool operator==(const PhonyDeclaration&) const = default;
};

// The declarations in file order. A line inside a conditional block, also one that is never
// closed, is left out: Make may not read it.
std::vector<PhonyDeclaration> phony_declarations(const syntax::ParsedFile& parsed);

// Whether a name can be written into a ".PHONY:" list as it is and stay one literal name: no
// white space and nothing Make reads specially in a prerequisite list (references, escapes,
// comments, patterns, wildcards, archive members, order-only or recipe separators, a leading
// '~').
bool is_writable_phony_name(std::string_view name);

// Complete ".PHONY:" lines listing the names, each ended by `ending`, none wider than 120
// characters unless it holds a single name.
std::string phony_lines(const std::vector<std::string>& names, std::string_view ending);

// The fix declaring the findings' writable names (is_writable_phony_name) .PHONY: an existing
// declaration extended, or new lines inserted where `placement` says; a new line for the whole
// file goes above the outermost conditional block around its place, Adjacent's stay beside
// their rules. Findings in report order, never empty; none when no name is writable.
std::optional<lint::Fix> phony_fix(const syntax::ParsedFile& parsed, const std::vector<CommandTargetFinding>& findings,
                                   std::string_view text, lint::PhonyPlacement placement);

// Whether some ".PHONY" rule line of the file, in any branch, uses "::": Make stops on a file
// that mixes it with the ':' every fix writes, so such a file gets no fix.
bool declares_phony_with_double_colon(const syntax::ParsedFile& parsed);

}  // namespace oxle::rules
