#pragma once
// How the GitHub Actions runner reads workflow commands from a step's output, so that tests check
// what an annotation means to it rather than how it looks: the output is cut into lines at LF,
// CR and CRLF; a line that starts with "::" is a command up to the next "::", its name up to the
// first space, then properties separated by "," as key=value pairs; the rest is the data.
// Encoded sequences are decoded one kind after the other, "%25" last.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oxle::testing {

struct WorkflowCommand {
    std::string name;
    std::map<std::string, std::string> properties;
    std::string data;

    bool operator==(const WorkflowCommand&) const = default;
};

inline std::vector<std::string> runner_lines(std::string_view output) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < output.size(); ++i) {
        const char c = output[i];
        if (c != '\r' && c != '\n') {
            line.push_back(c);
            continue;
        }
        if (c == '\r' && i + 1 < output.size() && output[i + 1] == '\n') ++i;
        lines.push_back(std::move(line));
        line.clear();
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

inline std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

inline std::string unescape_workflow(std::string text, bool property) {
    std::vector<std::pair<std::string_view, std::string_view>> mappings = {{"%0D", "\r"}, {"%0A", "\n"}};
    if (property) mappings.insert(mappings.end(), {{"%3A", ":"}, {"%2C", ","}});
    mappings.emplace_back("%25", "%");
    for (const auto& [encoded, decoded] : mappings) text = replace_all(std::move(text), encoded, decoded);
    return text;
}

inline std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

inline std::vector<std::string_view> split_nonempty(std::string_view text, char separator, std::size_t limit) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        std::size_t at = pieces.size() + 1 == limit ? std::string_view::npos : text.find(separator);
        std::string_view piece = text.substr(0, at);
        if (!piece.empty()) pieces.push_back(piece);
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return pieces;
}

// The command a line carries, or none for a line the runner shows as plain output.
inline std::optional<WorkflowCommand> parse_workflow_command(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with("::")) return std::nullopt;
    const std::size_t end = line.find("::", 2);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view info = line.substr(2, end - 2);
    WorkflowCommand command;
    const std::size_t space = info.find(' ');
    command.name = std::string(info.substr(0, space));
    if (space != std::string_view::npos) {
        for (std::string_view property : split_nonempty(trim_blanks(info.substr(space + 1)), ',', 0)) {
            std::vector<std::string_view> pair = split_nonempty(property, '=', 2);
            if (pair.size() == 2) command.properties[std::string(pair[0])] = unescape_workflow(std::string(pair[1]), true);
        }
    }
    command.data = unescape_workflow(std::string(line.substr(end + 2)), false);
    return command;
}

}  // namespace oxle::testing
