#pragma once
// MK204 and MK205: the explicit target graph of one file, or of an evaluated project. A concrete
// target given a recipe by more than one single-colon rule, and concrete targets whose explicit
// prerequisites form a cycle (Make drops such a dependency when it meets it).

#include <optional>
#include <string>
#include <vector>

#include "project/scc.h"
#include "rules/registered_rule.h"

namespace oxle::rules {

class DuplicateRecipeRule final : public RegisteredRule {
public:
    DuplicateRecipeRule() : RegisteredRule("MK204") {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;
};

class CircularDependencyRule final : public RegisteredRule {
public:
    CircularDependencyRule() : RegisteredRule("MK205") {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;
};

// "Circular dependency: ..." for one sorted cycle.
std::string cycle_message(const project::Component& cycle);

}  // namespace oxle::rules
