/*
 * Decodes a name as UTF-8 and tests only its alphabetic code points against the case of the chosen
 * style. Assignments and rule targets that fail the test are reported as warnings, with the style
 * spelled out in the message.
 */
#include "rules/naming_rules.h"

#include <fmt/format.h>

#include "base/unicode_properties.h"
#include "base/utf8.h"
#include "rules/rule_support.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {
namespace {

bool has_case_of_style(char32_t c, lint::NamingStyle style) {
    // Any style other than UpperCase is tested as lower case.
    return style == lint::NamingStyle::UpperCase ? unicode::is_uppercase(c) : unicode::is_lowercase(c);
}

}  // namespace

bool follows_naming_style(std::string_view name, lint::NamingStyle style) {
    for (std::size_t offset = 0; offset < name.size();) {
        const utf8::Decoded decoded = utf8::decode_at(name, offset);
        offset += decoded.length;
        // Digits, '_', '-' and other non-letters never fail. "CC_2" passes UpperCase, "Cc" fails
        // at 'c', and an empty name passes.
        if (unicode::is_alphabetic(decoded.code_point) && !has_case_of_style(decoded.code_point, style)) return false;
    }
    return true;
}

std::string_view naming_style_text(lint::NamingStyle style) {
    // Mirrors has_case_of_style: every style other than UpperCase is shown as lower_case.
    return style == lint::NamingStyle::UpperCase ? "UPPER_CASE" : "lower_case";
}

std::vector<lint::Diagnostic> VariableNamingRule::check(const syntax::ParsedFile& parsed, std::string_view) const {
    std::vector<lint::Diagnostic> findings;
    for (const syntax::Assignment& assignment : parsed.assignments) {
        // Each assignment is tested on its own, so a variable assigned several times is reported
        // once per assignment.
        if (follows_naming_style(assignment.name, state_.style)) continue;
        findings.push_back(finding_at(code(),
                                      fmt::format("Variable '{}' does not follow {} convention", assignment.name,
                                                  naming_style_text(state_.style)),
                                      assignment.line, assignment.column, lint::Severity::Warning));
    }
    return findings;
}

std::vector<lint::Diagnostic> TargetNamingRule::check(const syntax::ParsedFile& parsed, std::string_view) const {
    std::vector<lint::Diagnostic> findings;
    for (const syntax::RuleDecl& rule : parsed.rules) {
        for (const std::string& target : rule.targets) {
            // Special targets and suffix rules are named by Make, not by the author.
            if (target.starts_with('.') || follows_naming_style(target, state_.style)) continue;
            // The position is the rule's, so each failing target of a multi-target rule gets its
            // own finding at the same line and column.
            findings.push_back(finding_at(code(),
                                          fmt::format("Target '{}' does not follow {} convention", target,
                                                      naming_style_text(state_.style)),
                                          rule.line, rule.column, lint::Severity::Warning));
        }
    }
    return findings;
}

}  // namespace oxle::rules
