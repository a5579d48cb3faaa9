#include "driver/fix_loop.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "driver/lint_driver.h"
#include "lint/fix_apply.h"

namespace oxle::driver {

namespace {

// Whether a finding's path names the file being fixed: as written, or through the file's
// canonical path, which project checks put there (computed on first need, once per loop).
class FixedFile {
public:
    explicit FixedFile(std::string_view path) : path_(path) {}

    bool holds(const lint::Diagnostic& diagnostic) {
        if (!diagnostic.path) return true;
        if (compare_paths(*diagnostic.path, path_) == 0) return true;
        if (!canonical_) {
            auto resolved = resolve_path(path_);
            canonical_ = resolved ? std::move(*resolved) : std::string(path_);
        }
        return compare_paths(*diagnostic.path, *canonical_) == 0;
    }

private:
    std::string_view path_;
    std::optional<std::string> canonical_;
};

bool has_fix_to_apply(const lint::Diagnostic& diagnostic) { return diagnostic.fixable && diagnostic.fix; }

// Copies of the findings of this file whose fixes the loop may apply.
std::vector<lint::Diagnostic> fixes_of_file(const std::vector<lint::Diagnostic>& diagnostics, FixedFile& file) {
    std::vector<lint::Diagnostic> own;
    for (const lint::Diagnostic& diagnostic : diagnostics) {
        if (has_fix_to_apply(diagnostic) && file.holds(diagnostic)) own.push_back(diagnostic);
    }
    return own;
}

bool any_fixable_in_file(const std::vector<lint::Diagnostic>& diagnostics, FixedFile& file) {
    return std::ranges::any_of(diagnostics, [&](const lint::Diagnostic& d) { return d.fixable && file.holds(d); });
}

}  // namespace

Result<FixLoopOutcome> fix_until_stable(std::string_view text, std::vector<lint::Diagnostic> diagnostics,
                                        const FileContext& context) {
    FixedFile file(context.path);
    std::string current(text);
    // The texts before `current`: a handful at most, and a new text that matches one differs
    // from most in size, so comparing beats hashing every whole text.
    std::vector<std::string> earlier;
    std::vector<lint::Diagnostic> fixed;
    for (std::size_t iteration = 1; iteration <= kMaxFixIterations; ++iteration) {
        std::vector<lint::Diagnostic> own = fixes_of_file(diagnostics, file);
        if (own.empty()) break;  // most files: nothing to apply, so no copy of the text
        lint::FixApplication application = lint::apply_fixes(current, own);
        if (application.text == current) break;
        if (std::ranges::find(earlier, application.text) != earlier.end()) {
            return std::unexpected(Error::format("Fix cycle detected while formatting {}", context.path));
        }
        for (std::uint64_t position : application.applied) fixed.push_back(std::move(own[position]));
        earlier.push_back(std::exchange(current, std::move(application.text)));

        LintResult relinted = lint_source(current, context);
        if (!relinted) {
            return std::unexpected(
                relinted.error().to_error().context("Failed to parse formatted Makefile: {}", context.path));
        }
        diagnostics = std::move(*relinted);
        if (iteration == kMaxFixIterations && any_fixable_in_file(diagnostics, file)) {
            return std::unexpected(Error::format("Fixes did not stabilize after {} iterations for {}",
                                                 kMaxFixIterations, context.path));
        }
    }
    return FixLoopOutcome{std::move(current), std::move(diagnostics), std::move(fixed)};
}

}  // namespace oxle::driver
