#pragma once
// `rule` and `explain`: the rule categories, the table of rules and the explanation of one rule.
// Everything shown describes the built-in defaults; no configuration file is read.

#include <optional>
#include <string>

#include "base/error.h"

namespace oxle::cli {

struct RuleQuery {
    std::optional<std::string> rule;  // a code as typed, in any ASCII letter case
    bool fixable = false;
    std::optional<std::string> category;  // a category word as typed
    bool list_categories = false;
};

// The text the query prints: the category words, one rule's explanation, or the rule table.
// Fails with "Unknown rule: {}" or "Unknown rule category: {}" (the text as typed).
Result<std::string> rule_command_text(const RuleQuery& query);

// Prints rule_command_text to standard output; `explain` asks with its rule alone.
Result<int> run_rule_command(const RuleQuery& query);

Error unknown_rule_category_error(std::string_view category);

}  // namespace oxle::cli
