#pragma once
// One maker per rule of the syntax and style families; the rule factory and the registry build
// those rules only through these.

#include <memory>

#include "lint/lint_rule.h"
#include "lint/rule_state.h"

namespace oxle::rules {

std::shared_ptr<const lint::LintRule> make_mk001();
std::shared_ptr<const lint::LintRule> make_mk002();
std::shared_ptr<const lint::LintRule> make_mk003();
std::shared_ptr<const lint::LintRule> make_mk004();
std::shared_ptr<const lint::LintRule> make_mk005();
std::shared_ptr<const lint::LintRule> make_mk006();
std::shared_ptr<const lint::LintRule> make_mk007();
std::shared_ptr<const lint::LintRule> make_mk101(const lint::LineLengthState& state);
std::shared_ptr<const lint::LintRule> make_mk102(const lint::NamingState& state);
std::shared_ptr<const lint::LintRule> make_mk103(const lint::NamingState& state);
std::shared_ptr<const lint::LintRule> make_mk104(const lint::RecipeLengthState& state);
std::shared_ptr<const lint::LintRule> make_mk105();
std::shared_ptr<const lint::LintRule> make_mk106();

}  // namespace oxle::rules
