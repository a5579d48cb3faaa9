/*
 * Routes a request about one open document to its handler after finding the document by
 * params.textDocument.uri.
 */
#include "lsp/requests.h"

#include "lsp/code_actions.h"
#include "lsp/document_symbols.h"
#include "lsp/formatting.h"
#include "lsp/protocol.h"

namespace oxle::lsp {

Result<json> handle_document_request(const WorkspaceState& state, std::string_view method, const json& params,
                                     const DiagnosticsByPath& analysis) {
    const json& uri = member(member(params, "textDocument"), "uri");
    // A missing or non-string uri is looked up as an empty string rather than being rejected on
    // its own.
    auto document = state.documents.find(uri.is_string() ? uri.get_ref<const std::string&>() : std::string());
    if (document == state.documents.end()) return std::unexpected(Error("Document is not open"));
    // The document is found before the method is checked, so an unknown method on an unopened
    // document reports "Document is not open".
    if (method == "textDocument/documentSymbol") return document_symbols(document->second);
    if (method == "textDocument/codeAction") return code_actions(state, document->second, params, analysis);
    if (method == "textDocument/formatting") return format_document(state, document->second);
    return std::unexpected(Error("Unsupported request"));
}

}  // namespace oxle::lsp
