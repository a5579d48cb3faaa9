/*
 * Turns the include records of a walked project into findings for three checks: required includes
 * Make cannot read, include cycles, and include operands that static evaluation left unresolved.
 * The required-include check is a one-shot object that visits the records in walk order and shares
 * one remake test across them, so the answers and file lookups it gathers for one word serve the
 * later ones. It waits to ask about optional includes that were not found until an unresolved
 * include needs to know whether Make would restart after remaking an earlier file. Every finding
 * sits at column 1 of its record's line and carries the path of the file holding the record.
 */
#include "rules/include_rules.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/overloaded.h"
#include "base/paths.h"
#include "project/project.h"
#include "rules/definition_location.h"
#include "rules/include_remake.h"
#include "rules/rule_support.h"

namespace oxle::rules {

namespace {

// The word an include record looked up, or the operand as written when it did not expand.
std::string_view display_word(const project::IncludeRecord& record) {
    return record.expanded ? std::string_view(*record.expanded) : std::string_view(record.text);
}

lint::Diagnostic include_finding(const project::Project& project, const project::IncludeRecord& record,
                                 std::string_view code, std::string message,
                                 lint::Severity severity = lint::Severity::Warning) {
    // The path is set afterwards by indexing project.files with the record's file index.
    lint::Diagnostic finding = finding_at(code, std::move(message), record.line, 1, severity);
    finding.path = project.files[record.file].path;
    return finding;
}

template <class State>
bool has_status(const project::IncludeRecord& record) {
    return std::holds_alternative<State>(record.status.state);
}

// Make names its operand in the error of a failed include only when the entry Makefile is one it
// finds by itself; elsewhere the project is probably read in another way than the walk assumed.
bool entry_has_default_name(const project::Project& project) {
    // A path with no file name gives no name and so counts as not one of the three defaults.
    auto name = file_name(project.files[project.entry].path);
    return name && (*name == "GNUmakefile" || *name == "Makefile" || *name == "makefile");
}

// One run of MK206 over a project's include records in walk order.
class RequiredIncludeCheck {
public:
    // remake_ is built here, so its answers live exactly as long as this one run; the entry-name
    // test is made once because it holds for every record.
    RequiredIncludeCheck(const project::Project& project, std::string_view code)
        : project_(project), code_(code), remake_(project), diagnoses_unresolved_(entry_has_default_name(project)) {}

    // Rvalue-qualified: the check runs once on a temporary, and its findings are moved out rather
    // than copied.
    std::vector<lint::Diagnostic> run() && {
        for (const project::IncludeRecord& record : project_.includes) visit(record);
        return std::move(findings_);
    }

private:
    void visit(const project::IncludeRecord& record) {
        const std::string_view word = display_word(record);
        // A not-found include is judged whatever its optional flag; for every other state only
        // required includes can give findings.
        if (has_status<project::IncludeStatus::NotFound>(record)) {
            if (record.optional) {
                // Asked only when a later unresolved include needs to know.
                unasked_optional_words_.push_back(word);
            } else if (remake_.include_can_be_remade(word)) {
                remade_include_seen_ = true;
            } else {
                report(record, fmt::format("Required include '{}' was not found", word));
            }
            return;
        }
        if (record.optional) return;
        // Any state without its own case falls to the empty lambda and gives no finding.
        std::visit(Overloaded{
                       [&](const project::IncludeStatus::Unresolved&) { visit_unresolved(record); },
                       [&](const project::IncludeStatus::ReadError& error) {
                           report(record, fmt::format("Required include '{}' could not be read at {}: {}", word,
                                                      display_path(error.path), error.error));
                       },
                       [&](const project::IncludeStatus::LimitExceeded&) {
                           report(record, fmt::format("Required include '{}' exceeds the project file limit", word));
                       },
                       [](const auto&) {},
                   },
                   record.status.state);
    }

    // Whether some earlier include that was not found can be remade, so that Make restarts
    // and reads the project again after making it.
    bool remade_include_seen() {
        // The list holds only optional words from records visited earlier. Each word is asked at
        // most once, because next_unasked_ advances past it, and asking stops at the first one
        // that can be remade.
        while (!remade_include_seen_ && next_unasked_ < unasked_optional_words_.size()) {
            remade_include_seen_ = remake_.include_can_be_remade(unasked_optional_words_[next_unasked_++]);
        }
        return remade_include_seen_;
    }

    void visit_unresolved(const project::IncludeRecord& record) {
        // Nothing is reported when the entry Makefile has no default name, when the record follows
        // an uncertain include, or when there is no lenient evaluation to say what Make would
        // read.
        if (!diagnoses_unresolved_ || record.after_uncertain_include || !record.lenient) return;
        const project::LenientInclude& fallback = *record.lenient;
        std::vector<std::string_view> unmade;
        for (const std::string& word : fallback.missing_words) {
            // Missing words of the lenient operand that no rule can make end up in unmade.
            if (!remake_.include_can_be_remade(word)) unmade.push_back(word);
        }
        // If every missing word can be remade and some earlier missing include can be too, Make
        // remakes and restarts, so nothing is reported.
        if (unmade.empty() && remade_include_seen()) return;
        const std::string tail = outcome_text(fallback, unmade);
        for (const project::UndefinedRead& read : fallback.undefined_reads) {
            // The first undefined read that the project defines later gives an Error, and the
            // method stops there; reads with no later definition are passed over.
            auto later = find_later_definition(project_.scope, read.name, read.position);
            if (!later) continue;
            report(record,
                   fmt::format("Required include '{}' expands '{}' before {} defines it, so Make {}", record.text,
                               read.name, format_definition_location(project_, record.file, *later), tail),
                   lint::Severity::Error);
            return;
        }
        // Without a later definition, a Warning is given only when some missing word cannot be
        // remade and the read variables are assigned somewhere in the project.
        if (unmade.empty() || !every_read_is_assigned(fallback)) return;
        std::vector<std::string_view> names;
        for (const project::UndefinedRead& read : fallback.undefined_reads) names.push_back(read.name);
        report(record, fmt::format("Required include '{}' expands '{}', which has no value there, so Make {}",
                                   record.text, fmt::join(names, "' '"), tail));
    }

    // What Make does with the operand once its undefined variables read as empty.
    static std::string outcome_text(const project::LenientInclude& fallback,
                                    const std::vector<std::string_view>& unmade) {
        // Example: words a.mk and b.mk with nothing unmade give "reads 'a.mk' 'b.mk' instead"; the
        // join separator closes and reopens the quotes between words.
        if (fallback.words.empty()) return "reads no file at all";
        if (unmade.empty()) return fmt::format("reads '{}' instead", fmt::join(fallback.words, "' '"));
        return fmt::format("cannot find '{}'", fmt::join(unmade, "' '"));
    }

    // The project assigns every variable the operand read, only not where the include reads it.
    bool every_read_is_assigned(const project::LenientInclude& fallback) const {
        // With no undefined reads recorded, the test becomes whether the project assigns any
        // variable at all.
        if (fallback.undefined_reads.empty()) {
            return std::ranges::any_of(project_.scope.variables.entries(),
                                       [](const auto& entry) { return entry.second.assigned; });
        }
        return std::ranges::all_of(fallback.undefined_reads, [&](const project::UndefinedRead& read) {
            return project::is_assigned(project_.scope, read.name);
        });
    }

    void report(const project::IncludeRecord& record, std::string message,
                lint::Severity severity = lint::Severity::Warning) {
        findings_.push_back(include_finding(project_, record, code_, std::move(message), severity));
    }

    const project::Project& project_;
    std::string_view code_;
    // Keeps the per-word answers and existence lookups for the whole run, so a repeated word is
    // not searched again.
    IncludeRemakeTest remake_;
    const bool diagnoses_unresolved_;
    // Sticky: once any not-found include is known to be remakable, it stays true for the rest of
    // the walk.
    bool remade_include_seen_ = false;
    // Views into the project's include records, which outlive the check; next_unasked_ counts how
    // many of them have been asked.
    std::vector<std::string_view> unasked_optional_words_;
    std::size_t next_unasked_ = 0;
    std::vector<lint::Diagnostic> findings_;
};

// One clause per activity that stopped static evaluation; the MK210 message joins the clauses with
// "; ".
std::string blocked_text(const project::Activity& activity) {
    using Kind = project::ActivityKind;
    switch (activity.kind) {
        case Kind::UndefinedVariable:
            return fmt::format("variable '{}' has no known value", activity.name);
        case Kind::DynamicVariableName:
            return fmt::format("variable name '{}' is dynamic", activity.name);
        case Kind::RecursiveReference:
            return fmt::format("variable '{}' recursively references itself", activity.name);
        case Kind::NeverExecutedFunction:
            return fmt::format("function '{}' is intentionally never executed", activity.name);
        case Kind::UnsupportedFunction:
            return fmt::format("function '{}' is not supported by safe evaluation", activity.name);
        case Kind::MalformedExpansion:
            return "the expansion is malformed";
        case Kind::DepthLimit:
            return "the expansion depth limit was reached";
        case Kind::ConditionalAssignment:
            return fmt::format("assignment to '{}' is conditionally indeterminate", activity.name);
        case Kind::ShellAssignment:
            return fmt::format("shell assignment to '{}' is intentionally never executed", activity.name);
    }
    // Reached only for a kind outside the listed enumerators, which gives an empty clause.
    return {};
}

std::string step_text(const project::Project& project, const project::DefinitionStep& step) {
    return std::visit(Overloaded{
                          [&](const project::DefinitionSite::Predefined&) {
                              // Predefined sites have no file or line, so they are named by origin
                              // only.
                              return fmt::format("{} from predefined variables", step.name);
                          },
                          [&](const project::DefinitionSite::File& site) {
                              return fmt::format("{} at {}:{}", step.name, display_path(project.files[site.file].path),
                                                 site.line);
                          },
                      },
                      step.site.place);
}

// " (via a at f:1 -> b at g:2)" for the definitions the operand read, or nothing.
std::string trace_text(const project::Project& project, const std::vector<project::DefinitionStep>& trace) {
    std::vector<std::string> steps;
    // Identical step texts are kept once, at their first place: steps a at f:1, a at f:1, b at g:2
    // give " (via a at f:1 -> b at g:2)".
    std::unordered_set<std::string> seen;
    for (const project::DefinitionStep& step : trace) {
        std::string text = step_text(project, step);
        if (seen.insert(text).second) steps.push_back(std::move(text));
    }
    // An empty trace gives an empty string, so the message ends right after the blocked clauses.
    if (steps.empty()) return {};
    return fmt::format(" (via {})", fmt::join(steps, " -> "));
}

}  // namespace

std::vector<lint::Diagnostic> RequiredIncludeRule::check_project(const project::Project& project) const {
    // A fresh check per call keeps the remake answers from carrying over between projects.
    return RequiredIncludeCheck(project, code()).run();
}

std::vector<lint::Diagnostic> CircularIncludeRule::check_project(const project::Project& project) const {
    std::vector<lint::Diagnostic> findings;
    for (const project::IncludeCycle& cycle : project.include_cycles) {
        // Cycles of fewer than two files give no chain to print and are skipped.
        if (cycle.files.size() < 2) continue;
        std::vector<std::string> chain;
        chain.reserve(cycle.files.size());
        for (std::size_t file : cycle.files) chain.push_back(display_path(project.files[file].path));
        lint::Diagnostic finding = finding_at(code(), fmt::format("Circular include: {}", fmt::join(chain, " -> ")),
                                              cycle.line, 1, lint::Severity::Warning);
        // The finding goes to the next-to-last file of the chain, the one whose include leads to
        // the last: for a -> b -> a that is b, at the cycle's line.
        finding.path = project.files[cycle.files[cycle.files.size() - 2]].path;
        findings.push_back(std::move(finding));
    }
    return findings;
}

std::vector<lint::Diagnostic> UnsafeIncludeExpressionRule::check_project(const project::Project& project) const {
    std::vector<lint::Diagnostic> findings;
    for (const project::IncludeRecord& record : project.includes) {
        // Only unresolved operands with at least one recorded blocking activity are reported, each
        // at Info severity.
        if (!has_status<project::IncludeStatus::Unresolved>(record) || record.activities.empty()) continue;
        std::vector<std::string> blocked;
        for (const project::Activity& activity : record.activities) blocked.push_back(blocked_text(activity));
        findings.push_back(
            include_finding(project, record, code(),
                            fmt::format("Include expression '{}' could not be resolved statically: {}{}", record.text,
                                        fmt::join(blocked, "; "), trace_text(project, record.trace)),
                            lint::Severity::Info));
    }
    return findings;
}

}  // namespace oxle::rules
