#pragma once
// MK007: paths that cannot be read and files that are not valid UTF-8.

#include "rules/registered_rule.h"

namespace oxle::rules {

class UnreadablePathRule final : public RegisteredRule {
public:
    UnreadablePathRule() : RegisteredRule("MK007") {}

    std::vector<lint::Diagnostic> check_read_issue(const lint::ReadIssue& issue) const override;
};

}  // namespace oxle::rules
