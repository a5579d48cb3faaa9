#include "rules/unreadable_path_rule.h"

#include <string>
#include <variant>

#include <fmt/format.h>

#include "rules/rule_support.h"

namespace oxle::rules {

namespace {

std::string unreadable_message(const lint::Unreadable& issue) {
    switch (issue.kind) {
        case lint::UnreadableKind::File:
            return fmt::format("File could not be read: {}", issue.error);
        case lint::UnreadableKind::Directory:
            return fmt::format("Directory could not be read, so any Makefile in it was missed: {}", issue.error);
        case lint::UnreadableKind::OtherPath:
            break;
    }
    return fmt::format("Path could not be read: {}", issue.error);
}

}  // namespace

std::vector<lint::Diagnostic> UnreadablePathRule::check_read_issue(const lint::ReadIssue& issue) const {
    if (const auto* unreadable = std::get_if<lint::Unreadable>(&issue)) {
        return {finding_at(code(), unreadable_message(*unreadable), 1, 1)};
    }
    const auto& invalid = std::get<lint::InvalidUtf8>(issue);
    return {finding_at(code(),
                       "File is not valid UTF-8; invalid bytes were replaced before linting and fixes are disabled",
                       invalid.line, invalid.column, lint::Severity::Warning)};
}

}  // namespace oxle::rules
