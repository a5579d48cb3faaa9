#include "rules/with_file_path.h"

#include <utility>

#include "project/project.h"

namespace oxle::rules {

void with_file_path(const project::ProjectFile& file, std::vector<lint::Diagnostic>&& findings,
                    std::vector<lint::Diagnostic>& out) {
    std::vector<lint::Diagnostic> taken = std::move(findings);
    for (lint::Diagnostic& finding : taken) {
        finding.path = file.path;
        out.push_back(std::move(finding));
    }
}

}  // namespace oxle::rules
