/*
 * Declares the MK003 rule class, whose check works from the parsed file and leaves its text
 * argument unused.
 */
#pragma once
// MK003: unbalanced conditional directives.

#include "rules/registered_rule.h"

namespace oxle::rules {

class ConditionalStructureRule final : public RegisteredRule {
public:
    ConditionalStructureRule() : RegisteredRule("MK003") {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
};

}  // namespace oxle::rules
