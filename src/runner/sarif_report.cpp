/*
 * Builds the SARIF log of a run. `sarif_report` walks the results, turning each diagnostic into an
 * entry with its shown path and, when the finding lies in the result's own file, that result's
 * output text; it also collects the failed files. `build_sarif_log` then makes one result object
 * per entry, a driver listing every registered rule, and a single invocation that carries the
 * failures as notifications. One cached line index is shared across entries, so consecutive
 * entries of the same text are indexed only once.
 */
#include "runner/sarif_report.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/paths.h"
#include "lint/rule_codes.h"
#include "lint/rule_registry.h"
#include "runner/json_report.h"
#include "runner/report_findings.h"

namespace oxle::runner {

namespace {

using nlohmann::json;

constexpr std::string_view kSchemaUri =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";
constexpr std::string_view kHomePage = "https://oxle.dev";

json text_object(std::string_view text) { return json{{"text", text}}; }

json artifact_location(std::string_view file) { return json{{"uri", path_to_uri(file)}}; }

json rule_object(const lint::RuleInfo& rule) {
    // Both long description fields take the rule's description while the short one takes its name;
    // the tags hold just the category word.
    return json{
        {"fullDescription", text_object(rule.description)},
        {"help", text_object(rule.description)},
        {"helpUri", lint::rule_doc_url(rule.code)},
        {"id", rule.code},
        {"properties", {{"tags", json::array({lint::category_word(rule.category)})}}},
        {"shortDescription", text_object(rule.name)},
    };
}

json rule_objects() {
    json rules = json::array();
    for (const lint::RuleInfo& rule : lint::rule_infos()) rules.push_back(rule_object(rule));
    return rules;
}

std::string_view level_word(lint::Severity severity) {
    switch (severity) {
        case lint::Severity::Error:
            return "error";
        case lint::Severity::Warning:
            return "warning";
        case lint::Severity::Info:
            return "note";
    }
    // Reached only for a severity value outside the three named cases.
    return "warning";
}

// Line and column 0 become 1; an end is written only where it lies after the start.
json region_of(const lint::Diagnostic& diagnostic) {
    // SARIF positions are 1-based, so a line or column of 0 is raised to 1.
    const std::uint64_t start_line = std::max<std::uint64_t>(diagnostic.line, 1);
    json region{{"startLine", start_line}, {"startColumn", std::max<std::uint64_t>(diagnostic.column, 1)}};
    const auto& end_line = diagnostic.end_line;
    const auto& end_column = diagnostic.end_column;
    if (end_line && *end_line >= start_line) region["endLine"] = *end_line;
    if (end_column && *end_column != 0 &&
        ((end_line && *end_line > diagnostic.line) || *end_column > diagnostic.column)) {
        region["endColumn"] = *end_column;
    }
    return region;
}

json properties_of(const lint::Diagnostic& diagnostic) {
    // `fixable` is always present; `fixApplicability` appears only when a fix exists, "unsafe" for
    // Unsafe and "safe" for every other applicability.
    json properties{{"fixable", diagnostic.fixable}};
    if (diagnostic.fix) {
        properties["fixApplicability"] =
            diagnostic.fix->applicability == lint::Applicability::Unsafe ? "unsafe" : "safe";
    }
    return properties;
}

// The source texts of the entries, each indexed once: the entries of one result come together.
class SourceIndexes {
public:
    // The cached index is matched by the text's address and length, not its content, so two equal
    // texts stored apart are indexed separately.
    const lint::LineIndex& of(std::string_view source) {
        if (!index_ || index_->text().data() != source.data() || index_->text().size() != source.size()) {
            index_.emplace(source);
        }
        return *index_;
    }

private:
    std::optional<lint::LineIndex> index_;
};

// Only a fix the current policy applies, in the finding's own file, with every edit placed and
// none overlapping another.
std::optional<json> fix_object(const SarifEntry& entry, SourceIndexes& indexes) {
    const lint::Diagnostic& diagnostic = entry.diagnostic;
    // No source means the finding lies in another file of a project, so its fix is not exported.
    if (!diagnostic.fixable || !entry.source || !diagnostic.fix) return std::nullopt;
    const lint::LineIndex& index = indexes.of(*entry.source);
    // When `lint::fix_byte_edits` gives nothing for these edits, the whole fix is left out.
    if (!lint::fix_byte_edits(index, diagnostic.fix->edits)) return std::nullopt;
    json replacements = json::array();
    for (const lint::TextEdit& edit : diagnostic.fix->edits) {
        auto replacement = sarif_replacement(index, edit);
        // One edit that cannot be placed drops the entire fix rather than exporting part of it.
        if (!replacement) return std::nullopt;
        replacements.push_back(std::move(*replacement));
    }
    json change{{"artifactLocation", artifact_location(entry.file)}, {"replacements", std::move(replacements)}};
    return json{{"artifactChanges", json::array({std::move(change)})},
                {"description", text_object(diagnostic.fix->description)}};
}

json result_object(const SarifEntry& entry, SourceIndexes& indexes) {
    const lint::Diagnostic& diagnostic = entry.diagnostic;
    json location{{"physicalLocation",
                   {{"artifactLocation", artifact_location(entry.file)}, {"region", region_of(diagnostic)}}}};
    json result{
        {"level", level_word(diagnostic.severity)},
        {"locations", json::array({std::move(location)})},
        {"message", text_object(diagnostic.message)},
        {"properties", properties_of(diagnostic)},
        {"ruleId", diagnostic.code},
    };
    // `ruleIndex` is written only when `lint::rule_code_index` knows the code.
    if (auto index = lint::rule_code_index(diagnostic.code)) result["ruleIndex"] = *index;
    if (auto fix = fix_object(entry, indexes)) result["fixes"] = json::array({std::move(*fix)});
    return result;
}

json failure_notification(const SarifFileFailure& failure) {
    json location{{"physicalLocation", {{"artifactLocation", artifact_location(failure.file)}}}};
    return json{
        {"descriptor", {{"id", failure_code(failure.kind)}}},
        {"level", "error"},
        {"locations", json::array({std::move(location)})},
        {"message", text_object(failure.message)},
    };
}

json invocation_object(std::span<const SarifFileFailure> failures, std::string_view current_dir,
                       bool execution_successful) {
    // The working directory passes through `display_text` before it is encoded as a URI.
    json invocation{{"executionSuccessful", execution_successful},
                    {"workingDirectory", {{"uri", path_to_uri(display_text(current_dir))}}}};
    // Without failures the notifications key is omitted entirely, not written as an empty array.
    if (!failures.empty()) {
        json notifications = json::array();
        for (const SarifFileFailure& failure : failures) notifications.push_back(failure_notification(failure));
        invocation["toolExecutionNotifications"] = std::move(notifications);
    }
    return invocation;
}

// "/" counts as unreserved here so that path separators survive encoding.
bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '/' || c == '_' || c == '~';
}

}  // namespace

json build_sarif_log(std::span<const SarifEntry> entries, std::span<const SarifFileFailure> failures,
                     std::string_view current_dir, bool execution_successful) {
    SourceIndexes indexes;
    json results = json::array();
    for (const SarifEntry& entry : entries) results.push_back(result_object(entry, indexes));
    json driver{
        {"informationUri", kHomePage},
        {"name", "oxle"},
        {"rules", rule_objects()},
        {"semanticVersion", OXLE_VERSION},
    };
    json run{
        {"columnKind", "unicodeCodePoints"},
        {"invocations", json::array({invocation_object(failures, current_dir, execution_successful)})},
        {"results", std::move(results)},
        {"tool", {{"driver", std::move(driver)}}},
    };
    return json{{"$schema", kSchemaUri}, {"runs", json::array({std::move(run)})}, {"version", "2.1.0"}};
}

std::string path_to_uri(std::string_view path) {
    std::string encoded;
    encoded.reserve(path.size());
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte)) {
            encoded.push_back(c);
        } else {
            // Each byte is encoded on its own: a space becomes "%20", and a multi-byte UTF-8
            // character becomes one escape per byte.
            encoded.append(fmt::format("%{:02X}", byte));
        }
    }
    if (path.starts_with('/')) return "file://" + encoded;
    return encoded;
}

lint::LineColumn offset_to_line_column(std::string_view text, std::size_t offset) {
    // Builds a fresh index of the whole text on every call; `SourceIndexes` exists to avoid this
    // cost per entry.
    return lint::LineIndex(text).line_column(offset);
}

std::optional<json> sarif_replacement(const lint::LineIndex& source, const lint::TextEdit& edit) {
    auto range = lint::edit_byte_range(source, edit);
    if (!range) return std::nullopt;
    // The deleted region is derived from the edit's byte range in the source, not from the
    // diagnostic's stored positions.
    const lint::LineColumn start = source.line_column(range->start);
    const lint::LineColumn end = source.line_column(range->end);
    return json{
        {"deletedRegion",
         {{"endColumn", end.column}, {"endLine", end.line}, {"startColumn", start.column}, {"startLine", start.line}}},
        {"insertedContent", text_object(edit.replacement)},
    };
}

Result<std::string> sarif_report(std::span<const FileResult> results) {
    // Fetched before anything else; failing to get it is the only error this function returns.
    auto current = current_dir();
    if (!current) return std::unexpected(std::move(current.error()));
    std::vector<SarifEntry> entries;
    std::vector<SarifFileFailure> failures;
    bool all_read_and_finished = true;
    FindingPaths paths;
    for (const FileResult& result : results) {
        // An unread file or a failed one makes executionSuccessful false; only results with a
        // failure also become notifications.
        if (result.read_status != ReadStatus::Read) all_read_and_finished = false;
        if (result.failure) {
            all_read_and_finished = false;
            failures.push_back({result.path, result.failure->kind, result.failure->message});
        }
        for (const lint::Diagnostic& diagnostic : result.diagnostics) {
            std::string file = paths.text(result, diagnostic);
            std::optional<std::string_view> source;
            // The source is attached only when the shown path equals the result's own path, which
            // is what lets `fix_object` refuse fixes in other files.
            if (file == result.path) source = result.output;
            entries.push_back(SarifEntry{std::move(file), diagnostic, source});
        }
    }
    // The entries hold references to diagnostics inside `results`, which stay alive until the log
    // is built.
    return pretty_json_text(build_sarif_log(entries, failures, *current, all_read_and_finished));
}

}  // namespace oxle::runner
