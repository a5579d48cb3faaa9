#include "lsp/document_symbols.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "lsp/positions.h"
#include "syntax/parsed_file.h"

namespace oxle::lsp {

namespace {

json symbol(const Document& document, const TextPositions& positions, const std::string& name, int kind,
            std::size_t line, std::size_t column) {
    lint::Diagnostic place;
    place.line = line;
    place.column = column;
    return json{{"kind", kind},
                {"location", {{"range", positions.diagnostic_range(place)}, {"uri", document.uri}}},
                {"name", name}};
}

}  // namespace

json document_symbols(const Document& document) {
    const std::string_view text = *document.text;
    const syntax::ParsedFile parsed = syntax::parse_makefile(text.substr(byte_order_mark_length(text)));
    // One line index for every symbol: a conversion per symbol that indexed the text again made the
    // answer quadratic in the number of rules.
    const TextPositions positions(text);
    json symbols = json::array();
    for (const syntax::RuleDecl& rule : parsed.rules) {
        for (const std::string& target : rule.targets) {
            symbols.push_back(symbol(document, positions, target, kSymbolKindTarget, rule.line, rule.column));
        }
    }
    // The index keeps no order; the place of the last assignment gives one that stays put.
    std::vector<const syntax::Assignment*> variables;
    for (const auto& [name, assignment] : syntax::file_variables(parsed)) variables.push_back(&assignment);
    std::ranges::sort(variables, {}, [](const syntax::Assignment* a) { return std::tie(a->line, a->column, a->name); });
    for (const syntax::Assignment* assignment : variables) {
        symbols.push_back(symbol(document, positions, assignment->name, kSymbolKindVariable, assignment->line, assignment->column));
    }
    return symbols;
}

}  // namespace oxle::lsp
