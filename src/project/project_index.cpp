#include "project/project_index.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

#include "project/project.h"
#include "syntax/conditional_index.h"

namespace oxle::project {

namespace {

using LoadedIncludes = std::map<FileLine, std::vector<std::size_t>>;

// The files each include line loaded, in record order.
LoadedIncludes loaded_includes(const Project& project) {
    LoadedIncludes loaded;
    for (const IncludeRecord& record : project.includes) {
        if (auto file = record.status.loaded_file()) loaded[FileLine{record.file, record.line}].push_back(*file);
    }
    return loaded;
}

// A file being numbered, suspended while the files of its current line's includes are numbered.
struct NumberingFrame {
    std::size_t file = 0;
    std::size_t next_line = 0;
    const std::vector<std::size_t>* children = nullptr;
    std::size_t next_child = 0;
};

ProjectTarget& target_entry(ProjectIndex& index, const std::string& name) {
    auto [entry, inserted] = index.targets.try_emplace(name);
    if (inserted) entry->second.name = name;
    entry->second.special = name.starts_with('.');
    return entry->second;
}

void add_variables(ProjectIndex& index, std::size_t file, const syntax::FileIndex& file_index) {
    for (const auto& [name, entry] : file_index.variables) {
        auto [variable, inserted] = index.variables.try_emplace(name);
        if (inserted) variable->second.name = name;
        for (const syntax::VariableDefinition& definition : entry.definitions) {
            variable->second.definitions.push_back(ProjectDefinition{definition.targets, file, definition.line,
                                                                     definition.column, definition.end_line,
                                                                     definition.op});
        }
    }
}

void add_rule_targets(ProjectIndex& index, std::size_t file, const syntax::ParsedFile& parsed, const EvalScope& scope) {
    for (const syntax::RuleDecl& rule : parsed.rules) {
        auto words = scope.rule_words.find(FileLine{file, rule.line});
        if (words == scope.rule_words.end()) continue;
        for (const RuleWords& visit : words->second) {
            for (const std::string& name : visit.targets) {
                ProjectTarget& target = target_entry(index, name);
                target.declarations.push_back(ProjectDeclaration{visit.static_pattern, file, rule.line, rule.column,
                                                                 rule.end_line, rule.double_colon, rule.grouped,
                                                                 !rule.recipe.empty()});
                for (const std::string& prerequisite : visit.prerequisites) {
                    target.prerequisites.push_back({prerequisite, file, rule.line, rule.column, false});
                }
                for (const std::string& prerequisite : visit.order_only) {
                    target.prerequisites.push_back({prerequisite, file, rule.line, rule.column, true});
                }
            }
        }
    }
}

// Every logical line's activity, Unknown for a line the walk never saw. Lines come in ascending
// order, so the scope is read with one cursor and the index is appended at its end.
void add_line_activity(ProjectIndex& index, std::size_t file, const syntax::ParsedFile& parsed,
                       const EvalScope& scope) {
    const auto& walked = scope.line_activity;
    auto cursor = walked.lower_bound(FileLine{file, 0});
    std::optional<FileLine> previous;
    for (const syntax::LogicalLine& line : parsed.lines) {
        const FileLine key{file, line.start_line};
        if (previous && key < *previous) cursor = walked.lower_bound(key);  // out of order: seek again
        while (cursor != walked.end() && cursor->first < key) ++cursor;
        const TriState activity = cursor != walked.end() && cursor->first == key ? cursor->second : TriState::Unknown;
        index.line_activity.insert_or_assign(index.line_activity.end(), key, activity);
        previous = key;
    }
}

void add_file(ProjectIndex& index, const ProjectFile& project_file, const EvalScope& scope) {
    std::size_t file = project_file.index;
    const syntax::FileIndex& file_index = syntax::file_index(project_file.parsed);
    add_variables(index, file, file_index);
    add_rule_targets(index, file, project_file.parsed, scope);
    for (const syntax::VariableReference& reference : file_index.references) {
        index.references.push_back(
            {reference.name, file, reference.line, reference.column, reference.kind, reference.context});
    }
    for (const syntax::IncludeReference& include : file_index.include_refs) {
        index.include_refs.push_back(
            {include.path, file, include.line, include.column, include.optional, include.pattern});
    }
    if (!file_index.conditional_issues.empty()) index.has_structural_issues = true;
    auto& spans = index.conditional_spans[file];
    for (const syntax::ConditionalBlock& block : file_index.conditional_blocks) {
        spans.emplace_back(block.start_line, block.end_line);
    }
    add_line_activity(index, file, project_file.parsed, scope);
}

void add_phony_targets(ProjectIndex& index, const EvalScope& scope) {
    for (const std::string& name : scope.phony_targets) target_entry(index, name).phony = true;
}

// The reading position of every logical line's start line, per file, found by one depth-first
// walk from the entry; dense per file, since every record of the index asks for one.
class ReadingPositions {
public:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    explicit ReadingPositions(const Project& project) : by_file_(project.files.size()) {
        for (std::size_t file = 0; file < project.files.size(); ++file) {
            by_file_[file].assign(project.files[file].parsed.physical_lines.size() + 1, kNone);
        }
        if (project.entry < project.files.size()) number_lines(project);
    }

    std::size_t at(std::size_t file, std::size_t line) const {
        if (file >= by_file_.size() || line >= by_file_[file].size()) return kNone;
        return by_file_[file][line];
    }

    std::map<FileLine, std::size_t> as_map() const {
        std::map<FileLine, std::size_t> order;
        for (std::size_t file = 0; file < by_file_.size(); ++file) {
            for (std::size_t line = 0; line < by_file_[file].size(); ++line) {
                if (by_file_[file][line] != kNone) order.emplace(FileLine{file, line}, by_file_[file][line]);
            }
        }
        return order;
    }

private:
    void number_lines(const Project& project) {
        LoadedIncludes loaded = loaded_includes(project);
        std::vector<bool> visited(project.files.size(), false);
        std::size_t counter = 0;
        // Iterative depth-first numbering: include chains may be as long as the project.
        std::vector<NumberingFrame> stack{{project.entry}};
        visited[project.entry] = true;
        while (!stack.empty()) {
            NumberingFrame& frame = stack.back();
            if (frame.children != nullptr && frame.next_child < frame.children->size()) {
                std::size_t child = (*frame.children)[frame.next_child++];
                if (child < visited.size() && !visited[child]) {
                    visited[child] = true;
                    stack.push_back({child});
                }
                continue;
            }
            const auto& lines = project.files[frame.file].parsed.lines;
            if (frame.next_line == lines.size()) {
                stack.pop_back();
                continue;
            }
            const std::size_t line = lines[frame.next_line++].start_line;
            if (line < by_file_[frame.file].size()) by_file_[frame.file][line] = counter++;
            auto children = loaded.find(FileLine{frame.file, line});
            frame.children = children == loaded.end() ? nullptr : &children->second;
            frame.next_child = 0;
        }
    }

    std::vector<std::vector<std::size_t>> by_file_;
};

// Sorts positioned records by (reading position, line, column); lines without a position last.
class ReadingOrderSort {
public:
    explicit ReadingOrderSort(const ReadingPositions& positions) : positions_(positions) {}

    // Most lists come already in order (one file, read top to bottom), so that is checked first;
    // otherwise the keys are computed once and the records moved into their places.
    template <class Record>
    void operator()(std::vector<Record>& records) const {
        if (records.size() < 2) return;
        auto by_key = [&](const Record& a, const Record& b) { return key(a) < key(b); };
        if (std::is_sorted(records.begin(), records.end(), by_key)) return;
        std::vector<std::pair<Key, std::size_t>> keyed;
        keyed.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) keyed.emplace_back(key(records[i]), i);
        std::sort(keyed.begin(), keyed.end());  // the record's place breaks ties: a stable order
        std::vector<Record> sorted;
        sorted.reserve(records.size());
        for (const auto& [record_key, place] : keyed) sorted.push_back(std::move(records[place]));
        records = std::move(sorted);
    }

private:
    using Key = std::tuple<std::size_t, std::size_t, std::size_t>;

    template <class Record>
    Key key(const Record& record) const {
        return {positions_.at(record.file, record.line), record.line, record.column};
    }

    const ReadingPositions& positions_;
};

void reserve_lists(ProjectIndex& index, const Project& project) {
    std::size_t references = 0;
    std::size_t include_refs = 0;
    for (const ProjectFile& file : project.files) {
        const syntax::FileIndex& file_index = syntax::file_index(file.parsed);
        references += file_index.references.size();
        include_refs += file_index.include_refs.size();
    }
    index.references.reserve(references);
    index.include_refs.reserve(include_refs);
}

}  // namespace

std::map<FileLine, std::size_t> reading_order(const Project& project) { return ReadingPositions(project).as_map(); }

ProjectIndex build_project_index(const Project& project) {
    ProjectIndex index;
    reserve_lists(index, project);
    for (const ProjectFile& file : project.files) add_file(index, file, project.scope);
    add_phony_targets(index, project.scope);

    const ReadingPositions positions(project);
    ReadingOrderSort sort(positions);
    for (auto& [name, variable] : index.variables) sort(variable.definitions);
    for (auto& [name, target] : index.targets) {
        sort(target.declarations);
        sort(target.prerequisites);
    }
    sort(index.references);
    sort(index.include_refs);
    return index;
}

}  // namespace oxle::project
