#pragma once
// MK213: a variable of recursive flavour whose value calls $(shell ...), so that every reading
// of the variable runs the command again. The flavour each assignment meets is followed through
// the file as Make would give it ("+=" and "?=" included, undefine forgetting it), and a value
// written for $(call ...) or a recipe (it reads numbered arguments or automatic variables) or
// one that a simple assignment replaces before anything can read it is left alone. Per-file
// check; linear in the file's size.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "rules/registered_rule.h"
#include "syntax/line_types.h"

namespace oxle::syntax {
struct ParsedFile;
}

namespace oxle::rules {

class ShellInRecursiveVariableRule final : public RegisteredRule {
public:
    ShellInRecursiveVariableRule() : RegisteredRule("MK213") {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;
};

// One "undefine" or "override undefine" directive on a line that is not statically false.
struct UndefineDirective {
    std::optional<std::string> name;  // none when the written name holds a "$"
    std::size_t line = 1;
    syntax::StaticBranch branch = syntax::StaticBranch::Active;
    bool override_ = false;  // `override` is a keyword

    bool operator==(const UndefineDirective&) const = default;
};

// The file's undefine directives in line order.
std::vector<UndefineDirective> undefine_directives(const syntax::ParsedFile& parsed);

}  // namespace oxle::rules
