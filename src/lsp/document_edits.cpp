/*
 * Builds edits that replace a document's whole text: one range from the start to the end of the
 * old text, wrapped in a documentChanges entry that carries the document's version.
 */
#include "lsp/document_edits.h"

#include <utility>

#include "lsp/positions.h"

namespace oxle::lsp {

json whole_text_edit(std::string_view old_text, std::string new_text) {
    return json{{"newText", std::move(new_text)}, {"range", lsp_range(old_text, 0, old_text.size())}};
}

json workspace_edit(const Document& document, std::string new_text) {
    json change{{"edits", json::array({whole_text_edit(*document.text, std::move(new_text))})},
                {"textDocument", {{"uri", document.uri}, {"version", document.version}}}};
    return json{{"documentChanges", json::array({std::move(change)})}};
}

}  // namespace oxle::lsp
