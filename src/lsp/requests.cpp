#include "lsp/requests.h"

#include "lsp/protocol.h"

namespace oxle::lsp {

Result<json> handle_document_request(const WorkspaceState& state, std::string_view method, const json& params,
                                     const DiagnosticsByPath& /*analysis*/) {
    const json& uri = member(member(params, "textDocument"), "uri");
    if (!uri.is_string() || !state.documents.contains(uri.get_ref<const std::string&>())) {
        return std::unexpected(Error("Document is not open"));
    }
    if (method != "textDocument/documentSymbol" && method != "textDocument/codeAction" &&
        method != "textDocument/formatting") {
        return std::unexpected(Error("Unsupported request"));
    }
    return json::array();
}

}  // namespace oxle::lsp
