/*
 * Builds the project-wide lists from a finished Project: per-file records come from each file's
 * parse, its file index and the walk's final scope, and are then sorted into Make's reading order.
 * ReadingPositions numbers every logical line's start line by one depth-first walk from the entry
 * that enters a file at the first include line that loaded it. ReadingOrderSort uses those numbers
 * to order any record list that has file, line and column fields. Each public builder makes its
 * own ReadingPositions, so building the parts one by one and then the index numbers the lines more
 * than once.
 */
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
    // Keyed by the including file and line; a line with several words, or one visited several
    // times, collects every loaded file, duplicates included, and the numbering skips the files it
    // has already seen.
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

ProjectTarget& target_entry(ProjectTargets& targets, const std::string& name) {
    auto [entry, inserted] = targets.try_emplace(name);
    // Only a new entry needs its name set. `special` is recomputed on every call, always to the
    // same value: ".PHONY" gives true and "all" gives false.
    if (inserted) entry->second.name = name;
    entry->second.special = name.starts_with('.');
    return entry->second;
}

// Definitions per name in assignment order, file after file, as each file's index lists them.
void add_variables(ProjectVariables& variables, std::size_t file, const syntax::ParsedFile& parsed) {
    for (const syntax::Assignment& assignment : parsed.assignments) {
        // The first definition creates the entry; later ones only append. They are added file by
        // file here and put into reading order by build_project_variables.
        auto [variable, inserted] = variables.try_emplace(assignment.name);
        if (inserted) variable->second.name = assignment.name;
        variable->second.definitions.push_back(ProjectDefinition{assignment.targets, file, assignment.line,
                                                                 assignment.column, assignment.end_line,
                                                                 assignment.op});
    }
}

void add_rule_targets(ProjectTargets& targets, std::size_t file, const syntax::ParsedFile& parsed, const EvalScope& scope) {
    for (const syntax::RuleDecl& rule : parsed.rules) {
        auto words = scope.rule_words.find(FileLine{file, rule.line});
        // Rule lines for which the walk recorded no words (never reached, or not taken as active)
        // add no target.
        if (words == scope.rule_words.end()) continue;
        // One RuleWords per visit of the line, so a file walked twice declares its targets twice.
        for (const RuleWords& visit : words->second) {
            for (const std::string& name : visit.targets) {
                ProjectTarget& target = target_entry(targets, name);
                target.declarations.push_back(ProjectDeclaration{visit.static_pattern, file, rule.line, rule.column,
                                                                 rule.end_line, rule.double_colon, rule.grouped,
                                                                 !rule.recipe.empty()});
                for (const std::string& prerequisite : visit.prerequisites) {
                    // Prerequisites take the rule's line and column, not their own place in the
                    // line, so they sort with their rule.
                    target.prerequisites.push_back({prerequisite, file, rule.line, rule.column, false});
                }
                for (const std::string& prerequisite : visit.order_only) {
                    target.prerequisites.push_back({prerequisite, file, rule.line, rule.column, true});
                }
            }
        }
    }
}

// Every logical line's activity, Unknown for a line the walk never saw.
void add_line_activity(LineActivity& line_activity, std::size_t file, const syntax::ParsedFile& parsed,
                       const EvalScope& scope) {
    // Sizes the file's slots up to the last logical line's start line before they are assigned one
    // by one.
    if (!parsed.lines.empty()) line_activity.reserve(file, parsed.lines.back().start_line());
    for (const syntax::LogicalLine& line : parsed.lines) {
        const FileLine key{file, line.start_line()};
        const TriState* walked = scope.line_activity.find(key);
        // A line the walk never recorded reads Unknown rather than inactive.
        line_activity.assign(key, walked != nullptr ? *walked : TriState::Unknown);
    }
}

// The parts of one file that need its whole file index.
void add_indexed_file(ProjectIndex& index, const ProjectFile& project_file) {
    std::size_t file = project_file.index;
    const syntax::FileIndex& file_index = syntax::file_index(project_file.parsed);
    for (const syntax::VariableReference& reference : file_index.references) {
        index.references.push_back(
            {reference.name, file, reference.line, reference.column, reference.kind, reference.context});
    }
    for (const syntax::IncludeReference& include : file_index.include_refs) {
        index.include_refs.push_back(
            {include.path, file, include.line, include.column, include.optional, include.pattern});
    }
    // operator[] makes an entry even for a file with no conditional blocks, so every file gets a
    // key.
    auto& spans = index.conditional_spans[file];
    for (const syntax::ConditionalBlock& block : file_index.conditional_blocks) {
        spans.emplace_back(block.start_line, block.end_line);
    }
}

void add_phony_targets(ProjectTargets& targets, const EvalScope& scope) {
    // A name marked phony that no rule declares still gets a target, with no declarations.
    for (const std::string& name : scope.phony_targets) target_entry(targets, name).phony = true;
}

// The reading position of every logical line's start line, per file, found by one depth-first
// walk from the entry; dense per file, since every record of the index asks for one.
class ReadingPositions {
public:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    explicit ReadingPositions(const Project& project) : by_file_(project.files.size()) {
        for (std::size_t file = 0; file < project.files.size(); ++file) {
            // One slot per physical line plus one, so a 1-based start line up to the file's line
            // count indexes directly; every slot starts as kNone.
            by_file_[file].assign(project.files[file].parsed.physical_lines.size() + 1, kNone);
        }
        // With an entry index outside the file list nothing is numbered, and every record later
        // sorts by line and column alone.
        if (project.entry < project.files.size()) number_lines(project);
    }

    std::size_t at(std::size_t file, std::size_t line) const {
        // Out-of-range files or lines answer kNone, like unnumbered lines, so they sort last.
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
        // Marking files on push means each file is numbered once, at its first loaded include, and
        // an include cycle cannot loop.
        visited[project.entry] = true;
        while (!stack.empty()) {
            // The reference is taken again on each pass because push_back below may reallocate the
            // stack.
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
            const std::size_t line = lines[frame.next_line++].start_line();
            // A start line past the file's slots gets no number and does not use up a counter
            // value.
            if (line < by_file_[frame.file].size()) by_file_[frame.file][line] = counter++;
            auto children = loaded.find(FileLine{frame.file, line});
            // Points into `loaded`, which is not changed during the numbering, so the pointer
            // stays valid while the frame is on the stack.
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
        // Lists of zero or one record, and lists already in order, are left as they are without
        // building keys.
        if (records.size() < 2) return;
        auto by_key = [&](const Record& a, const Record& b) { return key(a) < key(b); };
        if (std::is_sorted(records.begin(), records.end(), by_key)) return;
        std::vector<std::pair<Key, std::size_t>> keyed;
        keyed.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) keyed.emplace_back(key(records[i]), i);
        // The key is unique with the original index, so equal keys keep their original relative
        // order.
        std::sort(keyed.begin(), keyed.end());  // the record's place breaks ties: a stable order
        std::vector<Record> sorted;
        sorted.reserve(records.size());
        // Each record is moved exactly once, since every original index appears once in `keyed`.
        for (const auto& [record_key, place] : keyed) sorted.push_back(std::move(records[place]));
        records = std::move(sorted);
    }

private:
    using Key = std::tuple<std::size_t, std::size_t, std::size_t>;

    template <class Record>
    Key key(const Record& record) const {
        // The file is not part of the key: lines without a position, all at kNone, interleave
        // across files by line and column, ties keeping list order.
        return {positions_.at(record.file, record.line), record.line, record.column};
    }

    const ReadingPositions& positions_;
};

void reserve_lists(ProjectIndex& index, const Project& project) {
    // Totals every file's references and include words so the appends in add_indexed_file do not
    // reallocate.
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

// The map holds only numbered lines; lines the numbering never reached are absent.
std::map<FileLine, std::size_t> reading_order(const Project& project) { return ReadingPositions(project).as_map(); }

ProjectVariables build_project_variables(const Project& project) {
    ProjectVariables variables;
    for (const ProjectFile& file : project.files) add_variables(variables, file.index, file.parsed);
    const ReadingPositions positions(project);
    const ReadingOrderSort sort(positions);
    // Each name's definitions are sorted on their own; the map itself stays ordered by name.
    for (auto& [name, variable] : variables) sort(variable.definitions);
    return variables;
}

ProjectTargets build_project_targets(const Project& project) {
    ProjectTargets targets;
    // Targets come from the rule words the walk recorded, not from the parsed rule text.
    for (const ProjectFile& file : project.files) add_rule_targets(targets, file.index, file.parsed, project.scope);
    add_phony_targets(targets, project.scope);
    const ReadingPositions positions(project);
    const ReadingOrderSort sort(positions);
    for (auto& [name, target] : targets) {
        sort(target.declarations);
        sort(target.prerequisites);
    }
    return targets;
}

LineActivity build_line_activity(const Project& project) {
    LineActivity line_activity;
    for (const ProjectFile& file : project.files) add_line_activity(line_activity, file.index, file.parsed, project.scope);
    return line_activity;
}

bool find_structural_issues(const Project& project) {
    // True as soon as one file's conditional index reports an issue; false for a project with no
    // files.
    return std::ranges::any_of(project.files, [](const ProjectFile& file) {
        return !syntax::conditional_index(file.parsed).issues.empty();
    });
}

ProjectIndex build_project_index(const Project& project) {
    // Builds every part anew, each with its own line numbering.
    return build_project_index(project, build_project_variables(project), build_project_targets(project),
                               build_line_activity(project), find_structural_issues(project));
}

ProjectIndex build_project_index(const Project& project, ProjectVariables variables, ProjectTargets targets,
                                 LineActivity line_activity, bool structural_issues) {
    // The parts passed in are stored as they are, so they must have been built from this same
    // project for the index to match its lists.
    ProjectIndex index;
    reserve_lists(index, project);
    for (const ProjectFile& file : project.files) add_indexed_file(index, file);
    index.variables = std::move(variables);
    index.targets = std::move(targets);
    index.line_activity = std::move(line_activity);
    index.has_structural_issues = structural_issues;

    // Only the reference and include lists are sorted here; the parts arrived sorted from their
    // own builders.
    const ReadingPositions positions(project);
    const ReadingOrderSort sort(positions);
    sort(index.references);
    sort(index.include_refs);
    return index;
}

}  // namespace oxle::project
