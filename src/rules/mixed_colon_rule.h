#pragma once
// MK004: a target declared with both ':' and '::', in one file and across an evaluated project.

#include "rules/registered_rule.h"

namespace oxle::rules {

class MixedColonRule final : public RegisteredRule {
public:
    MixedColonRule() : RegisteredRule("MK004") {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;
};

}  // namespace oxle::rules
