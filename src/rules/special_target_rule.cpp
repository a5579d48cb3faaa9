/*
 * Reports MK005 for every special target written on a rule line that lists two or more targets.
 * Each such special target gets its own finding, placed at the rule's line and column.
 * is_special_target answers by a linear, case-sensitive search of a fixed table of names.
 */
#include "rules/special_target_rule.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "rules/rule_support.h"
#include "syntax/parsed_file.h"

namespace oxle::rules {

namespace {

constexpr std::array<std::string_view, 17> kSpecialTargets = {
    ".WAIT",          ".PHONY",        ".POSIX",           ".IGNORE",           ".SILENT",
    ".DEFAULT",       ".ONESHELL",     ".PRECIOUS",        ".SUFFIXES",         ".SECONDARY",
    ".NOTPARALLEL",   ".INTERMEDIATE", ".DELETE_ON_ERROR", ".NOTINTERMEDIATE",  ".SECONDEXPANSION",
    ".LOW_RESOLUTION_TIME", ".EXPORT_ALL_VARIABLES",
};

}  // namespace

bool is_special_target(std::string_view word) {
    return std::find(kSpecialTargets.begin(), kSpecialTargets.end(), word) != kSpecialTargets.end();
}

std::vector<lint::Diagnostic> SpecialTargetAloneRule::check(const syntax::ParsedFile& parsed,
                                                            std::string_view) const {
    std::vector<lint::Diagnostic> findings;
    for (const syntax::RuleDecl& rule : parsed.rules) {
        // A rule with a single target cannot mix a special target with others, so it is passed
        // over before any name is looked up.
        if (rule.targets.size() < 2) continue;
        for (const std::string& target : rule.targets) {
            if (!is_special_target(target)) continue;
            // For example, ".PHONY clean" gives one finding naming '.PHONY', and ".PHONY .SILENT"
            // gives two.
            findings.push_back(finding_at(code(), fmt::format("Special target '{}' must be declared by itself", target),
                                          rule.line, rule.column));
        }
    }
    return findings;
}

}  // namespace oxle::rules
