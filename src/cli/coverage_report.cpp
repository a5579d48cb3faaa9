/*
 * Builds the text of the coverage report. coverage_report_text puts one object per root under
 * "roots", and each object comes from root_json. root_json picks the object's shape from the
 * root's outcome. For an analysed root it embeds coverage_json's edges, local exclusions and word
 * counts.
 */
#include "cli/coverage_report.h"

#include <nlohmann/json.hpp>

#include "base/overloaded.h"

namespace oxle::cli {

namespace {

// nlohmann::json keeps object keys in a std::map, so every object is written in byte order.
using Json = nlohmann::json;

// Members are assigned in place: an initializer list would copy every value once more, which
// shows on roots with tens of thousands of edges.
Json coverage_json(const rules::prerequisites::PrerequisiteCoverage& coverage) {
    // Edges keep the coverage's order; emplace_back returns a reference to the new element, which
    // is filled in place.
    Json edges = Json::array();
    for (const auto& edge : coverage.edges) {
        Json& object = edges.emplace_back(Json::object());
        object["line"] = edge.line;
        object["order_only"] = edge.order_only;
        object["outcome"] = edge.outcome;
        object["prerequisite"] = edge.prerequisite;
        object["source"] = edge.source;
        object["target"] = edge.target;
    }
    Json exclusions = Json::array();
    for (const auto& exclusion : coverage.local_exclusions) {
        Json& object = exclusions.emplace_back(Json::object());
        object["line"] = exclusion.line;
        object["reason"] = exclusion.reason;
        object["source"] = exclusion.source;
    }
    Json outcomes = Json::object();
    // The counts are keyed by word, so the order of the source container does not reach the
    // output.
    for (const auto& [word, count] : coverage.outcomes) outcomes[word] = count;
    Json blockers = Json::object();
    for (const auto& [word, count] : coverage.root_blockers) blockers[word] = count;
    Json object = Json::object();
    object["edges"] = std::move(edges);
    object["local_exclusions"] = std::move(exclusions);
    object["outcomes"] = std::move(outcomes);
    object["root_blockers"] = std::move(blockers);
    return object;
}

Json root_json(const RootCoverage& root) {
    Json object = Json::object();
    object["root"] = root.root;
    // The three shapes share only "root" and otherwise have disjoint keys: "ignored", or "error",
    // or "coverage" with "rule_enabled".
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
    Json document = Json::object();
    document["analysis"] = "MK216";
    document["roots"] = std::move(entries);
    document["schema_version"] = 1;
    // Non-ASCII text is written as is rather than escaped, and invalid UTF-8 is replaced instead
    // of making dump throw.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace oxle::cli
