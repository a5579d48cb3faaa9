#pragma once
// The registry of the 32 rules: their fixed descriptions and flags, and the address of each rule's
// documentation page.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "lint/lint_rule.h"

namespace oxle::lint {

// Where the documentation pages live: one page per rule, named by the lower-cased code.
inline constexpr std::string_view kRuleDocBaseUrl = "https://oxle.dev/rules/";

// The constant answers of one rule's LintRule operations 1 to 8.
struct RuleInfo {
    std::string_view code;
    std::string_view name;
    std::string_view description;
    Category category;
    bool fixable;
    bool fix_is_unsafe;
    bool project_scope;
    bool formats;
};

// All 32 descriptions, in RULE_CODES order.
std::span<const RuleInfo> rule_infos();

// The description of an exact (upper-case) rule code; a code outside RULE_CODES is a programming
// fault and throws std::out_of_range.
const RuleInfo& rule_info(std::string_view code);

// "syntax", "style" or "best-practices".
std::string_view category_word(Category category);

// The documentation page of a rule: the base address, the code with ASCII letters lower-cased, ".md".
std::string rule_doc_url(std::string_view code);

}  // namespace oxle::lint
