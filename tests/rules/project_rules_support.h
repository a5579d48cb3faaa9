#pragma once
// Shared by the project rule tests: a project built from texts written to a scratch directory,
// and findings that point into its files.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lint/diagnostic.h"
#include "project/project.h"
#include "rules/rule_support.h"
#include "rules/syntax_rules_support.h"
#include "support/scratch_dir.h"

namespace oxle::testing {

// Files other than the entry, by name relative to the scratch directory.
using ProjectFiles = std::vector<std::pair<std::string, std::string>>;

class ScratchProject {
public:
    // Writes `files`, then builds the project of `entry_name` holding `entry_text`.
    project::Project build(const std::string& entry_text, const ProjectFiles& files = {},
                           const std::string& entry_name = "Makefile", const project::ProjectOptions& options = {}) {
        for (const auto& [name, text] : files) dir.write(name, text);
        const std::string entry = dir.write(entry_name, entry_text);
        auto built = project::build_project_from_source(entry, entry_text, options);
        EXPECT_TRUE(built) << (built ? "" : built.error().to_string());
        return std::move(*built);
    }

    // A finding of a project rule in the file `name` of the scratch directory.
    lint::Diagnostic finding(std::string_view code, std::string message, std::uint64_t line, std::uint64_t column,
                             lint::Severity severity, const std::string& name = "Makefile") const {
        lint::Diagnostic diagnostic = rules::finding_at(code, std::move(message), line, column, severity);
        diagnostic.path = dir / name;
        return diagnostic;
    }

    ScratchDir dir;
};

}  // namespace oxle::testing
