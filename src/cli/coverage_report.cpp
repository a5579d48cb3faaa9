#include "cli/coverage_report.h"

#include <nlohmann/json.hpp>

#include "base/overloaded.h"

namespace oxle::cli {

namespace {

// nlohmann::json keeps object keys in a std::map, so every object is written in byte order.
using Json = nlohmann::json;

Json coverage_json(const rules::prerequisites::PrerequisiteCoverage& coverage) {
    Json edges = Json::array();
    for (const auto& edge : coverage.edges) {
        edges.push_back({{"line", edge.line},
                         {"order_only", edge.order_only},
                         {"outcome", edge.outcome},
                         {"prerequisite", edge.prerequisite},
                         {"source", edge.source},
                         {"target", edge.target}});
    }
    Json exclusions = Json::array();
    for (const auto& exclusion : coverage.local_exclusions) {
        exclusions.push_back({{"line", exclusion.line}, {"reason", exclusion.reason}, {"source", exclusion.source}});
    }
    Json outcomes = Json::object();
    for (const auto& [word, count] : coverage.outcomes) outcomes[word] = count;
    Json blockers = Json::object();
    for (const auto& [word, count] : coverage.root_blockers) blockers[word] = count;
    return {{"edges", std::move(edges)},
            {"local_exclusions", std::move(exclusions)},
            {"outcomes", std::move(outcomes)},
            {"root_blockers", std::move(blockers)}};
}

Json root_json(const RootCoverage& root) {
    Json object = Json::object();
    object["root"] = root.root;
    std::visit(Overloaded{
                   [&](const IgnoredRoot&) { object["ignored"] = true; },
                   [&](const FailedRoot& failed) { object["error"] = failed.error; },
                   [&](const AnalysedRoot& analysed) {
                       object["coverage"] = coverage_json(analysed.coverage);
                       object["rule_enabled"] = analysed.rule_enabled;
                   },
               },
               root.outcome);
    return object;
}

}  // namespace

std::string coverage_report_text(const std::vector<RootCoverage>& roots) {
    Json entries = Json::array();
    for (const RootCoverage& root : roots) entries.push_back(root_json(root));
    const Json document = {{"analysis", "MK216"}, {"roots", std::move(entries)}, {"schema_version", 1}};
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace oxle::cli
