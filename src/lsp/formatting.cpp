/*
 * Answers textDocument/formatting by linting the document under its own settings and applying
 * fixes until they stop changing the text, then returning at most one whole-text edit.
 */
#include "lsp/formatting.h"

#include "config/path_filters.h"
#include "driver/fix_loop.h"
#include "driver/lint_driver.h"
#include "lsp/analysis.h"
#include "lsp/document_edits.h"
#include "lsp/positions.h"

namespace oxle::lsp {

Result<json> format_document(const WorkspaceState& state, const Document& document) {
    auto settings = document_settings(state, document.path);
    if (!settings) return std::unexpected(std::move(settings.error()));
    if (config::is_path_excluded(*settings, document.path)) return json::array();

    const std::string_view stored = *document.text;
    // A leading byte-order mark is split off so that lint and fix see only the text. It is put
    // back in front before comparing.
    const std::string_view mark = stored.substr(0, byte_order_mark_length(stored));
    const std::string_view text = stored.substr(mark.size());
    const PathSet no_own_jobs;
    const driver::FileContext context{document.path, *settings, no_own_jobs, false, false, true};
    auto findings = driver::lint_source(text, context);
    if (!findings) return std::unexpected(findings.error().to_error());
    auto fixed = driver::fix_until_stable(text, std::move(*findings), context);
    if (!fixed) return std::unexpected(std::move(fixed.error()));

    std::string new_text = std::string(mark) + fixed->text;
    // An unchanged result yields no edits rather than a self-replacing one.
    if (new_text == stored) return json::array();
    return json::array({whole_text_edit(stored, std::move(new_text))});
}

}  // namespace oxle::lsp
