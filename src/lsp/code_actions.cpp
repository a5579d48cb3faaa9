#include "lsp/code_actions.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/fix_loop.h"
#include "lint/fix_apply.h"
#include "lsp/document_edits.h"
#include "lsp/positions.h"
#include "lsp/protocol.h"

namespace oxle::lsp {

namespace {

constexpr std::string_view kFixAllTitle = "Apply all applicable Oxle fixes";

// Whether [start, end] touches the requested range: a cursor touches what holds it, an empty span
// touches what starts before it and ends after it, two spans touch when they overlap.
bool touches(OffsetRange span, OffsetRange requested) {
    if (requested.start == requested.end) return span.start <= requested.start && requested.start <= span.end;
    if (span.start == span.end) return requested.start <= span.start && span.start < requested.end;
    return span.start < requested.end && requested.start < span.end;
}

// The text a finding's positions count in: the stored text without its byte-order mark, indexed
// once for every finding of a request.
struct UnmarkedText {
    std::size_t mark;
    lint::LineIndex lines;
};

std::optional<OffsetRange> stored_range(const UnmarkedText& text, const lint::TextEdit& span) {
    auto range = lint::edit_byte_range(text.lines, span);
    if (!range) return std::nullopt;
    return OffsetRange{range->start + text.mark, range->end + text.mark};
}

// The finding's own span is the byte range its protocol range stands for: the span of its
// positions, or the empty range after the mark where they do not fit the text, as
// diagnostic_range places it; taking the bytes directly spares converting there and back.
bool finding_touches(const UnmarkedText& text, const lint::Diagnostic& finding, OffsetRange requested) {
    for (const lint::TextEdit& edit : finding.fix->edits) {
        auto span = stored_range(text, edit);
        if (span && touches(*span, requested)) return true;
    }
    return touches(stored_range(text, finding_span(finding)).value_or(OffsetRange{text.mark, text.mark}), requested);
}

// The text with the fixes of `findings` applied, its byte-order mark kept in front, and whether
// any fix was applied.
std::pair<std::string, bool> with_fixes(std::string_view text, const std::vector<lint::Diagnostic>& findings) {
    const std::size_t mark = byte_order_mark_length(text);
    lint::FixApplication applied = lint::apply_fixes(text.substr(mark), findings);
    return {std::string(text.substr(0, mark)) + applied.text, !applied.applied.empty()};
}

json quick_fix_action(const Document& document, const lint::Diagnostic& finding, std::string fixed_text) {
    return json{{"diagnostics", json::array({diagnostic_to_lsp(*document.text, finding)})},
                {"edit", workspace_edit(document, std::move(fixed_text))},
                {"isPreferred", finding.fix->applicability == lint::Applicability::Safe},
                {"kind", kQuickFixKind},
                {"title", finding.fix->description}};
}

Result<void> add_quick_fixes(const Document& document, const json& params, const FileDiagnostics& entry, json& actions) {
    auto requested = code_action_range(*document.text, params);
    if (!requested) return std::unexpected(std::move(requested.error()));
    const std::string_view stored = *document.text;
    const std::size_t mark = byte_order_mark_length(stored);
    const UnmarkedText unmarked{mark, lint::LineIndex(stored.substr(mark))};
    for (const lint::Diagnostic& finding : entry.diagnostics) {
        if (!finding.fixable || !finding.fix) continue;
        if (*requested && !finding_touches(unmarked, finding, **requested)) continue;
        auto [fixed, applied] = with_fixes(*document.text, {finding});
        if (applied) actions.push_back(quick_fix_action(document, finding, std::move(fixed)));
    }
    return {};
}

bool any_fixable(const std::vector<lint::Diagnostic>& findings) {
    return std::ranges::any_of(findings, [](const lint::Diagnostic& d) { return d.fixable; });
}

// The document's text after every fix, re-analysed round by round on a private copy of the
// workspace until nothing more changes.
Result<std::string> fix_all_text(const WorkspaceState& state, const Document& document, const FileDiagnostics& entry) {
    WorkspaceState workspace = state;
    Document& fixed_document = workspace.documents.at(document.uri);
    std::string current = *document.text;
    std::vector<lint::Diagnostic> findings = entry.diagnostics;
    std::set<std::string> seen{current};
    std::size_t rounds = 0;
    while (true) {
        if (state.cancel.is_set()) return std::unexpected(Error("Request cancelled"));
        auto [candidate, applied] = with_fixes(current, findings);
        if (candidate == current) break;
        if (candidate.size() > kMaxDocumentBytes) return std::unexpected(Error("Fixed document exceeds buffer limit"));
        if (!seen.insert(candidate).second) return std::unexpected(Error("Fix cycle detected"));
        ++rounds;
        current = std::move(candidate);
        fixed_document.text = std::make_shared<const std::string>(current);
        auto analysis = analyze_open_documents(workspace);
        if (!analysis) return std::unexpected(std::move(analysis.error()));
        auto found = analysis->find(document.path);
        findings = found == analysis->end() ? std::vector<lint::Diagnostic>() : std::move(found->second.diagnostics);
        if (rounds == driver::kMaxFixIterations) {
            if (any_fixable(findings)) {
                return std::unexpected(Error::format("Fixes did not stabilize after {} iterations", driver::kMaxFixIterations));
            }
            break;
        }
    }
    return current;
}

}  // namespace

bool code_action_kind_requested(const json& only, std::string_view kind) {
    if (!only.is_array()) return true;
    for (const json& entry : only) {
        if (!entry.is_string()) continue;
        const std::string& wanted = entry.get_ref<const std::string&>();
        if (kind == wanted || (kind.starts_with(wanted) && kind.substr(wanted.size()).starts_with('.'))) return true;
    }
    return false;
}

Result<json> code_actions(const WorkspaceState& state, const Document& document, const json& params,
                          const DiagnosticsByPath& analysis) {
    auto found = analysis.find(document.path);
    if (found == analysis.end()) return json::array();
    const FileDiagnostics& entry = found->second;
    const json& only = member(member(params, "context"), "only");
    json actions = json::array();
    if (code_action_kind_requested(only, kQuickFixKind)) {
        if (auto added = add_quick_fixes(document, params, entry, actions); !added) return std::unexpected(std::move(added.error()));
    }
    if (code_action_kind_requested(only, kFixAllKind)) {
        auto fixed = fix_all_text(state, document, entry);
        if (!fixed) return std::unexpected(std::move(fixed.error()));
        if (*fixed != *document.text) {
            actions.push_back(json{{"edit", workspace_edit(document, std::move(*fixed))}, {"kind", kFixAllKind}, {"title", kFixAllTitle}});
        }
    }
    return actions;
}

}  // namespace oxle::lsp
