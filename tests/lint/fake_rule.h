/*
 * Provides a test lint rule whose per-file and project checks are functions passed in, and helpers
 * that build findings, one-line replace fixes, a check that reports each occurrence of a marker,
 * and settings holding given rules. marker_check returns a closure used as a FakeRule Check, and
 * it builds its findings with finding_at and replace_fix. settings_with pairs the rules with the
 * default rule settings, so severity overrides can be set on them.
 */
#pragma once
// Small stand-in rules for the driver and fix-loop tests: the checks are given as functions.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "config/settings.h"
#include "lint/diagnostic.h"
#include "lint/lint_rule.h"

namespace oxle::testing {

using lint::Diagnostic;

// Both flags default to false; tests set one with designated initializers such as {.project_scope
// = true}.
struct FakeFlags {
    bool project_scope = false;
    bool formats = false;
};

class FakeRule final : public lint::LintRule {
public:
    using Check = std::function<std::vector<Diagnostic>(const syntax::ParsedFile&, std::string_view)>;
    using ProjectCheck = std::function<std::vector<Diagnostic>(const project::Project&)>;
    FakeRule(std::string code, Check check, ProjectCheck project_check = {}, FakeFlags flags = {})
        : code_(std::move(code)), check_(std::move(check)), project_check_(std::move(project_check)), flags_(flags) {}

    std::string_view code() const override { return code_; }
    std::string_view name() const override { return "fake"; }
    std::string_view description() const override { return "A rule of the tests."; }
    lint::Category category() const override { return lint::Category::Style; }
    // The rule claims to be fixable whatever its check returns; whether a finding carries a fix is
    // up to the check.
    bool fixable() const override { return true; }
    bool project_scope() const override { return flags_.project_scope; }
    bool formats() const override { return flags_.formats; }

    // An empty check yields no findings, which lets a rule do only project work, as
    // fake_rule("MK218", {}, ...) does.
    std::vector<Diagnostic> check(const syntax::ParsedFile& parsed, std::string_view text) const override {
        return check_ ? check_(parsed, text) : std::vector<Diagnostic>{};
    }
    std::vector<Diagnostic> check_project(const project::Project& project) const override {
        return project_check_ ? project_check_(project) : std::vector<Diagnostic>{};
    }

private:
    std::string code_;
    Check check_;
    ProjectCheck project_check_;
    FakeFlags flags_;
};

inline std::shared_ptr<const lint::LintRule> fake_rule(std::string code, FakeRule::Check check,
                                                       FakeRule::ProjectCheck project_check = {},
                                                       FakeFlags flags = {}) {
    return std::make_shared<FakeRule>(std::move(code), std::move(check), std::move(project_check), flags);
}

// The message is always "finding", and path, end, fix and fixable keep their defaults.
inline Diagnostic finding_at(std::string code, std::uint64_t line, std::uint64_t column) {
    Diagnostic d;
    d.code = std::move(code);
    d.message = "finding";
    d.line = line;
    d.column = column;
    return d;
}

inline lint::Fix replace_fix(std::uint64_t line, std::uint64_t column, std::uint64_t end_column,
                             std::string replacement, lint::Applicability applicability = lint::Applicability::Safe) {
    // The single edit replaces columns column to end_column of one line.
    return lint::Fix{"replace", {lint::TextEdit{line, column, line, end_column, std::move(replacement)}}, applicability};
}

// A finding at every occurrence of `marker` in the text, with a fix that puts `replacement` in
// its place when one is given.
inline FakeRule::Check marker_check(std::string code, std::string marker,
                                    std::optional<std::string> replacement = std::nullopt,
                                    lint::Applicability applicability = lint::Applicability::Safe) {
    // Captures by copy, so the closure holds its own code, marker and replacement after the call
    // returns.
    return [=](const syntax::ParsedFile&, std::string_view text) {
        std::vector<Diagnostic> found;
        std::uint64_t line = 1;
        std::size_t line_start = 0;
        // Searching again from at + 1 also finds occurrences that overlap an earlier one.
        for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
            // Matches come in increasing order, so line and line_start carry over between them and
            // each line feed before the match is counted once.
            for (std::size_t nl = text.find('\n', line_start); nl != std::string_view::npos && nl < at;
                 nl = text.find('\n', line_start)) {
                ++line;
                line_start = nl + 1;
            }
            // Columns are 1-based and counted in UTF-8 characters, not bytes.
            std::uint64_t column = utf8::char_count(text.substr(line_start, at - line_start)) + 1;
            Diagnostic d = finding_at(code, line, column);
            if (replacement) {
                // The fix ends after the marker's character count, so a one-character marker at
                // column c gives an edit from c to c + 1.
                d.fix = replace_fix(line, column, column + utf8::char_count(marker), *replacement, applicability);
                d.fixable = true;
            }
            found.push_back(std::move(d));
        }
        return found;
    };
}

inline config::Settings settings_with(std::vector<std::shared_ptr<const lint::LintRule>> rules) {
    config::Settings settings;
    settings.rules = std::move(rules);
    // The tests look up codes such as MK101 and MK218 in these defaults and dereference the result
    // before setting a severity.
    settings.rule_settings = config::default_rule_settings();
    return settings;
}

}  // namespace oxle::testing
