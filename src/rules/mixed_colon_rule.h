#pragma once
// MK004: a target declared with both ':' and '::', in one file and across an evaluated project.

#include "lint/lint_rule.h"

namespace oxle::rules {

class MixedColonRule final : public lint::LintRule {
public:
    std::string_view code() const override { return "MK004"; }
    std::string_view name() const override { return "Target mixes single- and double-colon rules"; }
    std::string_view description() const override {
        return "A concrete target cannot use both ':' and '::' declarations in one evaluated Make project.";
    }
    lint::Category category() const override { return lint::Category::Syntax; }
    bool project_scope() const override { return true; }

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;
};

}  // namespace oxle::rules
