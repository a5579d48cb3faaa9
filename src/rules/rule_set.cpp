/*
 * Maps each rule code to a default option state and to a rule object built from such a state, then
 * builds the full set from the two. default_rule_state gives the option structure a code's rule
 * expects, or an empty RuleState for rules without options. make_rule builds the rule and, for
 * rules with options, checks through expect_state that it received the matching alternative.
 * all_rules pairs the two for every code of RULE_CODES. A code missing from make_rule's chain
 * throws, so each new code needs a line there, and also one in default_rule_state when its rule
 * has options.
 */
#include "rules/rule_set.h"

#include <stdexcept>

#include <fmt/format.h>

#include "lint/rule_codes.h"
#include "rules/absolute_path_rule.h"
#include "rules/conditional_structure_rule.h"
#include "rules/formatting_rules.h"
#include "rules/include_rules.h"
#include "rules/invalid_statement_rule.h"
#include "rules/line_length_rule.h"
#include "rules/mixed_colon_rule.h"
#include "rules/naming_rules.h"
#include "rules/phony_command_targets_rule.h"
#include "rules/posix_edition_rule.h"
#include "rules/prerequisite_rules.h"
#include "rules/recipe_command_rules.h"
#include "rules/recipe_length_rule.h"
#include "rules/recipe_tab_rule.h"
#include "rules/repeated_recipe_prefix_rule.h"
#include "rules/shell_in_recursive_variable_rule.h"
#include "rules/shell_style_reference_rule.h"
#include "rules/special_target_rule.h"
#include "rules/target_graph_rules.h"
#include "rules/target_presence_rules.h"
#include "rules/undefined_variable_rule.h"
#include "rules/unreadable_path_rule.h"
#include "rules/variable_syntax_rule.h"

namespace oxle::rules {
namespace {

// RuleState is a variant, and get_if picks out the alternative this rule expects; any other
// alternative is a programming fault, reported together with the code.
template <class State>
const State& expect_state(std::string_view code, const lint::RuleState& state) {
    if (const State* found = std::get_if<State>(&state)) return *found;
    throw std::logic_error(fmt::format("rule {} was given the state of another rule", code));
}

// A rule without options takes no state, so whatever state make_rule received for it goes
// unchecked and unused.
template <class Rule>
std::shared_ptr<const lint::LintRule> make() {
    return std::make_shared<const Rule>();
}

// The rule receives a reference to the state's alternative; what it keeps from it depends on that
// rule's constructor.
template <class Rule, class State>
std::shared_ptr<const lint::LintRule> make_with(std::string_view code, const lint::RuleState& state) {
    return std::make_shared<const Rule>(expect_state<State>(code, state));
}

}  // namespace

lint::RuleState default_rule_state(std::string_view code) {
    // Unknown codes are refused first, so a code that merely has no line below cannot pass as a
    // rule without options.
    if (!lint::rule_code_index(code)) throw std::out_of_range(fmt::format("no rule has the code '{}'", code));
    if (code == "MK101") return lint::LineLengthState{};
    // MK102 and MK103 share NamingState but differ in their default style: upper case for variable
    // names and lower case for target names.
    if (code == "MK102") return lint::NamingState{lint::NamingStyle::UpperCase};
    if (code == "MK103") return lint::NamingState{lint::NamingStyle::LowerCase};
    if (code == "MK104") return lint::RecipeLengthState{};
    if (code == "MK201") return lint::PhonyCommandTargetsState{};
    if (code == "MK208") return lint::UndefinedVariableState{};
    if (code == "MK209") return lint::UnreachableTargetState{};
    if (code == "MK215") return lint::RequiredTargetState{};
    if (code == "MK301") return lint::PosixEditionState{};
    // Every other known code has no options and gets a default-constructed state.
    return lint::RuleState();
}

// The codes are compared one by one in code order. A code with no line here throws
// std::invalid_argument, unlike the std::out_of_range thrown by default_rule_state.
std::shared_ptr<const lint::LintRule> make_rule(std::string_view code, const lint::RuleState& state) {
    if (code == "MK001") return make<RecipeTabRule>();
    if (code == "MK002") return make<VariableSyntaxRule>();
    if (code == "MK003") return make<ConditionalStructureRule>();
    if (code == "MK004") return make<MixedColonRule>();
    if (code == "MK005") return make<SpecialTargetAloneRule>();
    if (code == "MK006") return make<InvalidStatementRule>();
    if (code == "MK007") return make<UnreadablePathRule>();
    // From this line on, a state of the wrong kind throws std::logic_error through expect_state.
    if (code == "MK101") return make_with<LineLengthRule, lint::LineLengthState>(code, state);
    if (code == "MK102") return make_with<VariableNamingRule, lint::NamingState>(code, state);
    if (code == "MK103") return make_with<TargetNamingRule, lint::NamingState>(code, state);
    if (code == "MK104") return make_with<RecipeLengthRule, lint::RecipeLengthState>(code, state);
    if (code == "MK105") return make<AssignmentSpacingRule>();
    if (code == "MK106") return make<RuleHeaderSpacingRule>();
    if (code == "MK201") return make_with<PhonyCommandTargetsRule, lint::PhonyCommandTargetsState>(code, state);
    if (code == "MK202") return make<AbsolutePathRule>();
    if (code == "MK203") return make<RecursiveMakeRule>();
    if (code == "MK204") return make<DuplicateRecipeRule>();
    if (code == "MK205") return make<CircularDependencyRule>();
    if (code == "MK206") return make<RequiredIncludeRule>();
    if (code == "MK207") return make<CircularIncludeRule>();
    if (code == "MK208") return make_with<UndefinedVariableRule, lint::UndefinedVariableState>(code, state);
    if (code == "MK209") return make_with<UnreachableTargetRule, lint::UnreachableTargetState>(code, state);
    if (code == "MK210") return make<UnsafeIncludeExpressionRule>();
    if (code == "MK211") return make<ShellStyleReferenceRule>();
    if (code == "MK212") return make<LostDirectoryChangeRule>();
    if (code == "MK213") return make<ShellInRecursiveVariableRule>();
    if (code == "MK214") return make<GlobalIgnoreRule>();
    if (code == "MK215") return make_with<RequiredTargetRule, lint::RequiredTargetState>(code, state);
    if (code == "MK216") return make<MissingPrerequisiteRule>();
    if (code == "MK217") return make<PhonyPrerequisiteRule>();
    if (code == "MK218") return make<RepeatedRecipePrefixRule>();
    if (code == "MK301") return make_with<PosixEditionRule, lint::PosixEditionState>(code, state);
    // Only reached by a code that matched none of the lines above.
    throw std::invalid_argument(fmt::format("no rule has the code {}", code));
}

std::vector<std::shared_ptr<const lint::LintRule>> all_rules() {
    std::vector<std::shared_ptr<const lint::LintRule>> rules;
    // Reserving kRuleCount slots lets the loop push one rule per code without regrowing.
    rules.reserve(lint::kRuleCount);
    // Each rule gets the default state of its own code, so expect_state never throws here, and the
    // result follows the order of RULE_CODES.
    for (std::string_view code : lint::RULE_CODES) rules.push_back(make_rule(code, default_rule_state(code)));
    return rules;
}

}  // namespace oxle::rules
