#pragma once
// MK201: conventional command targets (all, clean, test, ...) that are never declared .PHONY,
// unless their own recipe makes a file of their name. One finding per file, with the unsafe fix
// that declares them.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rules/registered_rule.h"

namespace oxle::rules {

// "Target '{}' should be declared .PHONY", or for several names "Targets 'a', 'b' should be
// declared .PHONY".
std::string phony_target_message(const std::vector<std::string>& names);

// The names of the definitely active ".PHONY:" lines of one project file that hold no
// reference, words before any inline recipe or comment.
std::vector<std::string> literal_phony_names(const project::Project& project, std::size_t file);

class PhonyCommandTargetsRule final : public RegisteredRule {
public:
    explicit PhonyCommandTargetsRule(const lint::PhonyCommandTargetsState& state)
        : RegisteredRule("MK201"), state_(state) {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
    // Each target at most once in the whole project, in the file of its first definitely active
    // declaration; only the entry file's finding carries the fix.
    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;

private:
    lint::PhonyCommandTargetsState state_;
};

}  // namespace oxle::rules
