#pragma once
// textDocument/formatting: the document rewritten by the formatting rules.

#include "base/error.h"
#include "lsp/jobs.h"
#include "lsp/json_body.h"

namespace oxle::lsp {

// An empty array when the formatting rules change nothing or the document's configuration
// excludes it, else one edit replacing the whole text (a byte-order mark kept in front). Fails
// with the configuration's error, a lint failure, or the fix loop's cycle and bound errors.
Result<json> format_document(const WorkspaceState& state, const Document& document);

}  // namespace oxle::lsp
