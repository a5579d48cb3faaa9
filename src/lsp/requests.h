#pragma once
// Answers to the requests about one open document: documentSymbol, codeAction and formatting.
// Plain functions of a workspace snapshot and the worker's analysis; they know nothing of the
// messages that carry them.

#include <string_view>

#include "base/error.h"
#include "lsp/analysis.h"
#include "lsp/jobs.h"
#include "lsp/json_body.h"

namespace oxle::lsp {

// The result of one request, or the message of its failure: "Document is not open" when no open
// document has params.textDocument.uri, "Unsupported request" for any other method, or the
// failure of the request itself.
Result<json> handle_document_request(const WorkspaceState& state, std::string_view method, const json& params,
                                     const DiagnosticsByPath& analysis);

}  // namespace oxle::lsp
