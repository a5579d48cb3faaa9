#include "cli/starter_config.h"

#include <fmt/format.h>

#include "base/paths.h"
#include "config/settings.h"
#include "config/toml_reader.h"

namespace oxle::cli {
namespace {

constexpr std::string_view kPyproject = "pyproject.toml";
constexpr std::string_view kLayoutError = "Cannot add [tool.oxle] to this TOML layout";

// The file's own line ending: CRLF as soon as it appears anywhere.
std::string_view newline_of(std::string_view text) { return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n"; }

// One blank line between the existing text and the appended tables, however the text ends.
std::string separator_before_tables(std::string_view text, std::string_view newline) {
    if (text.empty() || text.ends_with(fmt::format("{0}{0}", newline))) return "";
    if (text.ends_with('\n')) return std::string(newline);
    return fmt::format("{0}{0}", newline);
}

std::string with_newline(std::string_view text, std::string_view newline) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += newline;
        } else {
            out += c;
        }
    }
    return out;
}

std::string appended_tables(std::string_view existing) {
    std::string_view newline = newline_of(existing);
    return fmt::format("{}{}{}", existing, separator_before_tables(existing, newline),
                       with_newline(starter_config_text("tool.oxle."), newline));
}

// The starter configuration as one entry of an inline `tool` table, placed before its "}".
std::string inline_insertion(bool tool_has_keys) {
    return fmt::format("{} oxle = {{ global = {{ respect-gitignore = true }}, MK101 = {{ line-length = 120 }} }} ",
                       tool_has_keys ? "," : "");
}

Result<std::string> inserted_into_inline_tool(std::string_view existing, bool tool_has_keys) {
    auto tool = config::find_top_level_value(existing, "tool");
    if (!tool) return std::unexpected(std::move(tool.error()));
    if (!*tool) return std::unexpected(Error(std::string(kLayoutError)));
    if (!(*tool)->is_table) return std::unexpected(Error("tool must be a TOML table"));
    std::string_view span = existing.substr((*tool)->begin, (*tool)->end - (*tool)->begin);
    if (span.empty() || span.front() != '{' || span.back() != '}') return std::unexpected(Error(std::string(kLayoutError)));
    std::size_t closing = (*tool)->end - 1;
    return fmt::format("{}{}{}", existing.substr(0, closing), inline_insertion(tool_has_keys), existing.substr(closing));
}

// Whether the text parses with `oxle` as a table inside the table `tool`, where the loader looks.
bool configures_oxle(std::string_view text) {
    auto document = config::parse_toml(text);
    if (!document) return false;
    const config::Value* tool = config::toml_table_get(*document, "tool");
    if (!tool || !tool->is_table()) return false;
    const config::Value* oxle = config::toml_table_get(tool->as_table(), "oxle");
    return oxle && oxle->is_table();
}

}  // namespace

std::string_view starter_table_prefix(std::string_view path) {
    return file_name(path) == std::optional<std::string_view>(kPyproject) ? "tool.oxle." : "";
}

std::string starter_config_text(std::string_view prefix) {
    return fmt::format("[{0}global]\nrespect-gitignore = true\n\n[{0}MK101]\nline-length = 120\n", prefix);
}

Result<std::string> add_starter_to_pyproject(std::string_view existing) {
    auto document = config::parse_toml(existing);
    if (!document) return std::unexpected(std::move(document.error()).context("Invalid TOML in {}", kPyproject));
    const config::Value* tool = config::toml_table_get(*document, "tool");
    const bool tool_is_table = tool && tool->is_table();
    if (tool_is_table && config::toml_table_get(tool->as_table(), "oxle")) {
        return std::unexpected(Error::format("[tool.oxle] already exists in {}", kPyproject));
    }
    std::string appended = appended_tables(existing);
    if (configures_oxle(appended)) return appended;
    // The layout takes no further [tool...] tables, or takes them somewhere else (after [[tool]]
    // they land in the last element of an array): an inline `tool` table can still take a key.
    auto inserted = inserted_into_inline_tool(existing, tool_is_table && !tool->as_table().empty());
    if (!inserted) return inserted;
    if (auto valid = config::parse_toml(*inserted); !valid) {
        return std::unexpected(std::move(valid.error())
                                   .context("Failed to prepare valid {}; original file was not changed", kPyproject));
    }
    return inserted;
}

}  // namespace oxle::cli
