#pragma once
// The documents the editor has open, keyed by the URI it uses for each, and the notifications
// that change them. Owned and changed by the server loop only; the jobs it hands to the worker
// carry copies whose texts are shared, immutable strings.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "lsp/json_body.h"

namespace oxle::lsp {

inline constexpr std::size_t kMaxDocumentBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxOpenDocumentBytes = 32 * 1024 * 1024;
inline constexpr std::size_t kMaxOpenDocuments = 128;

struct Document {
    std::string uri;   // exactly as the client sent it in didOpen
    std::string path;  // absolute and canonical; no two open documents share one
    std::shared_ptr<const std::string> text;  // as the client sent it, a byte-order mark included
    std::int64_t version = 0;
};

// Ordered by the bytes of the URI.
using DocumentStore = std::map<std::string, Document, std::less<>>;

// Applies one of textDocument/didOpen, didChange, didClose, didSave, workspace/didChangeWatchedFiles
// or workspace/didChangeConfiguration. Returns whether the workspace may have changed (the
// diagnostics must then be recomputed), or the message of what was wrong; on failure the store is
// exactly as it was.
Result<bool> apply_document_notification(DocumentStore& documents, std::string_view method, const json& params);

}  // namespace oxle::lsp
