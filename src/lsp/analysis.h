#pragma once
// The findings of the open documents, analysed together as one workspace, and their protocol
// form. Runs on the worker thread; keeps nothing between calls.

#include <functional>
#include <string_view>

#include "base/error.h"
#include "config/settings.h"
#include "driver/lint_driver.h"
#include "lint/diagnostic.h"
#include "lsp/jobs.h"
#include "lsp/json_body.h"
#include "lsp/positions.h"

namespace oxle::lsp {

// Per file: the text its findings count in (an open document's whole text as the editor sent it,
// byte-order mark included; any other file's text as the project model read it) and the findings.
using FileDiagnostics = driver::AnalysisEntry;

// One entry for every open document, also without findings, and one for every other file that
// received a finding; ordered by path, component by component.
using DiagnosticsByPath = driver::AnalysisResults;

// The Settings of an open document: the built-in defaults under --no-config, the --config file,
// or the configuration discovered from the document's directory.
Result<config::Settings> document_settings(const WorkspaceState& state, std::string_view path);

// The findings of every open document of the snapshot, each read from the editor's text. A
// document no other open document includes is linted with its project, so findings in the files
// it includes arrive under their own paths. A failure of one document (configuration, project,
// inline directive) becomes a "configuration" finding of it; a fault (an exception) while one
// document is analysed leaves that document without findings of its own pass and with the fault
// in its entry, and the others are analysed as usual. Returns an empty map once the snapshot's
// flag is set.
Result<DiagnosticsByPath> analyze_open_documents(const WorkspaceState& state);

// Where an analysis gets a document's Settings: document_settings for the program; tests give
// rules of their own.
using SettingsSource = std::function<Result<config::Settings>(const WorkspaceState&, std::string_view path)>;
Result<DiagnosticsByPath> analyze_open_documents(const WorkspaceState& state, const SettingsSource& settings_for);

// The protocol's diagnostic object for a finding of the file whose text is `text`.
json diagnostic_to_lsp(std::string_view text, const lint::Diagnostic& diagnostic);
// The same for many findings of one text.
json diagnostic_to_lsp(const TextPositions& positions, const lint::Diagnostic& diagnostic);

}  // namespace oxle::lsp
