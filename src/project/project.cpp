/*
 * Builds a project by walking its entry file and, at each include line, the files it loads,
 * tracking with three-valued activity which lines Make would read. Walks are kept on an explicit
 * stack of FileWalk entries rather than by recursion: an include line is planned into steps, and
 * its words are processed one at a time; a word that loads a file pushes that file's walk, and the
 * remaining words resume once that walk ends. The builder's include_stack moves in step with that
 * stack and keeps a file from being walked inside itself. Every walked line updates the shared
 * EvalScope with variables, rule words, phony names, vpath texts, line activity and the default
 * goal. The project index and its parts are built lazily from the finished project.
 */
#include "project/project.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/paths.h"
#include "base/white_space.h"
#include "project/include_resolution.h"
#include "project/word_functions.h"
#include "syntax/reference_scan.h"

namespace oxle::project {

namespace {

// One open conditional block of the file being walked.
struct ConditionFrame {
    // The activity of the enclosing block when this conditional opened.
    TriState parent = TriState::True;
    // Whether some earlier branch of this block was chosen, as far as that is known.
    TriState taken = TriState::False;
    // The activity of the branch now open, which every line inside it takes.
    TriState current = TriState::True;
};

// The records of one kind of a file, found by line. The parser emits them in line order, so
// they are searched in place; records out of order get a sorted copy of (line, record) pairs.
// The first record of the kind on a line that passes the table's filter wins. A walk asks for
// lines in increasing order, so a cursor finds each record without a search.
template <class Record>
class LineTable {
public:
    using Filter = bool (*)(const Record&);

    explicit LineTable(const std::vector<Record>& records, Filter filter = nullptr)
        : records_(records), filter_(filter) {
        auto by_line = [](const Record& a, const Record& b) { return a.line < b.line; };
        if (std::is_sorted(records.begin(), records.end(), by_line)) return;
        sorted_.reserve(records.size());
        for (const Record& record : records) sorted_.emplace_back(record.line, &record);
        std::stable_sort(sorted_.begin(), sorted_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    const Record* at(std::size_t line) {
        if (next_ > 0 && line_at(next_ - 1) >= line) next_ = 0;  // an earlier line: start again
        while (next_ < records_.size() && line_at(next_) < line) ++next_;
        for (std::size_t i = next_; i < records_.size() && line_at(i) == line; ++i) {
            if (passes(record(i))) return &record(i);
        }
        return nullptr;
    }

private:
    std::size_t line_at(std::size_t i) const { return sorted_.empty() ? records_[i].line : sorted_[i].first; }
    const Record& record(std::size_t i) const { return sorted_.empty() ? records_[i] : *sorted_[i].second; }
    bool passes(const Record& record) const { return filter_ == nullptr || filter_(record); }

    const std::vector<Record>& records_;
    Filter filter_;
    std::vector<std::pair<std::size_t, const Record*>> sorted_;  // only for records out of order
    std::size_t next_ = 0;  // the first record whose line is not below the last line asked for
};

// The filter for the assignments table: only assignments with no targets, not target-specific
// ones, belong to a line of the walk.
bool is_global_assignment(const syntax::Assignment& assignment) { return !assignment.targets; }

// The statement records of one file by line.
struct LineTables {
    explicit LineTables(const syntax::ParsedFile& parsed)
        : conditionals(parsed.conditionals),
          assignments(parsed.assignments, &is_global_assignment),
          defines(parsed.defines),
          includes(parsed.includes),
          rules(parsed.rules) {}

    LineTable<syntax::ConditionalDecl> conditionals;
    LineTable<syntax::Assignment> assignments;
    LineTable<syntax::DefineDecl> defines;
    LineTable<syntax::IncludeDecl> includes;
    LineTable<syntax::RuleDecl> rules;
};

template <class Record>
const Record* record_at(LineTable<Record>& table, std::size_t line) {
    return table.at(line);
}

// One operand word's part of an include line, decided before any word is processed.
struct IncludeStep {
    // Skip for an inactive line, Unresolved when the operand has no value or the line's activity
    // is Unknown, Load for each word to look up as a file.
    enum class Kind { Skip, Unresolved, Load } kind = Kind::Skip;
    std::size_t word = 0;     // position in the directive's paths
    std::string looked_up;    // for Load: the word after splitting and wildcards
};

// An include line whose words are being processed; kept while walks of loaded files run.
struct PendingInclude {
    const syntax::IncludeDecl* decl = nullptr;
    TriState activity = TriState::True;
    std::vector<Expansion> expansions;
    std::vector<IncludeStep> steps;
    // The index of the next step to process; steps before it already have records.
    std::size_t next = 0;
};

// The walk of one visit of a file, suspended while an included file is walked.
struct FileWalk {
    std::size_t file = 0;
    const syntax::ParsedFile* parsed = nullptr;
    LineTables tables;
    std::vector<ConditionFrame> frames;
    // The index in parsed->lines of the next logical line to walk.
    std::size_t next_line = 0;
    // Set while an include line of this file still has words to process; the walk processes those
    // words before going on to the next line.
    std::optional<PendingInclude> pending;
};

// Lines outside any conditional are active.
TriState frame_activity(const std::vector<ConditionFrame>& frames) {
    return frames.empty() ? TriState::True : frames.back().current;
}

struct ElseIf {
    syntax::ConditionalKind kind;
    std::string_view argument;
};

// "else ifeq ..." and friends, recognised by prefix as Make's reader does.
std::optional<ElseIf> parse_else_if(std::string_view text) {
    // Matched by prefix alone, with no check for a word boundary; the argument is whatever follows
    // the prefix, trimmed. "ifndef" and "ifneq" need their own entries because they do not start
    // with "ifdef" or "ifeq".
    static constexpr std::pair<std::string_view, syntax::ConditionalKind> kPrefixes[] = {
        {"ifdef", syntax::ConditionalKind::Ifdef},
        {"ifndef", syntax::ConditionalKind::Ifndef},
        {"ifeq", syntax::ConditionalKind::Ifeq},
        {"ifneq", syntax::ConditionalKind::Ifneq},
    };
    std::string_view trimmed = trim(text);
    for (const auto& [prefix, kind] : kPrefixes) {
        if (trimmed.starts_with(prefix)) return ElseIf{kind, trim(trimmed.substr(prefix.size()))};
    }
    return std::nullopt;
}

// Returns the activity after the line, so an "if" line takes its new branch's activity and an
// "endif" line takes the enclosing activity. Under parent True, "ifeq" with Unknown gives taken
// Unknown and current Unknown; a plain "else" then gives current True∧¬Unknown = Unknown. An else
// or endif with no open frame leaves the frames unchanged.
TriState walk_conditional(const EvalScope& scope, std::vector<ConditionFrame>& frames,
                          const syntax::ConditionalDecl& decl, syntax::ConditionalKind kind) {
    using syntax::ConditionalKind;
    switch (kind) {
        case ConditionalKind::Ifdef:
        case ConditionalKind::Ifndef:
        case ConditionalKind::Ifeq:
        case ConditionalKind::Ifneq: {
            TriState parent = frame_activity(frames);
            TriState condition = evaluate_conditional(scope, kind, decl.text);
            if (parent == TriState::False) {
                frames.push_back({TriState::False, TriState::False, TriState::False});
            } else {
                frames.push_back({parent, condition, tri_and(parent, condition)});
            }
            break;
        }
        case ConditionalKind::Else: {
            if (frames.empty()) break;
            ConditionFrame& top = frames.back();
            if (auto else_if = parse_else_if(decl.text)) {
                TriState condition = evaluate_conditional(scope, else_if->kind, else_if->argument);
                // With parent True and taken False, a True "else ifeq" opens its branch
                // (True∧True∧True); a later "else" then sees taken True and is False.
                top.current = tri_and(top.parent, tri_and(condition, tri_not(top.taken)));
                top.taken = tri_or(top.taken, condition);
            } else {
                top.current = tri_and(top.parent, tri_not(top.taken));
                top.taken = TriState::True;
            }
            break;
        }
        case ConditionalKind::Endif:
            if (!frames.empty()) frames.pop_back();
            break;
    }
    return frame_activity(frames);
}

// Decided once, by the first rule that can be active. An Unknown rule, or a target that cannot be
// expanded, makes the goal Unknown for good. A rule with no fit word leaves it Unset for later
// rules.
void decide_default_goal(EvalScope& scope, const syntax::RuleDecl& rule, TriState activity) {
    if (!std::holds_alternative<DefaultGoal::Unset>(scope.default_goal.state) || activity == TriState::False) return;
    if (activity == TriState::Unknown) {
        scope.default_goal.state = DefaultGoal::Unknown{};
        return;
    }
    for (const std::string& target : rule.targets) {
        Expansion expansion = expand(scope, target);
        if (!expansion.value) {
            scope.default_goal.state = DefaultGoal::Unknown{};
            return;
        }
        for (std::string_view word : split_words(*expansion.value)) {
            // Targets ".PHONY" and "%.o" are skipped as special or pattern targets. For "$(X) all"
            // with X expanding to ".DEFAULT", the goal is "all".
            if (!word.starts_with('.') && word.find('%') == std::string_view::npos) {
                scope.default_goal.state = DefaultGoal::Known{std::string(word)};
                return;
            }
        }
    }
}

// Rule words are kept only for True lines where all three word lists expand. Several rules on one
// logical line append to the same key.
void walk_rule(EvalScope& scope, std::size_t file, const syntax::RuleDecl& rule, TriState activity) {
    if (activity == TriState::True) {
        auto targets = expand_rule_words(scope, rule.targets);
        auto prerequisites = expand_rule_words(scope, rule.prerequisites);
        auto order_only = expand_rule_words(scope, rule.order_only);
        if (targets && prerequisites && order_only) {
            std::optional<std::string> static_pattern;
            if (rule.static_pattern) {
                Expansion pattern = expand(scope, *rule.static_pattern);
                // An unexpandable static pattern is kept as its raw text rather than dropping the
                // rule.
                static_pattern = pattern.value ? *pattern.value : *rule.static_pattern;
            }
            RuleWords words{std::move(*targets), std::move(*prerequisites), std::move(*order_only),
                            std::move(static_pattern)};
            // When the value budget is spent the words are dropped, but the default goal is still
            // decided below.
            if (scope.value_budget.take(kept_bytes(words))) scope.rule_words[FileLine{file, rule.line}].push_back(std::move(words));
        }
    }
    decide_default_goal(scope, rule, activity);
}

// A ".PHONY:" line, for which the parser records no rule.
void walk_phony_line(EvalScope& scope, std::size_t file, const syntax::LogicalLine& line, TriState activity) {
    if (activity != TriState::True) return;
    std::string_view text = trim_start(line.text);
    if (!text.starts_with(".PHONY")) return;
    // 6 is the length of ".PHONY"; ".PHONYX:" fails the ':' check that follows and records
    // nothing.
    std::string_view rest = trim_start(text.substr(6));
    if (!rest.starts_with(':')) return;
    std::string_view value = rest.substr(1);
    // Everything from the first '#' is cut as a comment before expansion.
    value = trim(value.substr(0, value.find('#')));
    Expansion expansion = expand(scope, value);
    if (!expansion.value) return;
    std::vector<std::string> names;
    for (std::string_view word : split_words(*expansion.value)) names.emplace_back(word);
    RuleWords words{{".PHONY"}, std::move(names), {}, std::nullopt};
    // The set of phony names holds no name that some kept line's words do not hold too.
    if (!scope.value_budget.take(kept_bytes(words))) return;
    scope.phony_targets.insert(words.prerequisites.begin(), words.prerequisites.end());
    scope.rule_words[FileLine{file, line.start_line()}].push_back(std::move(words));
}

void walk_define(EvalScope& scope, std::size_t file, const syntax::DefineDecl& define, TriState activity) {
    evaluate_assignment(scope, file, syntax::define_assignment(define), activity);
}

// "vpath" matches "vpath %.c src" and a bare "vpath", but not "vpathx".
bool starts_word(std::string_view text, std::string_view keyword) {
    return text.starts_with(keyword) &&
           (text.size() == keyword.size() || white_space_length_at(text, keyword.size()) > 0);
}

void walk_directive(EvalScope& scope, const syntax::LogicalLine& line, TriState activity) {
    std::string_view text = line.text;
    // The vpath check reads only the text before a top-level '#'.
    std::string_view code = text.substr(0, syntax::find_top_level_char(text, '#').value_or(text.size()));
    code = trim_start(code);
    // An Unknown line still pushes an entry, with no value, so later readers know a vpath may
    // apply. A True line whose text would exceed the budget pushes no value either.
    if (starts_word(code, "vpath") && activity != TriState::False) {
        std::optional<std::string> value;
        if (activity == TriState::True) value = expand(scope, trim(code.substr(5))).value;
        if (value && !scope.value_budget.take(value->size())) value.reset();
        scope.vpath_texts.push_back(std::move(value));
    }
    std::string_view whole = trim_start(text);
    if (whole.starts_with("undefine")) {
        // Only a single word after "undefine" counts; a name with white space inside leaves the
        // line without effect. Eight is the length of "undefine".
        std::string_view name = trim(whole.substr(8));
        if (!name.empty() && find_white_space(name) == name.size()) undefine_variable(scope, name, activity);
    }
}

// Whether an include word that was not looked up may still load a file in Make. `operand` is
// the word's lenient expansion, computed when the word has no value.
bool unresolved_word_may_load(const ProjectBuilder& builder, const Expansion& expansion,
                              const std::optional<LenientInclude>& operand) {
    // Without a value: no lenient reading means it cannot be told, so it may load; no words means
    // nothing to load; otherwise it may load when some word is not among the missing ones. Words
    // {a.mk, b.mk} with a.mk missing give true through b.mk.
    if (!expansion.value) {
        if (!operand) return true;
        if (operand->words.empty()) return false;
        if (operand->missing_words.empty()) return true;
        return std::any_of(operand->words.begin(), operand->words.end(), [&](const std::string& word) {
            return std::find(operand->missing_words.begin(), operand->missing_words.end(), word) ==
                   operand->missing_words.end();
        });
    }
    // With a value, where the line is Unknown: a word that cannot be looked up, or one that names
    // an existing file, may load.
    for (const std::string& word : split_escaped_words(*expansion.value)) {
        if (has_resolution_blocker(word) || any_candidate_is_file(builder, word)) return true;
    }
    return false;
}

PendingInclude plan_include(const ProjectBuilder& builder, const syntax::IncludeDecl& decl, TriState activity) {
    PendingInclude pending{&decl, activity, {}, {}, 0};
    pending.expansions.reserve(decl.paths.size());
    for (const std::string& word : decl.paths) pending.expansions.push_back(expand(builder.scope, word));
    for (std::size_t i = 0; i < decl.paths.size(); ++i) {
        const Expansion& expansion = pending.expansions[i];
        if (activity == TriState::False) {
            pending.steps.push_back({IncludeStep::Kind::Skip, i, {}});
        } else if (!expansion.value || activity == TriState::Unknown) {
            pending.steps.push_back({IncludeStep::Kind::Unresolved, i, {}});
        } else {
            for (std::string& word : expand_include_wildcards(builder, split_escaped_words(*expansion.value))) {
                pending.steps.push_back({IncludeStep::Kind::Load, i, std::move(word)});
            }
        }
    }
    return pending;
}

IncludeRecord base_record(const ProjectBuilder& builder, const PendingInclude& pending, std::size_t word,
                          std::size_t file) {
    IncludeRecord record;
    record.text = pending.decl->paths[word];
    record.file = file;
    record.line = pending.decl->line;
    record.optional = pending.decl->optional;
    // The flag as it stood before this word, so a word's own uncertainty marks only later records.
    record.after_uncertain_include = builder.uncertain_include_seen;
    return record;
}

bool makes_uncertain(const IncludeStatus& status) {
    return std::holds_alternative<IncludeStatus::ReadError>(status.state) ||
           std::holds_alternative<IncludeStatus::LimitExceeded>(status.state);
}

// Once the project holds its most include records, one LimitExceeded record marks the place
// and later words are dropped; the walk goes on unsure of what they would have loaded.
bool stop_at_record_limit(ProjectBuilder& builder, std::size_t file, PendingInclude& pending) {
    // With a limit of 100 and 100 records, record 101 is LimitExceeded; every later call finds 101
    // > 100 and adds nothing, yet still drops its line's words and keeps the flag set.
    std::size_t limit = builder.options.max_include_records;
    if (builder.includes.size() < limit) return false;
    if (builder.includes.size() == limit) {
        IncludeRecord record = base_record(builder, pending, pending.steps[pending.next].word, file);
        record.status.state = IncludeStatus::LimitExceeded{};
        builder.includes.push_back(std::move(record));
    }
    builder.uncertain_include_seen = true;
    pending.next = pending.steps.size();
    return true;
}

// Processes the pending words of an include line up to the first one that loads a file to walk.
std::optional<std::size_t> continue_include(ProjectBuilder& builder, std::size_t file, PendingInclude& pending) {
    while (pending.next < pending.steps.size()) {
        // Called only while a step remains, so steps[next] inside is valid.
        if (stop_at_record_limit(builder, file, pending)) break;
        const IncludeStep& step = pending.steps[pending.next++];
        IncludeRecord record = base_record(builder, pending, step.word, file);
        const Expansion& expansion = pending.expansions[step.word];
        if (step.kind == IncludeStep::Kind::Skip) {
            record.status.state = IncludeStatus::Skipped{};
            builder.includes.push_back(std::move(record));
            continue;
        }
        record.trace = expansion.trace;
        record.activities = expansion.activities;
        if (step.kind == IncludeStep::Kind::Unresolved) {
            std::optional<LenientInclude> operand;
            // The lenient expansion is computed only for an operand without a value; an Unknown
            // line's value is tested directly.
            if (!expansion.value) operand = expand_include_operand(builder, record.text);
            bool may_load = unresolved_word_may_load(builder, expansion, operand);
            // Only a True line keeps the lenient reading on its record, though it counts toward
            // the uncertainty flag either way.
            if (pending.activity == TriState::True) record.lenient = std::move(operand);
            record.status.state = IncludeStatus::Unresolved{};
            builder.includes.push_back(std::move(record));
            if (may_load) builder.uncertain_include_seen = true;
            continue;
        }
        IncludeLoad load = load_include_word(builder, step.looked_up, pending.decl->line);
        record.expanded = step.looked_up;
        record.status = std::move(load.status);
        if (makes_uncertain(record.status)) builder.uncertain_include_seen = true;
        builder.includes.push_back(std::move(record));
        // next already points past this step, so after the loaded file's walk ends, the caller
        // resumes with the following word.
        if (load.walk) return load.walk;
    }
    return std::nullopt;
}

void walk_line(ProjectBuilder& builder, FileWalk& walk, const syntax::LogicalLine& line) {
    EvalScope& scope = builder.scope;
    std::size_t start = line.start_line();
    // The activity before the line; a conditional line replaces it with the activity after itself.
    TriState activity = frame_activity(walk.frames);
    if (line.kind.kind == syntax::LineKind::Conditional) {
        const syntax::ConditionalDecl* decl = record_at(walk.tables.conditionals, start);
        // The parser's line kind and its conditional records are expected to agree; a missing
        // record stops the build with an exception.
        if (decl == nullptr) throw std::logic_error("parsed conditional has semantic record");
        activity = walk_conditional(scope, walk.frames, *decl, line.kind.conditional_kind());
    }
    // Merged rather than assigned, because a file included twice is walked twice.
    scope.line_activity.merge(FileLine{walk.file, start}, activity);
    switch (line.kind.kind) {
        case syntax::LineKind::Assignment:
            if (const auto* assignment = record_at(walk.tables.assignments, start)) {
                evaluate_assignment(scope, walk.file, *assignment, activity);
            }
            break;
        case syntax::LineKind::Rule:
            if (const auto* rule = record_at(walk.tables.rules, start)) {
                walk_rule(scope, walk.file, *rule, activity);
            } else {
                walk_phony_line(scope, walk.file, line, activity);
            }
            break;
        case syntax::LineKind::Include:
            if (const auto* include = record_at(walk.tables.includes, start)) {
                // Only planned here; process_project_file works through the steps before the next
                // line.
                walk.pending = plan_include(builder, *include, activity);
            }
            break;
        case syntax::LineKind::Define:
            if (const auto* define = record_at(walk.tables.defines, start)) {
                walk_define(scope, walk.file, *define, activity);
            }
            break;
        case syntax::LineKind::Directive:
            walk_directive(scope, line, activity);
            break;
        default:
            break;
    }
}

// Room in the definition log for a file's assignments when they would more than double it:
// a large file then sizes the log once instead of doubling it past its end, which holds the
// old and the new copy at once. Smaller files leave the growth to the vector.
void reserve_definitions(EvalScope& scope, const syntax::ParsedFile& parsed) {
    const std::size_t needed = scope.definitions.size() + parsed.assignments.size() + parsed.defines.size();
    // Capacity 1000 with 900 entries and a file bringing 1500 needs 2400 > 2000, so the log is
    // reserved at 2400 once.
    if (needed > 2 * scope.definitions.capacity()) scope.definitions.reserve(needed);
}

// A linear search; the stack holds only the chain of files now being walked.
bool on_include_stack(const ProjectBuilder& builder, std::size_t file) {
    return std::find(builder.include_stack.begin(), builder.include_stack.end(), file) != builder.include_stack.end();
}

void seed_predefined_variables(EvalScope& scope, const ProjectOptions& options) {
    for (const auto& [name, value] : options.predefined_variables) {
        // Predefined values are simple variables with command-line origin and a predefined site.
        set_variable(scope, name,
                     Variable{DefinitionSite::predefined(), VariableValue::simple(value), std::nullopt, Origin::CommandLine});
    }
}

std::optional<std::string> configuration_root(const std::optional<std::string>& config_file) {
    if (!config_file) return std::nullopt;
    auto directory = parent_path(*config_file);
    if (!directory) return std::nullopt;
    // "/p/.config/f" gives "/p"; "/p/f" gives "/p"; a file with no parent directory gives none.
    if (file_name(*directory) == ".config") {
        if (auto above = parent_path(*directory)) return above;
    }
    return directory;
}

std::string project_root(const ProjectOptions& options, const std::string& canonical_entry) {
    // The working directory option wins; otherwise the entry's directory, or "." when the entry
    // path has none.
    if (options.working_dir) return *options.working_dir;
    if (auto parent = parent_path(canonical_entry)) return *parent;
    return ".";
}

}  // namespace

std::optional<std::size_t> IncludeStatus::loaded_file() const {
    if (const auto* loaded = std::get_if<Loaded>(&state)) return loaded->file;
    return std::nullopt;
}

void process_project_file(ProjectBuilder& builder, std::size_t file) {
    std::vector<FileWalk> walks;
    auto begin_walk = [&](std::size_t index) {
        // A file already being walked is not walked again, so no walk is pushed and an include
        // that named it goes on with its next word.
        if (on_include_stack(builder, index)) return;
        builder.include_stack.push_back(index);
        const syntax::ParsedFile& parsed = builder.files.at(index).parsed;
        ++builder.file_visits;
        builder.walked_lines += parsed.lines.size();
        // Sizes the activity table for the file's last logical line once, so merges during the
        // walk do not grow it line by line.
        if (!parsed.lines.empty()) builder.scope.line_activity.reserve(index, parsed.lines.back().start_line());
        reserve_definitions(builder.scope, parsed);
        walks.push_back(FileWalk{index, &parsed, LineTables(parsed), {}, 0, std::nullopt});
    };
    begin_walk(file);
    // walks and builder.include_stack are pushed together in begin_walk and popped together below,
    // so they always hold the same files.
    while (!walks.empty()) {
        FileWalk& walk = walks.back();
        if (walk.pending) {
            std::optional<std::size_t> next = continue_include(builder, walk.file, *walk.pending);
            // A walk with no pending words goes on with its lines; otherwise the loaded file's
            // walk, when begun, runs first.
            if (!next) walk.pending.reset();
            if (next) begin_walk(*next);  // may move `walk`; it is not used afterwards
            continue;
        }
        // The end of a file: its walk and its place on the include stack end together, and the
        // including walk resumes.
        if (walk.next_line == walk.parsed->lines.size()) {
            builder.include_stack.pop_back();
            walks.pop_back();
            continue;
        }
        const syntax::LogicalLine& line = walk.parsed->lines[walk.next_line++];
        walk_line(builder, walk, line);
    }
}

void walk_file_alone(const syntax::ParsedFile& parsed, EvalScope& scope, const LineVisitor& visit) {
    // One set of default options, shared by every call.
    static const ProjectOptions kOptions;
    ProjectBuilder builder(kOptions);
    builder.scope = std::move(scope);
    // The budget and cache live in this local builder, so the scope points at them only for the
    // walk.
    builder.scope.expansion_budget = &builder.expansion_budget;
    builder.scope.expansion_cache = &builder.expansion_cache;
    FileWalk walk{0, &parsed, LineTables(parsed), {}, 0, std::nullopt};
    for (const syntax::LogicalLine& line : parsed.lines) {
        // The visitor sees each line with the activity before it, and can stop the walk by
        // returning false.
        if (!visit(line, builder.scope, frame_activity(walk.frames))) break;
        // Include lines are shown to the visitor but never planned, so no other file is read or
        // walked.
        if (line.kind.kind != syntax::LineKind::Include) walk_line(builder, walk, line);
    }
    // Cleared before the scope goes back to the caller, as the builder's budget and cache end with
    // this call.
    builder.scope.expansion_budget = nullptr;
    builder.scope.expansion_cache = nullptr;
    scope = std::move(builder.scope);
}

void undefine_variable(EvalScope& scope, std::string_view name, TriState activity) {
    if (activity == TriState::False) return;
    if (activity == TriState::True) {
        erase_variable(scope, name);
        return;
    }
    // An Unknown undefine may or may not remove the variable, so the variable takes an unknown
    // value instead of being erased.
    Activity unknown{ActivityKind::ConditionalAssignment, std::string(name)};
    set_variable(scope, name,
                 Variable{DefinitionSite::predefined(), VariableValue::unknown(std::move(unknown)), std::nullopt, Origin::File});
}

ProjectOptions resolve_project_options(const std::optional<std::string>& config_file,
                                       std::span<const std::string> include_paths,
                                       const std::map<std::string, std::string>& predefined_variables,
                                       std::string_view linted_path) {
    ProjectOptions options;
    auto root = configuration_root(config_file);
    for (const std::string& directory : include_paths) {
        // With configuration root "/p", "inc" becomes "/p/inc" and "/usr/inc" stays. Without a
        // root, every directory is kept as given.
        options.include_paths.push_back(root && !directory.starts_with('/') ? join_path(*root, directory) : directory);
    }
    // None when the linted path has no parent; project_root then falls back to the entry's
    // directory.
    options.working_dir = parent_path(linted_path);
    options.predefined_variables.insert(predefined_variables.begin(), predefined_variables.end());
    return options;
}

Result<Project> build_project(std::string_view entry_path, syntax::ParsedFile parsed, const ProjectOptions& options) {
    return build_project(entry_path, std::make_shared<const syntax::ParsedFile>(std::move(parsed)), options);
}

Result<Project> build_project(std::string_view entry_path, SharedParse parsed, const ProjectOptions& options) {
    // A canonical path given in the options is used as is; otherwise the entry path is resolved,
    // and a failure ends the build with that error.
    auto canonical = options.entry_canonical_path ? Result<std::string>(*options.entry_canonical_path)
                                                  : resolve_path(entry_path);
    if (!canonical) return std::unexpected(std::move(canonical.error()));
    ProjectBuilder builder(options);
    builder.root = project_root(options, *canonical);
    builder.scope.value_budget.limit = options.max_value_bytes;
    seed_predefined_variables(builder.scope, options);
    // The entry is file 0, which project.entry repeats below.
    builder.path_index.emplace(*canonical, 0);
    builder.files.emplace_back(std::move(*canonical), std::move(parsed), 0);
    // The scope points at the builder's budget and cache only during the walk; both pointers are
    // cleared before the scope moves into the project, which outlives the builder.
    builder.scope.expansion_budget = &builder.expansion_budget;
    builder.scope.expansion_cache = &builder.expansion_cache;
    process_project_file(builder, 0);
    builder.scope.expansion_budget = nullptr;
    builder.scope.expansion_cache = nullptr;

    Project project;
    project.files.reserve(builder.files.size());
    for (ProjectFile& file : builder.files) project.files.push_back(std::move(file));
    project.includes = std::move(builder.includes);
    project.include_cycles = std::move(builder.include_cycles);
    project.scope = std::move(builder.scope);
    project.root = std::move(builder.root);
    project.entry = 0;
    return project;
}

Result<Project> build_project_from_source(std::string_view entry_path, std::string entry_text,
                                          const ProjectOptions& options) {
    return build_project(entry_path, syntax::parse_owned_makefile(std::move(entry_text)), options);
}

const ProjectIndex& project_index(const Project& project) {
    // Built on first request and kept in the project. Each part comes from its own accessor, so a
    // part asked for before or after the index is the same object.
    return project.index.get_or_init([&] {
        return build_project_index(project, project_variables(project), project_targets(project),
                                   project_line_activity(project), project_has_structural_issues(project));
    });
}

const ProjectVariables& project_variables(const Project& project) {
    // Built once per project on first request, like the other parts below.
    return project.index_parts.variables.get_or_init([&] { return build_project_variables(project); });
}

const ProjectTargets& project_targets(const Project& project) {
    return project.index_parts.targets.get_or_init([&] { return build_project_targets(project); });
}

const LineActivity& project_line_activity(const Project& project) {
    return project.index_parts.line_activity.get_or_init([&] { return build_line_activity(project); });
}

bool project_has_structural_issues(const Project& project) {
    return project.index_parts.structural_issues.get_or_init([&] { return find_structural_issues(project); });
}

}  // namespace oxle::project
