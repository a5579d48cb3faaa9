/*
 * Builds a PendingRule for a code with its validated state, shared and const.
 */
#include "rules/pending_rules.h"

namespace oxle::rules {

std::shared_ptr<const lint::LintRule> make_pending_rule(std::string_view code, lint::RuleState state) {
    return std::make_shared<const PendingRule>(code, std::move(state));
}

}  // namespace oxle::rules
