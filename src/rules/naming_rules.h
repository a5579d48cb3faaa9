#pragma once
// MK102 and MK103: the letter case of variable names and of target names.

#include <string_view>
#include <vector>

#include "rules/registered_rule.h"

namespace oxle::rules {

// Every alphabetic character of the name is an upper-case (UpperCase) or lower-case (LowerCase)
// letter; caseless letters fail both styles, and a name without letters follows both.
bool follows_naming_style(std::string_view name, lint::NamingStyle style);

// "UPPER_CASE" or "lower_case", as messages show the style.
std::string_view naming_style_text(lint::NamingStyle style);

class VariableNamingRule final : public RegisteredRule {
public:
    explicit VariableNamingRule(const lint::NamingState& state) : RegisteredRule("MK102"), state_(state) {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;

private:
    lint::NamingState state_;
};

class TargetNamingRule final : public RegisteredRule {
public:
    explicit TargetNamingRule(const lint::NamingState& state) : RegisteredRule("MK103"), state_(state) {}

    std::vector<lint::Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override;

private:
    lint::NamingState state_;
};

}  // namespace oxle::rules
