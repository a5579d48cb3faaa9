/*
 * Holds the fixed name, description, category and four flags of every rule in one constexpr table
 * kept in RULE_CODES order, and answers lookups against it. A compile-time check ties each row to
 * the code at the same position, so rule_info can index the table with the position
 * rule_code_index finds for an exact code. rule_infos exposes the whole table as a span, and
 * category_word and rule_doc_url turn a category and a code into the words and page names shown to
 * users. Among the rows, eight rules are fixable, three of those fixes are marked unsafe, and four
 * rules format.
 */
#include "lint/rule_registry.h"

#include <array>
#include <stdexcept>

#include <fmt/format.h>

#include "base/ascii.h"
#include "lint/rule_codes.h"

namespace oxle::lint {
namespace {

// Short aliases keep each row readable. The four flags follow the category in the order fixable,
// fix_is_unsafe, project_scope, formats: the MK201 row reads best, yes, yes, yes, no, so it is a
// best-practices rule with an unsafe fix that checks the whole project and does not format. Every
// row with an unsafe fix is also fixable, and the four formatting rows (MK001, MK101, MK105,
// MK106) all have safe fixes.
constexpr bool yes = true;
constexpr bool no = false;
// The categories follow the code ranges: MK001 to MK007 are syntax, MK101 to MK106 are style, and
// the MK2 rows and MK301 are best practices.
constexpr Category syntax = Category::Syntax;
constexpr Category style = Category::Style;
constexpr Category best = Category::BestPractices;

// clang-format off
// code, name, description, category, fixable, fix_is_unsafe, project_scope, formats
constexpr std::array<RuleInfo, kRuleCount> kRuleInfos = {{
    {"MK001", "Recipe must use tab indentation",
     "Makefile recipes (commands) must be indented with a tab character, or with the prefix set by .RECIPEPREFIX, "
     "not spaces. This is a requirement of the Make syntax.",
     syntax, yes, no, no, yes},
    {"MK002", "Invalid variable syntax",
     "Literal variable names must not contain ':', '#', or '='. Computed variable names are accepted by GNU Make.",
     syntax, no, no, no, no},
    {"MK003", "Malformed conditional structure",
     "Make conditionals must have balanced if/endif directives and at most one else branch.",
     syntax, no, no, no, no},
    {"MK004", "Target mixes single- and double-colon rules",
     "A concrete target cannot use both ':' and '::' declarations in one evaluated Make project.",
     syntax, no, no, yes, no},
    {"MK005", "Special target must stand alone",
     "GNU Make special targets should be the sole target on the left-hand side; combining one with ordinary "
     "targets changes the declaration's meaning.",
     syntax, no, no, no, no},
    {"MK006", "Statement is not valid GNU Make syntax",
     "GNU Make stops reading a Makefile at a line it cannot parse: a missing separator, a recipe before the first "
     "target, an unterminated variable or function reference, an empty variable name, or an unbalanced define or "
     "conditional.",
     syntax, no, no, yes, no},
    {"MK007", "Path could not be read",
     "Oxle reports a path it cannot read instead of stopping the whole run. A file or directory that cannot be "
     "opened is an error and nothing in it is checked. A file that is not valid UTF-8 is a warning: Oxle lints it "
     "with the invalid bytes replaced but never fixes it.",
     syntax, no, no, no, no},
    {"MK101", "Line exceeds maximum length",
     "Declarative Makefile lines should not exceed the configured maximum length. Full-line comments and recipes "
     "are ignored by default because wrapping them is often noisy or unsafe.",
     style, yes, no, no, yes},
    {"MK102", "Variable naming convention",
     "Variables should follow the configured naming convention for consistency.",
     style, no, no, no, no},
    {"MK103", "Target naming convention",
     "Targets should follow the configured naming convention for consistency.",
     style, no, no, no, no},
    {"MK104", "Recipe exceeds configured length",
     "Keep recipes within the configured number of logical command lines. Continuations count once; empty lines "
     "and shell comments do not count. This is an opt-in maintainability convention.",
     style, no, no, no, no},
    {"MK105", "Use spaces around assignment operators",
     "Use one space around ordinary single-line assignment operators. Preserve the complete value, including "
     "trailing whitespace. Dynamic names, continuations, define bodies, and target-specific assignments are left "
     "alone.",
     style, yes, no, no, yes},
    {"MK106", "Use consistent spacing in static rule headers",
     "Remove whitespace before a rule colon and use single spaces between literal targets and prerequisites. "
     "Preserve inline recipes, comments, and line endings. Skip expansions, escapes, patterns, continuations, and "
     "target-specific assignments.",
     style, yes, no, no, yes},
    {"MK201", "Conventional command targets should be .PHONY",
     "Conventional command targets that don't represent actual files should be declared as .PHONY to ensure they "
     "always run and to improve performance.",
     best, yes, yes, yes, no},
    {"MK202", "Avoid hardcoded absolute paths",
     "Hardcoded absolute paths reduce portability and make the Makefile less flexible. Use variables or relative "
     "paths instead.",
     best, no, no, no, no},
    {"MK203", "Use $(MAKE) for recursive invocations",
     "Recursive Make invocations should use $(MAKE) so jobserver flags, command-line options, and special recursive "
     "behavior are preserved.",
     best, yes, yes, no, no},
    {"MK204", "Duplicate recipe for target",
     "A concrete target should not have multiple recipes unless it deliberately uses double-colon rules.",
     best, no, no, yes, no},
    {"MK205", "Circular target dependency",
     "Explicit target dependencies must not form cycles, which Make otherwise drops at runtime.",
     best, no, no, yes, no},
    {"MK206", "Required include cannot be resolved",
     "Required static includes must resolve from the Make working directory or configured include paths. Optional "
     "and generated includes are allowed.",
     best, no, no, yes, no},
    {"MK207", "Circular Makefile include",
     "Statically included Makefiles must not form cycles: GNU Make repeatedly reads them, duplicates declarations, "
     "and can exhaust file descriptors.",
     best, no, no, yes, no},
    {"MK208", "Undefined static variable reference",
     "Static Make variable references in assignments and build-graph declarations should resolve to a project "
     "definition, a GNU Make built-in, a configured predefined variable, or a declared external name, and should "
     "resolve by the time Make reads them, because a ':=' assignment takes the value the reference has where it is "
     "written. Recipes and deferred macro bodies are excluded because they commonly accept external parameters.",
     best, no, no, yes, no},
    {"MK209", "Target is unreachable from configured entries",
     "Concrete targets should be reachable from explicitly configured entry targets. The rule stays silent without "
     "entry-targets because Make targets are also public command-line entry points.",
     best, no, no, yes, no},
    {"MK210", "Include expression cannot be evaluated safely",
     "Reports include expressions that remain unresolved during safe project evaluation, with the blocked "
     "operation and variable-definition trace.",
     best, no, no, yes, no},
    {"MK211", "Variable reference written the way a shell writes one",
     "GNU Make reads '$VAR' as the one-character variable '$(V)' followed by the literal text 'AR'. A Make variable "
     "whose name is longer than one character needs '$(VAR)' or '${VAR}', and a shell variable in a recipe needs "
     "'$$VAR'.",
     best, yes, yes, no, no},
    {"MK212", "Directory change lost when the recipe line ends",
     "Make runs every recipe line in its own shell, so a line whose last command is 'cd' leaves the lines after it "
     "where Make started. Join the commands on one line with '&&', pass the directory to the command, or declare "
     ".ONESHELL.",
     best, no, no, yes, no},
    {"MK213", "$(shell ...) in a variable Make expands every time it is read",
     "A recursive variable expands its value again every time it is read, so a '$(shell ...)' in one runs the "
     "command once per reading. ':=' and '!=' run it once, where the assignment is.",
     best, no, no, no, no},
    {"MK214", "Global .IGNORE hides recipe failures",
     "An active .IGNORE declaration without prerequisites suppresses recipe failures throughout the build. Scope "
     "it to specific targets or commands.",
     best, no, no, yes, no},
    {"MK215", "Required project target is missing or not phony",
     "Configured entry targets must have explicit declarations and be .PHONY across the include graph. Incomplete "
     "or uncertain graphs are left alone.",
     best, no, no, yes, no},
    {"MK216", "Static prerequisite has no visible file or usable build rule",
     "Reports absent literal prerequisites in complete static projects when no declared or plausible implicit "
     "producer is visible. Opt-in; uncertain graphs are left alone.",
     best, no, no, yes, no},
    {"MK217", "Phony prerequisite forces a target to rebuild",
     "An ordinary phony prerequisite forces a non-phony target's recipe to run on every invocation. Use an "
     "order-only prerequisite for setup, a real file for freshness, or suppress this opt-in rule for intentional "
     "force targets.",
     best, no, no, yes, no},
    {"MK218", "Repeated recipe command prefix",
     "Repeating @, -, or + in a recipe's leading command flags has no additional effect. Keep each flag once. "
     "Leaves .ONESHELL projects and uncertain recipe syntax alone.",
     best, yes, no, yes, no},
    {"MK301", "Construct is outside the selected POSIX Make edition",
     "Checks GNU constructs against an explicit POSIX.1-2017 or POSIX.1-2024 source-syntax profile. Reports "
     "nonportable assignments, directives, rules, special targets, functions, and automatic variables. Does not "
     "execute Make or certify recipe shell portability.",
     best, no, no, yes, no},
}};
// clang-format on

constexpr bool infos_follow_rule_codes() {
    // Compares the code of every row with RULE_CODES at the same index, so a row inserted, dropped
    // or swapped anywhere fails the build instead of pairing a code with another rule's
    // description.
    for (std::size_t i = 0; i < kRuleCount; ++i) {
        if (kRuleInfos[i].code != RULE_CODES[i]) return false;
    }
    return true;
}
// Because of this check, rule_info can use a code's position in RULE_CODES directly as an index
// into kRuleInfos without searching the table itself.
static_assert(infos_follow_rule_codes(), "the rule descriptions must follow RULE_CODES");

}  // namespace

// The span views the static constexpr table, so it stays valid for the whole run and callers need
// not copy it.
std::span<const RuleInfo> rule_infos() { return kRuleInfos; }

const RuleInfo& rule_info(std::string_view code) {
    // The lookup is exact and case-sensitive: "mk101" sorts after every upper-case code, so it has
    // no position and throws here; find_rule_code is the route for codes typed by users.
    auto index = rule_code_index(code);
    if (!index) throw std::out_of_range(fmt::format("no rule has the code '{}'", code));
    return kRuleInfos[*index];
}

std::string_view category_word(Category category) {
    // The switch names all three enumerators; the throw after it is reached only by a value
    // outside them, such as one cast from the integer 3.
    switch (category) {
        case Category::Syntax: return "syntax";
        case Category::Style: return "style";
        case Category::BestPractices: return "best-practices";
    }
    throw std::logic_error("unknown rule category");
}

std::string rule_doc_url(std::string_view code) {
    // "MK101" gives the base address followed by "mk101.md"; the digits pass through unchanged,
    // and the code is not checked against RULE_CODES, so any text yields a page name.
    return fmt::format("{}{}.md", kRuleDocBaseUrl, to_ascii_lower(code));
}

}  // namespace oxle::lint
