#pragma once
// A project: an entry Makefile and every Makefile reachable from it through include directives,
// each parsed, with one record per include word, the include cycles met and the final state of
// one static evaluation that walked the files in Make's reading order. Building a project runs
// nothing and writes nothing; what cannot be known stays unknown.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/once_cell.h"
#include "project/eval_scope.h"
#include "project/expander.h"
#include "project/parse_cache.h"
#include "project/project_index.h"
#include "syntax/parsed_file.h"

namespace oxle::project {

inline constexpr std::size_t kMaxProjectFiles = 1024;
// A file is walked again at every inclusion, so a chain of files that each include the next
// one twice would be walked 2^n times, and a large file included many times would be walked
// as often. Past either bound no further walk starts and include words get LimitExceeded.
inline constexpr std::size_t kMaxFileVisits = 65'536;
inline constexpr std::size_t kMaxWalkedLines = std::size_t{8} << 20;
// Include records of one build; a word that expands to millions of names would otherwise give
// as many records at every visit.
inline constexpr std::size_t kMaxIncludeRecords = std::size_t{1} << 20;
// Work of all the expansions of one build, in the expander's work units (kExpansionWorkBudget
// bounds one expansion). Values that grow with every line, as in 'V2 := $(V1) x' and so on,
// would otherwise cost time and memory quadratic in the file. Past it every expansion ends
// with DepthLimit, which leaves the values, conditions, rule words and include words that the
// rest of the walk would have expanded unknown. Real projects use ten thousand units at most.
// The bytes of the values kept have a bound of their own (ValueBudget).
inline constexpr std::size_t kMaxExpansionWork = 250'000;
// Distinct include cycles kept: files that each include all their includers would otherwise
// give a number of cycles quadratic in the number of files, each as long as the chain.
inline constexpr std::size_t kMaxIncludeCycles = 1024;

struct ProjectOptions {
    std::vector<std::string> include_paths;
    std::optional<std::string> working_dir;
    // Texts of open editor documents by canonical path; they take the place of files on disk.
    std::map<std::string, std::string, std::less<>> overlays;
    std::map<std::string, std::string, std::less<>> predefined_variables;
    std::size_t max_files = kMaxProjectFiles;
    std::size_t max_file_visits = kMaxFileVisits;
    std::size_t max_walked_lines = kMaxWalkedLines;
    std::size_t max_include_records = kMaxIncludeRecords;
    std::size_t max_expansion_work = kMaxExpansionWork;
    std::size_t max_value_bytes = kMaxKeptValueBytes;
    // Parses shared with the other builds of a run; without one every included file is parsed
    // anew. Documents in `overlays` never go through it.
    ParseCache* parse_cache = nullptr;
    // The entry's canonical path when the caller has it already (a run's discovery derives it
    // from the walked directory), taken as given rather than asked of the system again.
    std::optional<std::string> entry_canonical_path;
};

// One file of a project. Its parse may be shared with other projects of the run, so it is
// read-only; copies of a ProjectFile share it too.
struct ProjectFile {
    ProjectFile(std::string canonical_path, SharedParse shared_parse, std::size_t file_index)
        : path(std::move(canonical_path)),
          shared(std::move(shared_parse)),
          parsed(*shared),
          source(parsed.text),
          index(file_index) {}
    ProjectFile(std::string canonical_path, syntax::ParsedFile own_parse, std::size_t file_index)
        : ProjectFile(std::move(canonical_path), std::make_shared<const syntax::ParsedFile>(std::move(own_parse)),
                      file_index) {}

    std::string path;  // canonical
    SharedParse shared;
    const syntax::ParsedFile& parsed;
    std::string_view source;  // the text that was parsed: `parsed.text`
    std::size_t index = 0;
};

// The outcome of one include word.
struct IncludeStatus {
    struct Loaded {
        std::size_t file;
        bool operator==(const Loaded&) const = default;
    };
    struct NotFound {
        std::vector<std::string> candidates;
        bool operator==(const NotFound&) const = default;
    };
    struct Unresolved {
        bool operator==(const Unresolved&) const = default;
    };
    struct Skipped {
        bool operator==(const Skipped&) const = default;
    };
    struct ReadError {
        std::string path;
        std::string error;
        bool operator==(const ReadError&) const = default;
    };
    struct LimitExceeded {
        bool operator==(const LimitExceeded&) const = default;
    };

    std::variant<Loaded, NotFound, Unresolved, Skipped, ReadError, LimitExceeded> state = Unresolved{};

    // The file index of a Loaded status.
    std::optional<std::size_t> loaded_file() const;
    bool operator==(const IncludeStatus&) const = default;
};

// What an include operand gives when undefined variables read as empty text.
struct LenientInclude {
    std::vector<UndefinedRead> undefined_reads;
    std::vector<std::string> words;
    std::vector<std::string> missing_words;

    bool operator==(const LenientInclude&) const = default;
};

// One include word of one visit of a file.
struct IncludeRecord {
    std::string text;  // the operand word as written
    std::vector<DefinitionStep> trace;
    std::optional<std::string> expanded;  // the word looked up, on the loading path only
    std::optional<LenientInclude> lenient;
    IncludeStatus status;
    std::size_t file = 0;  // the including file
    ActivitySet activities;
    std::size_t line = 1;
    bool optional = false;
    // Some earlier include may have loaded text the project does not see.
    bool after_uncertain_include = false;

    bool operator==(const IncludeRecord&) const = default;
};

// The include chain from the first occurrence of the re-included file to the includer, then
// the re-included file again; `line` is that of the closing include directive.
struct IncludeCycle {
    std::vector<std::size_t> files;
    std::size_t line = 1;

    bool operator==(const IncludeCycle&) const = default;
};

struct Project {
    std::vector<ProjectFile> files;  // the entry first, then in order of first loading
    std::vector<IncludeRecord> includes;
    std::vector<IncludeCycle> include_cycles;
    EvalScope scope;
    std::string root;  // Make's working directory
    std::size_t entry = 0;
    OnceCell<ProjectIndex> index;
    ProjectIndexParts index_parts;
};

// The state of one build. Files live in a deque so that a walk may keep a reference to the
// file it walks while included files are appended.
struct ProjectBuilder {
    const ProjectOptions& options;
    std::string root;
    std::deque<ProjectFile> files;
    std::vector<IncludeRecord> includes;
    std::vector<IncludeCycle> include_cycles;
    std::vector<std::size_t> include_stack;
    EvalScope scope;
    std::map<std::string, std::size_t, std::less<>> path_index;
    bool uncertain_include_seen = false;
    // The walk's bounds: visits begun, logical lines of those visits, distinct cycles recorded,
    // expansion work left and the reusable expansions (the scope points at both while the walk runs).
    std::size_t file_visits = 0;
    std::size_t walked_lines = 0;
    std::set<std::vector<std::size_t>> recorded_cycles;
    SharedWorkBudget expansion_budget;
    ExpansionCache expansion_cache;

    explicit ProjectBuilder(const ProjectOptions& project_options)
        : options(project_options), expansion_budget{project_options.max_expansion_work} {}
};

// The options of a build for `linted_path` from its configuration: the configuration file's
// path (none for the built-in defaults), its include directories and predefined variables.
// Relative include directories are taken from the configuration's directory (the parent of a
// ".config" directory); the working directory is the linted path's parent as written.
ProjectOptions resolve_project_options(const std::optional<std::string>& config_file,
                                       std::span<const std::string> include_paths,
                                       const std::map<std::string, std::string>& predefined_variables,
                                       std::string_view linted_path);

// Fails only when the entry path cannot be resolved.
// `parsed`: the entry's parse, whose text the project keeps.
Result<Project> build_project(std::string_view entry_path, syntax::ParsedFile parsed, const ProjectOptions& options);
// The same with an entry parse that others may share, such as one from the run's cache.
Result<Project> build_project(std::string_view entry_path, SharedParse parsed, const ProjectOptions& options);
Result<Project> build_project_from_source(std::string_view entry_path, std::string entry_text,
                                          const ProjectOptions& options);

// Walks file `file` and, depth first, every file its includes load. The walk keeps its own
// stack, so the depth of an include chain never reaches the thread's stack.
void process_project_file(ProjectBuilder& builder, std::size_t file);

void undefine_variable(EvalScope& scope, std::string_view name, TriState activity);

// Called before the walk applies each logical line, with the state so far and the line's
// activity; the walk stops when it answers false.
using LineVisitor = std::function<bool(const syntax::LogicalLine& line, const EvalScope& scope, TriState activity)>;

// Walks one file on its own as the project walk walks it, except that include lines load
// nothing and change nothing. Starts from the variables of `scope` and leaves it in the state
// reached when the walk ended.
void walk_file_alone(const syntax::ParsedFile& parsed, EvalScope& scope, const LineVisitor& visit);

// The project's index, built on the first call (once, even under concurrent callers).
const ProjectIndex& project_index(const Project& project);

// One part of the project's index, equal to the field of the same name, built on the first call
// without the rest. Prefer these where a reader needs no more.
const ProjectVariables& project_variables(const Project& project);
const ProjectTargets& project_targets(const Project& project);
const LineActivity& project_line_activity(const Project& project);
bool project_has_structural_issues(const Project& project);

}  // namespace oxle::project
