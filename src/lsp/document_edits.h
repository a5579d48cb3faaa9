#pragma once
// The edits the server sends: every one replaces a document's whole text, since fixes and
// formatting are applied inside the server.

#include <string>

#include "lsp/documents.h"
#include "lsp/json_body.h"

namespace oxle::lsp {

// {"newText", "range"}: the whole of `old_text` (from line 0, character 0 to its end) replaced.
json whole_text_edit(std::string_view old_text, std::string new_text);

// {"documentChanges": [{"edits": [whole_text_edit], "textDocument": {"uri", "version"}}]}: the
// document's stored text replaced by `new_text`.
json workspace_edit(const Document& document, std::string new_text);

}  // namespace oxle::lsp
