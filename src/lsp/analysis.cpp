#include "lsp/analysis.h"

#include "lint/rule_codes.h"
#include "lint/rule_registry.h"
#include "lsp/positions.h"

namespace oxle::lsp {

Result<DiagnosticsByPath> analyze_open_documents(const WorkspaceState& state) {
    DiagnosticsByPath result;
    if (state.cancel.is_set()) return result;
    for (const auto& [uri, document] : state.documents) result[document.path].text = *document.text;
    return result;
}

json diagnostic_to_lsp(std::string_view text, const lint::Diagnostic& diagnostic) {
    json object{{"code", diagnostic.code},
                {"message", diagnostic.message},
                {"range", diagnostic_range(text, diagnostic)},
                {"severity", static_cast<int>(diagnostic.severity) + 1},
                {"source", "oxle"}};
    if (lint::is_rule_code(diagnostic.code)) object["codeDescription"] = json{{"href", lint::rule_doc_url(diagnostic.code)}};
    return object;
}

}  // namespace oxle::lsp
