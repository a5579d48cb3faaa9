#pragma once
// The coverage document: one JSON object per entry Makefile, in one of three shapes (ignored,
// failed, analysed), under "analysis", "roots" and "schema_version". Every object's keys come
// out in byte order and the text is pretty-printed with two spaces and one final newline.

#include <string>
#include <variant>
#include <vector>

#include "rules/prerequisites/coverage_record.h"

namespace oxle::cli {

struct IgnoredRoot {};
struct FailedRoot {
    std::string error;
};
struct AnalysedRoot {
    rules::prerequisites::PrerequisiteCoverage coverage;
    bool rule_enabled = false;
};

struct RootCoverage {
    std::string root;  // the display text of the entry path
    std::variant<IgnoredRoot, FailedRoot, AnalysedRoot> outcome;
};

// The document's text. Paths that are not UTF-8 are written with replacement characters.
std::string coverage_report_text(const std::vector<RootCoverage>& roots);

}  // namespace oxle::cli
