/*
 * Collects the pattern rules that carry a recipe, from one parsed file or from a whole project,
 * and answers whether one of them could give a named target its recipe. Each factory fills
 * patterns_ with a pattern target and its prerequisites. It also sets is_declared_target_ to a
 * lookup over the same source, which the lambda later reads by reference. would_supply matches the
 * name against each pattern, puts the stem into the prerequisites and asks that lookup about each
 * result.
 */
#include "rules/pattern_recipes.h"

#include <algorithm>

#include "project/project.h"
#include "project/word_functions.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {
namespace {

// A word counts as a pattern when it holds '%' anywhere, so "lib%.a" and "%" both count.
bool is_pattern(std::string_view word) { return word.find('%') != std::string_view::npos; }

}  // namespace

PatternRecipes PatternRecipes::of_file(const syntax::ParsedFile& parsed) {
    PatternRecipes recipes;
    for (const syntax::RuleDecl& rule : parsed.rules) {
        // Rules without a recipe give no recipe to other targets, and static pattern rules apply
        // only to their listed targets, so neither kind is kept.
        if (rule.recipe.empty() || rule.static_pattern) continue;
        for (const std::string& target : rule.targets) {
            if (!is_pattern(target)) continue;
            Pattern pattern{target, rule.prerequisites};
            // Order-only prerequisites must exist too for the rule to apply, so they are checked
            // together with the ordinary ones.
            pattern.prerequisites.insert(pattern.prerequisites.end(), rule.order_only.begin(), rule.order_only.end());
            recipes.patterns_.push_back(std::move(pattern));
        }
    }
    recipes.is_declared_target_ = [&parsed](const std::string& name) {
        return syntax::file_index(parsed).targets.contains(name);
    };
    return recipes;
}

PatternRecipes PatternRecipes::of_project(const project::Project& project) {
    const project::ProjectTargets& targets = project::project_targets(project);
    PatternRecipes recipes;
    for (const auto& [name, target] : targets) {
        if (!is_pattern(name)) continue;
        for (const project::ProjectDeclaration& declaration : target.declarations) {
            if (!declaration.has_recipe || declaration.static_pattern) continue;
            Pattern pattern{name, {}};
            for (const project::ProjectPrerequisite& prerequisite : target.prerequisites) {
                // The project keeps prerequisites per target, not per declaration. The ones
                // recorded at this declaration's file, line and column belong to this rule.
                if (prerequisite.file == declaration.file && prerequisite.line == declaration.line &&
                    prerequisite.column == declaration.column) {
                    pattern.prerequisites.push_back(prerequisite.name);
                }
            }
            recipes.patterns_.push_back(std::move(pattern));
        }
    }
    recipes.is_declared_target_ = [&targets](const std::string& name) {
        auto target = targets.find(name);
        // A name counts as declared only when it has at least one declaration, not merely because
        // it has an entry in the index.
        return target != targets.end() && !target->second.declarations.empty();
    };
    return recipes;
}

bool PatternRecipes::would_supply(std::string_view name) const {
    return std::ranges::any_of(patterns_, [&](const Pattern& pattern) {
        const std::optional<std::string_view> stem = project::pattern_stem(pattern.target, name);
        if (!stem) return false;
        // Example: name "foo.o" against pattern "%.o" gives stem "foo", and prerequisite "%.c"
        // becomes "foo.c", which must be a declared target. A prerequisite holding '$' cannot be
        // expanded here and is taken as satisfied.
        return std::ranges::all_of(pattern.prerequisites, [&](const std::string& prerequisite) {
            return prerequisite.find('$') != std::string::npos ||
                   is_declared_target_(project::pattern_substitute(prerequisite, *stem));
        });
    });
}

}  // namespace oxle::rules
