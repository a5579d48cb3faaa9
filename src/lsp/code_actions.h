#pragma once
// textDocument/codeAction: one quick fix per fixable finding of the document, and one action that
// applies every fix until the text settles.

#include <string_view>

#include "base/error.h"
#include "lsp/analysis.h"
#include "lsp/jobs.h"
#include "lsp/json_body.h"

namespace oxle::lsp {

inline constexpr std::string_view kQuickFixKind = "quickfix";
inline constexpr std::string_view kFixAllKind = "source.fixAll.oxle";

// Whether params.context.only asks for `kind`: an entry equal to it or naming a kind it refines
// ("source" selects "source.fixAll.oxle"). A value that is no array asks for every kind.
bool code_action_kind_requested(const json& only, std::string_view kind);

// The quick fixes of the findings that `analysis` holds for the document (only those touching
// params.range when one is given), then the fix-all action when it changes the text. Quick fixes
// reuse the analysis; fix-all analyses the workspace again after each round of fixes, at most 10
// rounds. Fails on a range that cannot be converted, and for fix-all with "Request cancelled",
// "Fixed document exceeds buffer limit", "Fix cycle detected" or "Fixes did not stabilize after
// 10 iterations".
Result<json> code_actions(const WorkspaceState& state, const Document& document, const json& params,
                          const DiagnosticsByPath& analysis);

}  // namespace oxle::lsp
