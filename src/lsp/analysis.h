#pragma once
// The findings of the open documents, per file, and their protocol form.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/paths.h"
#include "lint/diagnostic.h"
#include "lsp/jobs.h"
#include "lsp/json_body.h"

namespace oxle::lsp {

struct FileDiagnostics {
    // What the findings' lines and columns count in: an open document's whole text (byte-order
    // mark included), or another file's text as the project model read it.
    std::string text;
    std::vector<lint::Diagnostic> diagnostics;
};

// One entry for every open document, also without findings, and one for every other file that
// received a finding; ordered by path, component by component.
using DiagnosticsByPath = std::map<std::string, FileDiagnostics, PathLess>;

// The findings of every open document of the snapshot. Stops with an empty map once the
// snapshot's flag is set. Linting the documents is still to come: for now every open document
// gets its entry with no findings, which clears what an editor shows for it.
Result<DiagnosticsByPath> analyze_open_documents(const WorkspaceState& state);

// The protocol's diagnostic object for a finding of the file whose text is `text`.
json diagnostic_to_lsp(std::string_view text, const lint::Diagnostic& diagnostic);

}  // namespace oxle::lsp
