#pragma once
// The rule interface: what the lint driver asks of each of the 32 rules.

#include <cstdint>
#include <string_view>
#include <vector>

#include "lint/diagnostic.h"
#include "lint/read_issue.h"
#include "lint/rule_state.h"

namespace oxle::syntax {
struct ParsedFile;
}
namespace oxle::project {
struct Project;
}

namespace oxle::lint {

enum class Category : std::uint8_t { Syntax = 0, Style = 1, BestPractices = 2 };

// A rule object is immutable once built and may run on several threads at once. The flags never
// change for one object; the checks a rule does not implement find nothing.
class LintRule {
public:
    virtual ~LintRule() = default;

    virtual std::string_view code() const = 0;
    virtual std::string_view name() const = 0;
    virtual std::string_view description() const = 0;
    virtual Category category() const = 0;
    virtual bool fixable() const { return false; }
    virtual bool fix_is_unsafe() const { return false; }
    virtual bool project_scope() const { return false; }
    virtual bool formats() const { return false; }

    virtual std::vector<Diagnostic> check(const syntax::ParsedFile& /*parsed*/, std::string_view /*text*/) const {
        return {};
    }
    virtual std::vector<Diagnostic> check_project(const project::Project& /*project*/) const { return {}; }
    virtual std::vector<Diagnostic> check_read_issue(const ReadIssue& /*issue*/) const { return {}; }
};

}  // namespace oxle::lint
