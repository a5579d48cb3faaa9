#pragma once
// MK301: the GNU Make constructs that one POSIX make edition (POSIX.1-2017 or POSIX.1-2024) does
// not have: assignment operators and modifiers, directives, rule forms, special targets,
// automatic variables and functions. Reads only the text and its parse; says nothing about the
// shell portability of recipes. The project check also wants the entry Makefile to begin with a
// ".POSIX:" line.

#include <string_view>

#include "lint/rule_state.h"
#include "rules/registered_rule.h"

namespace oxle::rules {

// "POSIX.1-2017" or "POSIX.1-2024".
std::string_view posix_edition_text(lint::PosixEdition edition);

class PosixEditionRule final : public RegisteredRule {
public:
    explicit PosixEditionRule(const lint::PosixEditionState& state) : RegisteredRule("MK301"), edition_(state.edition) {}

    // Every construct of the file outside the edition, at most one finding per line, column and
    // label, ordered by them.
    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
    // The file check over every project file with its path, then the entry file's ".POSIX:" test.
    std::vector<lint::Diagnostic> check_project(const project::Project& project) const override;

private:
    lint::PosixEdition edition_;
};

}  // namespace oxle::rules
