#pragma once
// MK007: paths that cannot be read and files that are not valid UTF-8.

#include "lint/lint_rule.h"

namespace oxle::rules {

class UnreadablePathRule final : public lint::LintRule {
public:
    std::string_view code() const override { return "MK007"; }
    std::string_view name() const override { return "Path could not be read"; }
    std::string_view description() const override {
        return "Oxle reports a path it cannot read instead of stopping the whole run. A file or directory that "
               "cannot be opened is an error and nothing in it is checked. A file that is not valid UTF-8 is a "
               "warning: Oxle lints it with the invalid bytes replaced but never fixes it.";
    }
    lint::Category category() const override { return lint::Category::Syntax; }

    std::vector<lint::Diagnostic> check_read_issue(const lint::ReadIssue& issue) const override;
};

}  // namespace oxle::rules
