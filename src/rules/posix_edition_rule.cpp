/*
 * Checks one parsed Makefile against a POSIX make edition and turns each GNU-only construct it
 * finds into a warning. ProfileCheck runs passes over assignments, logical lines, rule
 * declarations and variable references. Each pass appends labelled positions to one list, which is
 * then sorted and cleared of exact duplicates. to_diagnostics wraps each label in a message naming
 * the edition. The project check runs the file check on every file, then warns at 1:1 of the entry
 * file when its first statement is not a bare ".POSIX:" rule.
 */
#include "rules/posix_edition_rule.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/white_space.h"
#include "project/project.h"
#include "rules/line_texts.h"
#include "rules/rule_support.h"
#include "rules/with_file_path.h"
#include "syntax/classify.h"
#include "syntax/parsed_file.h"
#include "syntax/reference_scan.h"

namespace oxle::rules {
namespace {

using lint::PosixEdition;
using syntax::LineKind;

// One construct found, before it becomes a finding; ordered by line, column, then label bytes.
struct ConstructFinding {
    std::size_t line = 1;
    std::size_t column = 1;
    std::string label;

    // Defaulted comparison follows member order (line, column, label), which run() uses both to
    // sort and to let std::ranges::unique drop a triple reported twice.
    auto operator<=>(const ConstructFinding&) const = default;
};

constexpr std::string_view kEntryMessage = "A portable entry Makefile must begin with .POSIX: before other statements";

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::ranges::find(words, word) != words.end();
}

// Gives the operator's spelling for the message; the final return covers only a value outside the
// listed enumerators.
std::string_view operator_text(syntax::AssignOp op) {
    switch (op) {
        case syntax::AssignOp::Recursive: return "=";
        case syntax::AssignOp::Simple: return ":=";
        case syntax::AssignOp::PosixSimple: return "::=";
        case syntax::AssignOp::Immediate: return ":::=";
        case syntax::AssignOp::Conditional: return "?=";
        case syntax::AssignOp::Append: return "+=";
        case syntax::AssignOp::Shell: return "!=";
    }
    return "=";
}

// A name such as ".PHONY" or ".MY_TARGET": '.' then only 'A' to 'Z' and '_'.
bool looks_like_special_target(std::string_view target) {
    // The leading '.' itself fails the letter test, so suffix rule names such as ".c.o" do not
    // match.
    return !target.empty() && target[0] == '.' &&
           std::ranges::all_of(target.substr(1), [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; });
}

// Under 2017 the three later names fall outside the list, so check_rule reports a rule declaring
// .PHONY, .WAIT or .NOTPARALLEL.
bool is_special_target_of(PosixEdition edition, std::string_view target) {
    if (is_one_of(target, {".POSIX", ".IGNORE", ".SILENT", ".DEFAULT", ".PRECIOUS", ".SCCS_GET", ".SUFFIXES"})) {
        return true;
    }
    return edition == PosixEdition::Posix2024 && is_one_of(target, {".PHONY", ".WAIT", ".NOTPARALLEL"});
}

// The profile check of one file. Whatever it needs per line or per reference is gathered in one
// pass over the file: the logical line starting at each line, the include words per line, and
// the physical lines, cut once and walked forward with the references.
class ProfileCheck {
public:
    ProfileCheck(PosixEdition edition, const syntax::ParsedFile& parsed, std::string_view text)
        : edition_(edition), parsed_(parsed), text_(text) {}

    // The passes only append, so their order does not change the result: the sort below fixes the
    // output order.
    std::vector<ConstructFinding> run() {
        check_assignments();
        check_lines();
        check_rules();
        check_references();
        // unique drops only adjacent equals, so the sort must come first; for example, two "GNU
        // directive" entries at 3:1 collapse to one.
        std::ranges::sort(found_);
        const auto repeated = std::ranges::unique(found_);
        found_.erase(repeated.begin(), repeated.end());
        return std::move(found_);
    }

private:
    bool is_2017() const { return edition_ == PosixEdition::Posix2017; }
    bool is_2024() const { return edition_ == PosixEdition::Posix2024; }

    void add(std::size_t line, std::size_t column, std::string label) {
        found_.push_back({line, column, std::move(label)});
    }

    // The logical line starting at each physical line; a line given twice keeps the last.
    std::vector<const syntax::LogicalLine*> lines_by_start() const {
        std::size_t last = 0;
        for (const syntax::LogicalLine& line : parsed_.lines) last = std::max<std::size_t>(last, line.start_line());
        // Sized one past the largest start line, so starts[n] is the logical line beginning at
        // physical line n; physical lines that begin no logical line stay null.
        std::vector<const syntax::LogicalLine*> starts(last + 1, nullptr);
        for (const syntax::LogicalLine& line : parsed_.lines) starts[line.start_line()] = &line;
        return starts;
    }

    void check_assignments() {
        const std::vector<const syntax::LogicalLine*> starts = lines_by_start();
        for (const syntax::Assignment& assignment : parsed_.assignments) {
            const std::size_t line = assignment.line;
            const std::size_t column = assignment.column;
            // An assignment whose line is past the table, or begins no logical line, gets no blank
            // check, since there is no text to inspect.
            const syntax::LogicalLine* logical = line < starts.size() ? starts[line] : nullptr;
            // 2024 only, with '=' exempt: in "CC:=gcc" the byte before the operator is 'C', so it
            // is reported, while "CC := gcc" has a space there.
            if (is_2024() && assignment.op != syntax::AssignOp::Recursive && logical != nullptr &&
                operator_lacks_blank_before(logical->text)) {
                add(line, column, "Assignment operator without preceding blank");
            }
            const std::string_view op = operator_text(assignment.op);
            // Under 2017 every operator but '=' is reported; under 2024 only ':=' is reported
            // here.
            if (assignment.op == syntax::AssignOp::Simple ||
                (is_2017() && assignment.op != syntax::AssignOp::Recursive)) {
                add(line, column, fmt::format("Assignment operator '{}'", op));
            }
            if (assignment.targets) add(line, column, "Target-specific assignment");
            if (assignment.export_ || assignment.unexport || assignment.override || assignment.private_) {
                add(line, column, "GNU assignment modifier");
            }
            if (is_one_of(assignment.name, {".SHELLFLAGS", ".RECIPEPREFIX", ".DEFAULT_GOAL", ".EXTRA_PREREQS"})) {
                add(line, column, fmt::format("GNU special variable '{}'", assignment.name));
            }
        }
    }

    static bool operator_lacks_blank_before(std::string_view text) {
        const std::optional<syntax::OperatorMatch> match = syntax::find_assignment_operator(text);
        // No operator found, or an operator at offset 0 with no byte before it, gives no report.
        if (!match || match->offset == 0) return false;
        const char before = text[match->offset - 1];
        return before != ' ' && before != '\t';
    }

    void check_lines() {
        // `include` only moves forward, so this relies on parsed_.includes being in line order,
        // like parsed_.lines.
        auto include = parsed_.includes.begin();
        for (const syntax::LogicalLine& line : parsed_.lines) {
            const std::size_t at = line.start_line();
            switch (line.kind.kind) {
                case LineKind::Rule:
                    if (is_2017()) check_rule_line_words(line);
                    break;
                // Skips include entries from earlier lines, then sums the paths of every entry
                // recorded at this start line.
                case LineKind::Include: {
                    while (include != parsed_.includes.end() && include->line < at) ++include;
                    std::size_t words = 0;
                    for (; include != parsed_.includes.end() && include->line == at; ++include) {
                        words += include->paths.size();
                    }
                    check_include_line(line, words);
                    break;
                }
                // Whole-line constructs are reported at column 1 of the line's first physical
                // line.
                case LineKind::Conditional: add(at, 1, "GNU conditional directive"); break;
                case LineKind::Define:
                case LineKind::Endef: add(at, 1, "GNU multiline variable directive"); break;
                case LineKind::Directive: add(at, 1, "GNU directive"); break;
                default: break;
            }
        }
    }

    // ".PHONY" and its like as written on the line: a ".PHONY" line records no rule.
    void check_rule_line_words(const syntax::LogicalLine& line) {
        const syntax::RuleSeparator separator = syntax::find_rule_separator(line.text);
        if (!separator.found()) return;
        // Only the text before the separator is split, so a ".WAIT" prerequisite is left to
        // check_rule; this runs only under 2017, where these three names are outside the edition.
        for (const std::string& word : syntax::split_make_words(std::string_view(line.text).substr(0, separator.offset))) {
            if (is_one_of(word, {".WAIT", ".PHONY", ".NOTPARALLEL"})) {
                add(line.start_line(), 1, fmt::format("Special target '{}'", word));
            }
        }
    }

    void check_include_line(const syntax::LogicalLine& line, std::size_t words) {
        const std::size_t at = line.start_line();
        if (is_2017() && line.kind.optional_include()) add(at, 1, "Optional include");
        const std::string_view trimmed = trim_start(line.text);
        // "sinclude" must be followed by white space at byte 8, just past the keyword, so a word
        // such as "sincludes" does not match.
        if (trimmed.starts_with("sinclude") && white_space_length_at(trimmed, 8) != 0) {
            add(at, 1, "sinclude directive");
        }
        // A logical line spanning several physical lines was continued with a backslash.
        if (line.end_line > line.start_line()) add(at, 1, "Continued include line");
        // `words` counts paths over every include entry at this line, so "include a.mk b.mk" gives
        // 2 and is reported under 2017.
        if (is_2017() && words > 1) add(at, 1, "Multiple include paths on one line");
    }

    void check_rules() {
        for (const syntax::RuleDecl& rule : parsed_.rules) check_rule(rule);
    }

    void check_rule(const syntax::RuleDecl& rule) {
        const std::size_t line = rule.line;
        const std::size_t column = rule.column;
        const bool has_recipe = !rule.recipe.empty();
        const bool has_prerequisites = !rule.prerequisites.empty();
        for (const std::string& target : rule.targets) {
            // Checked per target, since one rule may name several special targets; ".POSIX"
            // appears in both lists and can give two findings.
            if (has_recipe && is_one_of(target, {".POSIX", ".PRECIOUS", ".SUFFIXES", ".IGNORE", ".SILENT"})) {
                add(line, column, fmt::format("Commands on special target '{}'", target));
            }
            if (has_prerequisites && is_one_of(target, {".SCCS_GET", ".DEFAULT", ".POSIX"})) {
                add(line, column, fmt::format("Prerequisites on special target '{}'", target));
            }
        }
        if (is_2024() && (has_prerequisites || has_recipe) &&
            std::ranges::any_of(rule.targets, [](const std::string& t) { return is_one_of(t, {".WAIT", ".NOTPARALLEL"}); })) {
            add(line, column, "Prerequisites or commands on .NOTPARALLEL/.WAIT");
        }
        if (rule.double_colon) add(line, column, "Double-colon rule");
        if (rule.grouped) add(line, column, "Grouped-target rule");
        if (rule.static_pattern) add(line, column, "Static pattern rule");
        // A '%' anywhere in a target name counts, e.g. "%.o" or "lib%.a".
        if (std::ranges::any_of(rule.targets, [](const std::string& t) { return t.find('%') != std::string::npos; })) {
            add(line, column, "Pattern target");
        }
        if (!rule.order_only.empty()) add(line, column, "Order-only prerequisite");
        for (const std::string& target : rule.targets) {
            // Reports names shaped like special targets that the edition lacks, e.g.
            // ".DELETE_ON_ERROR", or ".PHONY" under 2017.
            if (looks_like_special_target(target) && !is_special_target_of(edition_, target)) {
                add(line, column, fmt::format("Special target '{}'", target));
            }
        }
        // Under 2017 a prerequisite named ".WAIT" is reported; 2024 lets it through.
        if (is_2017() && std::ranges::find(rule.prerequisites, ".WAIT") != rule.prerequisites.end()) {
            add(line, column, ".WAIT prerequisite");
        }
    }

    void check_references() {
        const syntax::FileIndex& index = syntax::file_index(parsed_);
        // With no references, the text is never cut into lines.
        if (index.references.empty()) return;
        const LineTexts lines(text_);
        // The cursor walks forward through the lines, so references are expected in text order, as
        // the class comment describes.
        LineRestCursor cursor(lines);
        for (const syntax::VariableReference& reference : index.references) {
            check_automatic(reference);
            // A reference the cursor cannot place gets only the automatic-variable check.
            if (const std::optional<std::string_view> rest = cursor.rest(reference.line, reference.column)) {
                check_bracketed(reference, *rest);
            }
        }
    }

    void check_automatic(const syntax::VariableReference& reference) {
        if (reference.kind != syntax::ReferenceKind::Automatic || reference.name.empty()) return;
        const char first = reference.name[0];
        // "$|" is reported under both editions; "$^" and "$+" only under 2017. Only the name's
        // first character is tested.
        if (first == '|' || (is_2017() && (first == '^' || first == '+'))) {
            add(reference.line, reference.column, fmt::format("Automatic variable '${}'", reference.name));
        }
    }

    // `rest`: the reference's physical line from its "$" on. The reference ends within the walk
    // of its own brackets, and the index holds no reference nested deeper than 64 levels, so
    // measuring each one costs at most 65 walks of any byte.
    void check_bracketed(const syntax::VariableReference& reference, std::string_view rest) {
        // References without a bracket, such as "$@", are skipped here.
        if (!rest.starts_with("$(") && !rest.starts_with("${")) return;
        // The name must be followed by white space: "$(wildcard *.c)" matches "wildcard", while
        // "$(wildcardx)" does not.
        if (reference.kind == syntax::ReferenceKind::FunctionCall && names_function(rest, reference.name)) {
            add(reference.line, reference.column, fmt::format("GNU function '{}'", reference.name));
        }
        if (is_2017() && is_pattern_substitution(rest)) {
            add(reference.line, reference.column, "Pattern macro substitution");
        }
    }

    static bool names_function(std::string_view rest, std::string_view name) {
        const std::string_view after_opener = rest.substr(2);
        return after_opener.starts_with(name) && white_space_length_at(after_opener, name.size()) != 0;
    }

    // A ':' inside the reference, then a '=', with a '%' between them: "$(SRCS:%.c=%.o)".
    static bool is_pattern_substitution(std::string_view rest) {
        // reference_length spans "$(" through the closing bracket; a length under 3 cannot hold
        // both opener and closer.
        const std::optional<std::size_t> length = syntax::reference_length(rest, 0);
        if (!length || *length < 3) return false;
        // Drops two bytes in front and one at the end: "$(SRCS:%.c=%.o)" has length 15, giving the
        // 12-byte inner "SRCS:%.c=%.o".
        const std::string_view inner = rest.substr(2, *length - 3);
        const std::size_t colon = inner.find(':');
        if (colon == std::string_view::npos) return false;
        const std::size_t equals = inner.find('=', colon + 1);
        if (equals == std::string_view::npos) return false;
        // Only the text between the first ':' and the next '=' is searched, so "$(X:a=%)" is not a
        // pattern substitution.
        return inner.substr(colon + 1, equals - colon - 1).find('%') != std::string_view::npos;
    }

    PosixEdition edition_;
    const syntax::ParsedFile& parsed_;
    std::string_view text_;
    std::vector<ConstructFinding> found_;
};

// Keeps the order of `found`, so diagnostics come out sorted by line, column and label.
std::vector<lint::Diagnostic> to_diagnostics(std::string_view code, PosixEdition edition,
                                             const std::vector<ConstructFinding>& found) {
    std::vector<lint::Diagnostic> diagnostics;
    diagnostics.reserve(found.size());
    for (const ConstructFinding& construct : found) {
        diagnostics.push_back(finding_at(code,
                                         fmt::format("{} is not portable to {}", construct.label,
                                                     posix_edition_text(edition)),
                                         construct.line, construct.column, lint::Severity::Warning));
    }
    return diagnostics;
}

// The first statement, comments and blank lines passed over, is a plain ".POSIX:" rule.
bool begins_with_posix_target(const syntax::ParsedFile& parsed) {
    // Only the first logical line that is neither blank nor a comment decides; an empty file, or
    // one starting with an assignment, fails.
    const auto first = std::ranges::find_if(parsed.lines, [](const syntax::LogicalLine& line) {
        return line.kind.kind != LineKind::Blank && line.kind.kind != LineKind::Comment;
    });
    if (first == parsed.lines.end() || first->kind.kind != LineKind::Rule) return false;
    const std::size_t at = first->start_line();
    // The rule on that line must be ".POSIX" alone, with nothing else: any prerequisite, recipe,
    // "::", grouping, static pattern or target assignment fails the test.
    return std::ranges::any_of(parsed.rules, [at](const syntax::RuleDecl& rule) {
        return rule.line == at && rule.targets.size() == 1 && rule.targets.front() == ".POSIX" &&
               rule.prerequisites.empty() && rule.order_only.empty() && rule.recipe.empty() && !rule.double_colon &&
               !rule.grouped && !rule.static_pattern && !rule.target_assignment;
    });
}

}  // namespace

std::string_view posix_edition_text(PosixEdition edition) {
    return edition == PosixEdition::Posix2024 ? "POSIX.1-2024" : "POSIX.1-2017";
}

std::vector<lint::Diagnostic> PosixEditionRule::check(const syntax::ParsedFile& parsed, std::string_view text) const {
    // The check object lives only for this call and holds references to `parsed` and `text`.
    return to_diagnostics(code(), edition_, ProfileCheck(edition_, parsed, text).run());
}

std::vector<lint::Diagnostic> PosixEditionRule::check_project(const project::Project& project) const {
    std::vector<lint::Diagnostic> findings;
    for (const project::ProjectFile& file : project.files) with_file_path(file, check(file.parsed, file.source), findings);
    // project.entry indexes project.files, so the entry file was already checked in the loop
    // above.
    const project::ProjectFile& entry = project.files[project.entry];
    if (!begins_with_posix_target(entry.parsed)) {
        // Reported at 1:1 of the entry file, whichever line its first statement is on.
        lint::Diagnostic missing = finding_at(code(), std::string(kEntryMessage), 1, 1, lint::Severity::Warning);
        missing.path = entry.path;
        findings.push_back(std::move(missing));
    }
    return findings;
}

}  // namespace oxle::rules
