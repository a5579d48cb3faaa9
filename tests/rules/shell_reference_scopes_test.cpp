/*
 * Checks ShellReferenceScopes against a slow reference model, WalkPerQuestion, over 3000 random
 * Makefiles. The model builds plain lookups from a ParsedFile: per-line recipe targets, per-line
 * targets of scoped immediate assignments, a set of immediate lines and a reverse prerequisite
 * graph. Its is_known then answers each question by scanning every scoped definition and, for a
 * recipe, walking up that graph. The test parses each generated text once, builds both objects
 * from the same ParsedFile, and asserts they agree on every physical line for the letters P and Q,
 * inside and outside recipes.
 */
#include "rules/shell_reference_scopes.h"

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "syntax/parsed_file.h"

namespace oxle::rules {
namespace {

// The scopes as a walk per question would find them: the variable scopes of the file, and for a
// recipe the targets it inherits from, found by walking up the prerequisite graph from the
// recipe's targets. Slow but plain, it is the measure for the answers worked out once per file.
class WalkPerQuestion {
public:
    // Three passes build every lookup. Assignments split into global names and scoped definitions.
    // Rules map each recipe line to their targets and turn prerequisite words into child-to-parent
    // edges. Logical lines then decide which physical lines are immediate and which are recipe
    // lines.
    explicit WalkPerQuestion(const syntax::ParsedFile& parsed) {
        std::map<std::size_t, const syntax::Assignment*> assignment_at;
        for (const syntax::Assignment& a : parsed.assignments) {
            // Keyed by the assignment's first line, so the logical-line pass below can tell which
            // lines start an assignment.
            assignment_at[a.line] = &a;
            if (!a.targets) {
                global_names_.insert(a.name);
                continue;
            }
            scoped_.push_back({a.name, *a.targets, a.private_});
            if (a.export_) exported_scoped_names_.insert(a.name);
            if (is_immediate(a.op)) {
                // Every physical line of a continued immediate assignment gets the same targets,
                // so a question on any of them is judged alike.
                for (std::size_t l = a.line; l <= a.end_line; ++l) scoped_assignment_targets_[l] = *a.targets;
            }
        }
        for (const syntax::RuleDecl& rule : parsed.rules) {
            for (const syntax::RecipeLine& recipe : rule.recipe) {
                for (std::size_t l = recipe.line; l <= recipe.end_line; ++l) recipe_targets_[l] = rule.targets;
            }
            // A rule that is itself a target-specific assignment adds no parent edges.
            if (rule.target_assignment) continue;
            std::vector<std::string> words = rule.prerequisites;
            // Order-only prerequisites make parents just as normal ones do.
            words.insert(words.end(), rule.order_only.begin(), rule.order_only.end());
            for (const std::string& word : words) {
                // A computed prerequisite could name anything, so this rule's targets become
                // parents of every name.
                if (word.find('$') != std::string::npos) {
                    dynamic_parents_.insert(dynamic_parents_.end(), rule.targets.begin(), rule.targets.end());
                } else if (word.find('%') != std::string::npos) {
                    pattern_parents_.emplace_back(word, rule.targets);
                } else {
                    // A literal edge: "t: dep" gives parents_["dep"] = {"t"}.
                    auto& list = parents_[word];
                    list.insert(list.end(), rule.targets.begin(), rule.targets.end());
                }
            }
        }
        for (const syntax::LogicalLine& line : parsed.lines) {
            bool chosen = false;
            if (auto a = assignment_at.find(line.start_line()); a != assignment_at.end()) {
                // An assignment line is immediate only when it is global with an immediate
                // operator; scoped immediate ones are judged through scoped_assignment_targets_
                // instead.
                chosen = !a->second->targets && is_immediate(a->second->op);
            } else {
                const syntax::LineKind k = line.kind.kind;
                chosen = k == syntax::LineKind::Rule || k == syntax::LineKind::Include ||
                         k == syntax::LineKind::Conditional || k == syntax::LineKind::Directive;
            }
            for (std::size_t l = line.start_line(); l <= line.end_line; ++l) {
                if (chosen) immediate_lines_.insert(l);
                if (line.kind.kind == syntax::LineKind::Recipe) recipe_lines_.insert(l);
            }
        }
    }

    bool is_recipe_line(std::size_t line) const { return recipe_lines_.contains(line); }
    bool has_recipe_targets(std::size_t line) const { return recipe_targets_.contains(line); }

    // The order of checks decides the answer: recipe context first, then a scoped immediate
    // assignment, then other immediate lines, and finally deferred lines, which accept any
    // definition.
    bool is_known(const std::string& v, std::size_t line, bool in_recipe) const {
        std::vector<const Scoped*> d;
        for (const Scoped& s : scoped_) {
            if (s.name == v) d.push_back(&s);
        }
        const bool global = global_names_.contains(v);
        if (in_recipe && recipe_targets_.contains(line)) {
            const std::vector<std::string>& targets = recipe_targets_.at(line);
            // A global or exported scoped definition reaches every recipe, whatever its targets.
            if (global || exported_scoped_names_.contains(v)) return true;
            if (d.empty()) return false;
            // Recipe targets holding '$' or '%' cannot be judged, so the name counts as known.
            if (std::ranges::any_of(targets, holds_dollar_or_percent)) return true;
            if (std::ranges::any_of(d, [&](const Scoped* s) { return targets_match(s->targets, targets); })) return true;
            // When every definition is private, none can be inherited, and none matched the
            // recipe's own targets.
            if (std::ranges::none_of(d, [](const Scoped* s) { return !s->private_; })) return false;
            const std::optional<std::vector<std::string>> inherited = inherited_targets(targets);
            // An ancestor holding '$' or '%' leaves the answer open, which counts as known.
            if (!inherited) return true;
            return std::ranges::any_of(
                d, [&](const Scoped* s) { return !s->private_ && targets_match(s->targets, *inherited); });
        }
        // Inside a scoped immediate assignment, a definition counts only for matching targets, and
        // private ones count as well.
        if (scoped_assignment_targets_.contains(line)) {
            const std::vector<std::string>& targets = scoped_assignment_targets_.at(line);
            if (global) return true;
            if (d.empty()) return false;
            if (std::ranges::any_of(targets, holds_dollar_or_percent)) return true;
            return std::ranges::any_of(d, [&](const Scoped* s) { return targets_match(s->targets, targets); });
        }
        // Other immediate lines see only global names; deferred lines also see any scoped
        // definition.
        if (immediate_lines_.contains(line)) return global;
        return global || !d.empty();
    }

private:
    struct Scoped {
        std::string name;
        std::vector<std::string> targets;
        bool private_ = false;
    };

    static bool is_immediate(syntax::AssignOp op) {
        return op == syntax::AssignOp::Simple || op == syntax::AssignOp::PosixSimple ||
               op == syntax::AssignOp::Immediate || op == syntax::AssignOp::Shell;
    }

    static bool holds_dollar_or_percent(const std::string& word) {
        return word.find_first_of("$%") != std::string::npos;
    }

    // One '%' stands for any stem, even an empty one: for "%.o" and "x.o" the prefix is "" and the
    // suffix is ".o", so the size check gives 3 >= 2 and it matches. "x%" matches "x" itself.
    static bool pattern_matches(const std::string& pattern, const std::string& name) {
        const std::size_t percent = pattern.find('%');
        if (percent == std::string::npos) return pattern == name;
        const std::string prefix = pattern.substr(0, percent);
        const std::string suffix = pattern.substr(percent + 1);
        return name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix);
    }

    // Any pattern holding '$' matches every name. An empty list on either side never matches.
    static bool targets_match(const std::vector<std::string>& patterns, const std::vector<std::string>& names) {
        if (patterns.empty() || names.empty()) return false;
        for (const std::string& pattern : patterns) {
            if (pattern.find('$') != std::string::npos) return true;
            for (const std::string& name : names) {
                if (pattern_matches(pattern, name)) return true;
            }
        }
        return false;
    }

    // Depth-first, since it pops from the back. The result holds every ancestor but not the start
    // names, which seed visited. It is nullopt if any parent holds '$' or '%'. For "t: dep" and
    // "dep: sub", starting at {"sub"} gives {"dep", "t"}.
    std::optional<std::vector<std::string>> inherited_targets(const std::vector<std::string>& start) const {
        if (start.empty()) return std::vector<std::string>{};
        std::set<std::string> visited(start.begin(), start.end());
        std::vector<std::string> worklist = start;
        std::vector<std::string> result;
        bool unknown = false;
        while (!worklist.empty()) {
            const std::string name = worklist.back();
            worklist.pop_back();
            std::vector<std::string> found;
            if (auto entry = parents_.find(name); entry != parents_.end()) found = entry->second;
            for (const auto& [prerequisite, targets] : pattern_parents_) {
                // A pattern prerequisite holding '$' is treated as matching every name.
                if (prerequisite.find('$') != std::string::npos || pattern_matches(prerequisite, name)) {
                    found.insert(found.end(), targets.begin(), targets.end());
                }
            }
            found.insert(found.end(), dynamic_parents_.begin(), dynamic_parents_.end());
            for (const std::string& parent : found) {
                if (holds_dollar_or_percent(parent)) unknown = true;
                // visited stops cycles such as "t: dep" with "dep: t", and keeps each ancestor
                // once in result.
                if (visited.insert(parent).second) {
                    result.push_back(parent);
                    worklist.push_back(parent);
                }
            }
        }
        if (unknown) return std::nullopt;
        return result;
    }

    std::vector<Scoped> scoped_;
    // Pairs of a '%' prerequisite and the targets of its rule, tried against each name during the
    // walk.
    std::vector<std::pair<std::string, std::vector<std::string>>> pattern_parents_;
    std::vector<std::string> dynamic_parents_;
    std::set<std::string> global_names_;
    std::set<std::string> exported_scoped_names_;
    // Maps a literal prerequisite to the targets of every rule that lists it.
    std::map<std::string, std::vector<std::string>> parents_;
    std::map<std::size_t, std::vector<std::string>> recipe_targets_;
    std::map<std::size_t, std::vector<std::string>> scoped_assignment_targets_;
    std::set<std::size_t> immediate_lines_;
    std::set<std::size_t> recipe_lines_;
};

// A small Makefile made of the shapes that decide scopes: rules with literal, pattern and
// computed targets and prerequisites, recipes, target-specific values of every kind for two
// letters, global ones, and the statements that count as immediate.
std::string random_makefile(std::mt19937& random) {
    // Twelve names, matching pick(12): literals, patterns and a computed one, so every branch of
    // the walk gets exercised.
    static const char* const kNames[] = {"a", "b", "c", "d", "e", "x.c", "y.c", "x.o", "%.c", "%.o", "x%", "$(T)"};
    static const char* const kOps[] = {"=", ":=", "::=", "!=", "?=", "+="};
    // Uniform in [0, n - 1]; n must be at least 1.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    auto names = [&](std::size_t most) {
        std::string words;
        // Between 1 and most words, joined by single blanks.
        for (std::size_t i = 0, n = 1 + pick(most); i < n; ++i) words += std::string(i ? " " : "") + kNames[pick(12)];
        return words;
    };
    std::string text;
    for (std::size_t line = 0, lines = 3 + pick(10); line < lines; ++line) {
        const char letter = pick(2) ? 'P' : 'Q';
        switch (pick(9)) {
            case 0:
            case 1:
            case 2:
                // A rule line has prerequisites two times in three and an order-only part one time
                // in four.
                text += names(2) + ":" + (pick(3) ? " " + names(3) : "") + (pick(4) ? "" : " | " + names(1)) + "\n";
                // Zero to two recipe lines, each reading "$PX" or "$QX" through the shell-style
                // form.
                for (std::size_t r = pick(3); r > 0; --r) text += "\techo $" + std::string(1, letter) + "X\n";
                break;
            case 3:
            case 4:
                // One in four carries a modifier, split evenly between private and export.
                text += names(2) + ": " + (pick(4) ? "" : pick(2) ? "private " : "export ") + letter + " " +
                        kOps[pick(6)] + " v\n";
                break;
            case 5: text += std::string(pick(4) ? "" : "override ") + letter + " " + kOps[pick(6)] + " v\n"; break;
            // An inline recipe after ';', so the rule line itself carries recipe text.
            case 6: text += names(1) + ": ; echo\n"; break;
            case 7: text += pick(2) ? "include f.mk\n" : "vpath %.c src\n"; break;
            default: text += pick(2) ? "ifdef X\n" : "endif\n"; break;
        }
    }
    return text;
}

TEST(ShellReferenceScopesTest, AnswersAsAWalkPerQuestionWould) {
    // A fixed seed keeps every failure reproducible; SCOPED_TRACE prints the generated text with
    // it.
    std::mt19937 random(12);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = random_makefile(random);
        SCOPED_TRACE(text);
        const syntax::ParsedFile parsed = syntax::parse_makefile(text);
        ShellReferenceScopes scopes(parsed);
        const WalkPerQuestion walk(parsed);
        for (std::size_t line = 1; line <= parsed.physical_lines.size(); ++line) {
            SCOPED_TRACE(line);
            ASSERT_EQ(scopes.is_recipe_line(line), walk.is_recipe_line(line));
            ASSERT_EQ(scopes.has_recipe_targets(line), walk.has_recipe_targets(line));
            for (const char letter : {'P', 'Q'}) {
                for (const bool in_recipe : {false, true}) {
                    // In-recipe questions are asked only where the reference has recipe targets
                    // for the line.
                    if (in_recipe && !walk.has_recipe_targets(line)) continue;
                    // ShellReferenceScopes takes the letter as a char, the reference takes it as a
                    // one-character string.
                    ASSERT_EQ(scopes.is_known(letter, line, in_recipe),
                              walk.is_known(std::string(1, letter), line, in_recipe))
                        << letter << (in_recipe ? " in recipe" : "");
                }
            }
        }
    }
}

}  // namespace
}  // namespace oxle::rules
