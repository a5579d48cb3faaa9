#pragma once
// The outline of a Makefile: its targets and its variables.

#include "lsp/documents.h"
#include "lsp/json_body.h"

namespace oxle::lsp {

inline constexpr int kSymbolKindTarget = 12;    // the protocol's Function
inline constexpr int kSymbolKindVariable = 13;  // the protocol's Variable

// Every target of every rule statement, once per statement, at the statement's start; then every
// variable once, at its last assignment (ordered by that place, then by name). Each symbol is
// {"kind", "location": {"range", "uri"}, "name"} with an empty range.
json document_symbols(const Document& document);

}  // namespace oxle::lsp
