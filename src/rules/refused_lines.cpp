/*
 * Decides, for chosen lines of one file, whether the text Make expands while reading each line
 * would be refused as neither blank nor holding a ':'. refused_by_make walks the file alone,
 * starting from a scope that holds only the empty automatic variables and Make's default program
 * variables. It expands a chosen line's code when the walk reaches that line's start. Lines must
 * be given sorted by line. Once a walked line may change variables through eval, guile or load, no
 * later line is judged, and all of them stay not refused.
 */
#include "rules/refused_lines.h"

#include <array>
#include <string>
#include <utility>

#include "project/project.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {

namespace {

// The automatic variables, which hold nothing while Make reads a makefile.
constexpr std::array<std::string_view, 24> kAutomaticVariables = {
    "@", "%", "<", "?", "^", "+", "|", "*", "@D", "%D", "<D", "?D",
    "^D", "+D", "|D", "*D", "@F", "%F", "<F", "?F", "^F", "+F", "|F", "*F",
};

// Make's default values of the programs its built-in rules run.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kProgramDefaults = {{
    {"AR", "ar"},           {"ARFLAGS", "rv"},   {"AS", "as"},         {"CC", "cc"},
    {"CO", "co"},           {"CPP", "$(CC) -E"}, {"CTANGLE", "ctangle"}, {"CWEAVE", "cweave"},
    {"CXX", "g++"},         {"FC", "f77"},       {"F77", "$(FC)"},     {"GET", "get"},
    {"LD", "ld"},           {"LEX", "lex"},      {"LINT", "lint"},     {"M2C", "m2c"},
    {"MAKEINFO", "makeinfo"}, {"OBJC", "cc"},    {"PC", "pc"},         {"RM", "rm -f"},
    {"TANGLE", "tangle"},   {"TEX", "tex"},      {"TEXI2DVI", "texi2dvi"}, {"WEAVE", "weave"},
    {"YACC", "yacc"},       {"OUTPUT_OPTION", "-o $@"},
}};

// Automatic variables are simple and empty, while the program defaults are recursive; so CPP
// expands through CC to 'cc -E'.
project::EvalScope read_time_scope() {
    project::EvalScope scope;
    const auto predefined = project::DefinitionSite::predefined();
    for (std::string_view name : kAutomaticVariables) {
        scope.variables.insert_or_assign(name, project::Variable{predefined, project::VariableValue::simple(""),
                                                                     std::nullopt, project::Origin::File});
    }
    for (const auto& [name, value] : kProgramDefaults) {
        scope.variables.insert_or_assign(name,
                                project::Variable{predefined, project::VariableValue::recursive(std::string(value)),
                                                  std::nullopt, project::Origin::File});
    }
    return scope;
}

// Text through which a line may change variables behind the walk's back: eval and guile calls
// and the load directive. Before the first of them the walk knows every value it gives.
bool may_change_variables_unseen(std::string_view text) {
    // Plain substring tests, in both bracket styles.
    for (std::string_view call : {"$(eval", "${eval", "$(guile", "${guile"}) {
        if (text.find(call) != std::string_view::npos) return true;
    }
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    const std::string_view code = text.substr(start);
    // load counts only at the start of the trimmed line, with or without the leading '-'; the test
    // looks at the leading letters alone.
    return code.starts_with("load") || code.starts_with("-load");
}

bool is_ascii_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// Any ':' could make the text a rule line, and all-blank text leaves nothing to read, so only
// non-blank text without a ':' is refused; e.g. 'foo' is refused, while 'a: b' and ' ' are not.
bool expansion_is_refused(std::string_view expanded) {
    bool blank = true;
    for (char c : expanded) {
        if (c == ':') return false;
        blank = blank && is_ascii_blank(c);
    }
    return !blank;
}

std::vector<bool> refused_by_make(const syntax::ParsedFile& parsed, std::span<const ReadLine> lines) {
    std::vector<bool> refused(lines.size(), false);
    // With nothing to judge, the walk is not run.
    if (lines.empty()) return refused;
    project::EvalScope scope = read_time_scope();
    std::size_t next = 0;
    bool values_known = true;
    auto visit = [&](const syntax::LogicalLine& line, const project::EvalScope& state, project::TriState) {
        while (next < lines.size() && lines[next].line < line.start_line()) ++next;  // not a line start
        if (next == lines.size()) return false;
        if (lines[next].line == line.start_line()) {
            if (values_known) {
                // The expansion uses the state the walk hands over at this line, not the starting
                // scope.
                const project::Expansion expansion = project::expand(state, lines[next].code);
                // A failed expansion, one with no value, counts as not refused.
                refused[next] = expansion.value && expansion_is_refused(*expansion.value);
            }
            ++next;
        }
        // This test runs after the line itself is judged, so a line holding an eval is still
        // expanded with known values; from the next line on, none are.
        values_known = values_known && !may_change_variables_unseen(line.text);
        // Once values are unknown, or every chosen line has been passed, no later line can be
        // refused, so false is returned.
        return values_known && next < lines.size();
    };
    project::walk_file_alone(parsed, scope, visit);
    return refused;
}

}  // namespace oxle::rules
