#include "lsp/analysis.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/error_text.h"
#include "base/fault_barrier.h"
#include "base/paths.h"
#include "config/loader.h"
#include "config/path_filters.h"
#include "lint/rule_codes.h"
#include "lint/rule_registry.h"
#include "lsp/positions.h"
#include "project/project.h"
#include "syntax/parsed_file.h"

namespace oxle::lsp {

namespace {

// A document of the first pass that gets linted: its configuration and its project, built before
// any linting so that the second pass knows every include.
struct AnalysedDocument {
    config::Settings settings;
    const Document* document;
    project::Project project;
};

lint::Diagnostic configuration_finding(std::string message) {
    lint::Diagnostic finding;
    finding.code = "configuration";
    finding.message = std::move(message);
    finding.line = 1;
    finding.column = 1;
    finding.severity = lint::Severity::Error;
    return finding;
}

// Every project built by one analysis reads the open documents from this map. It is lent to each
// build in turn rather than copied into each build's options.
using Overlays = std::map<std::string, std::string, std::less<>>;

Overlays open_document_overlays(const DocumentStore& documents) {
    Overlays overlays;
    for (const auto& [uri, document] : documents) overlays.emplace(document.path, *document.text);
    return overlays;
}

Result<project::Project> build_document_project(const config::Settings& settings, const Document& document,
                                                Overlays& overlays) {
    project::ProjectOptions options = project::resolve_project_options(
        settings.path, settings.global.include_paths, settings.global.predefined_variables, document.path);
    options.overlays = std::move(overlays);
    // Taken back also when the build throws: the next document's build needs them.
    struct GiveBack {
        Overlays& owner;
        project::ProjectOptions& options;
        ~GiveBack() { owner = std::move(options.overlays); }
    } give_back{overlays, options};
    const std::string_view text = std::string_view(*document.text).substr(byte_order_mark_length(*document.text));
    return project::build_project(document.path, syntax::parse_owned_makefile(std::string(text)), options);
}

const project::ProjectFile* project_file_at(const project::Project& project, std::string_view path) {
    auto file = std::ranges::find_if(project.files, [path](const project::ProjectFile& f) { return same_path(f.path, path); });
    return file == project.files.end() ? nullptr : &*file;
}

// Files that the project of some analysed document reached besides its own entry.
void add_included_paths(const project::Project& project, PathSet& included) {
    for (const project::ProjectFile& file : project.files) {
        if (file.index != project.entry) included.insert(file.path);
    }
}

// Each finding goes to the entry of the project file it lies in; one naming no project file is
// dropped.
void file_findings(DiagnosticsByPath& result, const project::Project& project, std::string_view document_path,
                   std::vector<lint::Diagnostic> findings) {
    for (lint::Diagnostic& finding : findings) {
        const std::string_view path = finding.path ? std::string_view(*finding.path) : document_path;
        const project::ProjectFile* file = project_file_at(project, path);
        if (!file) continue;
        auto entry = result.find(file->path);
        if (entry == result.end()) entry = result.emplace(file->path, FileDiagnostics{std::string(file->source), {}}).first;
        entry->second.diagnostics.push_back(std::move(finding));
    }
}

// A fault while a document was analysed: the document keeps no findings of its own pass (a
// partial list could mislead), and the fault goes to the server's log.
void record_fault(DiagnosticsByPath& result, const std::string& path, std::string fault) {
    result[path].fault = std::move(fault);
}

bool same_finding(const lint::Diagnostic& a, const lint::Diagnostic& b) {
    return a.code == b.code && a.line == b.line && a.column == b.column && a.message == b.message;
}

// Two passes may report one finding: the including document's project checks and the included
// document's own pass. Sorting brings such twins next to each other.
void order_and_deduplicate(DiagnosticsByPath& result) {
    for (auto& [path, entry] : result) {
        driver::sort_diagnostics(path, entry.diagnostics);
        auto duplicates = std::ranges::unique(entry.diagnostics, same_finding);
        entry.diagnostics.erase(duplicates.begin(), duplicates.end());
    }
}

}  // namespace

Result<config::Settings> document_settings(const WorkspaceState& state, std::string_view path) {
    if (state.no_config) return config::builtin_settings();
    if (state.config_path) return config::load_settings_file(*state.config_path);
    return config::discover_settings(parent_path(path).value_or(std::string(path)));
}

Result<DiagnosticsByPath> analyze_open_documents(const WorkspaceState& state) {
    return analyze_open_documents(state, document_settings);
}

Result<DiagnosticsByPath> analyze_open_documents(const WorkspaceState& state, const SettingsSource& settings_for) {
    DiagnosticsByPath result;
    PathSet open_paths;
    for (const auto& [uri, document] : state.documents) {
        open_paths.insert(document.path);
        result.emplace(document.path, FileDiagnostics{*document.text, {}});
    }
    Overlays overlays = open_document_overlays(state.documents);

    std::vector<AnalysedDocument> analysed;
    PathSet included;
    for (const auto& [uri, document] : state.documents) {
        if (state.cancel.is_set()) return DiagnosticsByPath();
        auto built = contain_fault([&]() -> std::optional<AnalysedDocument> {
            auto settings = settings_for(state, document.path);
            if (!settings) {
                result[document.path].diagnostics.push_back(
                    configuration_finding("Invalid Oxle configuration: " + shown_text(settings.error())));
                return std::nullopt;
            }
            if (config::is_path_excluded(*settings, document.path)) return std::nullopt;
            auto project = build_document_project(*settings, document, overlays);
            if (!project) {
                driver::record_analysis_failure(result, document.path, nullptr,
                                                driver::LintError{std::move(project.error())});
                return std::nullopt;
            }
            return AnalysedDocument{std::move(*settings), &document, std::move(*project)};
        });
        if (!built) {
            record_fault(result, document.path, std::move(built.error()));
        } else if (*built) {
            add_included_paths((*built)->project, included);
            analysed.push_back(std::move(**built));
        }
    }

    const bool all_included = !included.empty() && std::ranges::all_of(analysed, [&](const AnalysedDocument& a) {
        return included.contains(a.document->path);
    });
    for (std::size_t k = 0; k < analysed.size(); ++k) {
        if (state.cancel.is_set()) return DiagnosticsByPath();
        const AnalysedDocument& record = analysed[k];
        const std::string& path = record.document->path;
        const bool root = !included.contains(path) || (k == 0 && all_included);
        const driver::FileContext context{path, record.settings, open_paths, root, true, false};
        const project::ProjectFile& entry = record.project.files[record.project.entry];
        auto findings = contain_fault(
            [&] { return driver::run_rules(entry.parsed, entry.source, context, root ? &record.project : nullptr); });
        if (!findings) {
            record_fault(result, path, std::move(findings.error()));
        } else if (!*findings) {
            driver::record_analysis_failure(result, path, &record.project, findings->error());
        } else {
            file_findings(result, record.project, path, std::move(**findings));
        }
    }
    order_and_deduplicate(result);
    return result;
}

json diagnostic_to_lsp(std::string_view text, const lint::Diagnostic& diagnostic) {
    return diagnostic_to_lsp(TextPositions(text), diagnostic);
}

json diagnostic_to_lsp(const TextPositions& positions, const lint::Diagnostic& diagnostic) {
    json object{{"code", diagnostic.code},
                {"message", diagnostic.message},
                {"range", positions.diagnostic_range(diagnostic)},
                {"severity", static_cast<int>(diagnostic.severity) + 1},
                {"source", "oxle"}};
    if (lint::is_rule_code(diagnostic.code)) object["codeDescription"] = json{{"href", lint::rule_doc_url(diagnostic.code)}};
    return object;
}

}  // namespace oxle::lsp
