#pragma once
// Fixing until the text settles: apply the fixable findings' fixes, re-lint, repeat, within a
// fixed bound and failing on a cycle.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "driver/file_context.h"
#include "lint/diagnostic.h"

namespace oxle::driver {

inline constexpr std::size_t kMaxFixIterations = 10;

struct FixLoopOutcome {
    std::string text;                    // the final text
    std::vector<lint::Diagnostic> remaining;   // the findings of the final text
    std::vector<lint::Diagnostic> fixed;       // the findings whose fixes were applied, in order
};

// Only the fixes of findings in this file take part: those without a path or whose path names
// the context's file (canonically); fixes that other files' findings carry are never applied here.
// Fails on a text seen before, on a failed re-lint and when fixable findings of this file remain
// after the last iteration.
Result<FixLoopOutcome> fix_until_stable(std::string_view text, std::vector<lint::Diagnostic> diagnostics,
                                        const FileContext& context);

}  // namespace oxle::driver
