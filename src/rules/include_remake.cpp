#include "rules/include_remake.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "project/project.h"
#include "project/word_functions.h"
#include "rules/pattern_target_index.h"

namespace oxle::rules {

namespace {

using Position = std::tuple<std::size_t, std::size_t, std::size_t>;  // file, line, column

template <class Record>
Position position_of(const Record& record) {
    return {record.file, record.line, record.column};
}

std::string replace_every_percent(std::string_view text, std::string_view stem) {
    std::string result;
    result.reserve(text.size() + stem.size());
    for (char c : text) {
        if (c == '%') {
            result += stem;
        } else {
            result += c;
        }
    }
    return result;
}

struct PatternDeclaration {
    std::size_t prerequisites;  // the rule's group in PatternRule::groups
    bool double_colon = false;
    bool has_recipe = false;
};

// A pattern target with its declarations; each declaration owns every prerequisite recorded at
// its rule statement, so the declarations of one statement share a group.
struct PatternRule {
    std::string_view name;
    std::vector<PatternDeclaration> declarations;
    std::vector<std::vector<std::string_view>> groups;
};

PatternRule pattern_rule(const project::ProjectTarget& target) {
    PatternRule rule{target.name, {}, {}};
    std::map<Position, std::size_t> group_at;
    for (const project::ProjectPrerequisite& prerequisite : target.prerequisites) {
        auto [group, added] = group_at.try_emplace(position_of(prerequisite), rule.groups.size());
        if (added) rule.groups.emplace_back();
        rule.groups[group->second].push_back(prerequisite.name);
    }
    for (const project::ProjectDeclaration& declaration : target.declarations) {
        auto [group, added] = group_at.try_emplace(position_of(declaration), rule.groups.size());
        if (added) rule.groups.emplace_back();
        rule.declarations.push_back({group->second, declaration.double_colon, declaration.has_recipe});
    }
    return rule;
}

using NameSet = std::unordered_set<std::string>;

// Adds what the explicit rules of `target` name as prerequisites; false when a static pattern is
// too dynamic to say.
bool add_explicit_prerequisites(const project::ProjectTarget& target, NameSet& names) {
    // The stems of each rule statement: none for a plain rule, one per static pattern that matches.
    std::map<Position, std::vector<std::optional<std::string>>> stems_at;
    for (const project::ProjectDeclaration& declaration : target.declarations) {
        std::optional<std::string> stem;
        if (declaration.static_pattern) {
            const std::string& pattern = *declaration.static_pattern;
            if (pattern.find_first_of("$\\") != std::string::npos) return false;
            auto matched = project::pattern_stem(pattern, target.name);
            if (!matched) continue;
            stem = std::string(*matched);
        }
        auto& stems = stems_at[position_of(declaration)];
        if (std::ranges::find(stems, stem) == stems.end()) stems.push_back(std::move(stem));
    }
    for (const project::ProjectPrerequisite& prerequisite : target.prerequisites) {
        auto stems = stems_at.find(position_of(prerequisite));
        if (stems == stems_at.end()) continue;
        for (const std::optional<std::string>& stem : stems->second) {
            std::string name = stem ? replace_every_percent(prerequisite.name, *stem) : prerequisite.name;
            names.emplace(strip_dot_slash(name));
        }
    }
    return true;
}

// The names GNU Make takes as files that ought to exist: include words and prerequisites of
// explicit rules. None when some are not known statically.
std::optional<NameSet> mentioned_names(const project::Project& project, const project::ProjectTargets& targets) {
    NameSet names;
    for (const project::IncludeRecord& record : project.includes) {
        if (record.expanded) {
            names.emplace(strip_dot_slash(*record.expanded));
        } else if (record.text.find('$') != std::string::npos) {
            return std::nullopt;
        } else {
            names.emplace(strip_dot_slash(record.text));
        }
    }
    for (const auto& [name, target] : targets) {
        if (name.find('%') != std::string::npos) continue;
        if (!add_explicit_prerequisites(target, names)) return std::nullopt;
    }
    return names;
}

}  // namespace

// One call of the search: the name it asks about and, while one of the pattern rules that match
// the name is being tried, where the try stands.
struct SearchFrame {
    std::string name;
    bool allow_match_anything = true;
    // The patterns matching the name, kept only while the frame is on top: a suspended frame
    // keeps the first pattern it has yet to consider and finds its list again when it resumes,
    // so a deep search over thousands of patterns holds one list, not one per level.
    std::vector<std::uint32_t> candidates;
    std::size_t next_candidate = 0;
    std::optional<std::uint32_t> resume_from;
    std::optional<std::uint32_t> pattern;
    std::string stem;
    std::size_t declaration = 0;
    std::size_t prerequisite = 0;
};

struct IncludeRemakeTest::State {
    const project::Project& project;
    ExistenceProbe probe;

    const project::ProjectTargets* targets = nullptr;  // forced on the first word
    std::vector<PatternRule> patterns;             // in name order
    std::optional<PatternTargetIndex> pattern_index;
    bool names_known = true;
    NameSet names;

    std::unordered_map<std::string, bool> exists;
    std::unordered_map<std::string, bool> answers;

    std::vector<SearchFrame> frames;
    std::vector<bool> on_stack;  // by position in `patterns`
    std::size_t budget = 0;
    std::size_t name_bytes = 0;  // of the names on `frames`

    State(const project::Project& p, ExistenceProbe existence) : project(p), probe(std::move(existence)) {
        if (!probe) probe = [](const std::string& path) { return path_exists(path); };
    }

    void prepare() {
        if (targets != nullptr) return;
        targets = &project::project_targets(project);
        std::vector<std::string_view> pattern_names;
        for (const auto& [name, target] : *targets) {
            if (name.find('%') == std::string::npos) continue;
            patterns.push_back(pattern_rule(target));
            pattern_names.push_back(name);
        }
        pattern_index.emplace(pattern_names);
        on_stack.assign(patterns.size(), false);
        if (targets->contains("%")) {
            auto mentioned = mentioned_names(project, *targets);
            names_known = mentioned.has_value();
            if (mentioned) names = std::move(*mentioned);
        }
    }

    bool is_target(std::string_view name) const { return targets->find(name) != targets->end(); }

    bool exists_on_disk(std::string_view name) {
        std::string path = join_path(project.root, name);
        auto known = exists.find(path);
        if (known != exists.end()) return known->second;
        const bool found = probe(path);
        exists.emplace(std::move(path), found);
        return found;
    }

    enum class Call : std::uint8_t { Yes, Pushed, Exhausted };

    // The start of one call of the search for `name`: its answer when known at once, else a frame.
    Call enter(std::string_view name, bool nested) {
        if (budget == 0) return Call::Exhausted;
        if (--budget == 0) return Call::Exhausted;  // the final answer no longer depends on this call
        name = strip_dot_slash(name);
        if (is_target(name)) return Call::Yes;
        // Rules whose prerequisites grow the stem would otherwise fill memory with ever longer names.
        if (nested && name_bytes + name.size() > kMaxSearchNameBytes) return Call::Exhausted;
        name_bytes += name.size();
        SearchFrame frame;
        frame.name = std::string(name);
        frame.allow_match_anything = !(nested && names_known && !names.contains(frame.name));
        frame.candidates = pattern_index->matching(name);
        frames.push_back(std::move(frame));
        return Call::Pushed;
    }

    bool tried(const PatternRule& rule, const PatternDeclaration& declaration, const SearchFrame& frame) const {
        if (!declaration.has_recipe) return false;
        return rule.name != "%" || declaration.double_colon || frame.allow_match_anything;
    }

    void suspend(SearchFrame& frame) {
        if (frame.next_candidate < frame.candidates.size()) frame.resume_from = frame.candidates[frame.next_candidate];
        std::vector<std::uint32_t>().swap(frame.candidates);
        frame.next_candidate = 0;
    }

    void resume(SearchFrame& frame) {
        if (!frame.resume_from) return;
        frame.candidates = pattern_index->matching(frame.name);
        frame.next_candidate = static_cast<std::size_t>(
            std::ranges::lower_bound(frame.candidates, *frame.resume_from) - frame.candidates.begin());
        frame.resume_from.reset();
    }

    // Moves to the next pattern rule that matches the frame's name and is not being tried below.
    bool start_next_pattern(SearchFrame& frame) {
        resume(frame);
        while (frame.next_candidate < frame.candidates.size()) {
            const std::uint32_t candidate = frame.candidates[frame.next_candidate++];
            if (on_stack[candidate]) continue;
            auto stem = project::pattern_stem(patterns[candidate].name, frame.name);
            if (!stem || stem->empty()) continue;
            frame.pattern = candidate;
            frame.stem = std::string(*stem);
            frame.declaration = 0;
            frame.prerequisite = 0;
            on_stack[candidate] = true;
            return true;
        }
        return false;
    }

    void end_pattern(SearchFrame& frame) {
        on_stack[*frame.pattern] = false;
        frame.pattern.reset();
    }

    struct Step {
        std::optional<bool> answer;      // the frame's call is answered
        std::optional<std::string> ask;  // or it needs the answer for this prerequisite first
    };

    Step advance(SearchFrame& frame) {
        while (true) {
            if (!frame.pattern && !start_next_pattern(frame)) return {false, std::nullopt};
            const PatternRule& rule = patterns[*frame.pattern];
            while (frame.declaration < rule.declarations.size() &&
                   !tried(rule, rule.declarations[frame.declaration], frame)) {
                ++frame.declaration;
            }
            if (frame.declaration == rule.declarations.size()) {
                end_pattern(frame);
                continue;
            }
            const PatternDeclaration& declaration = rule.declarations[frame.declaration];
            const std::vector<std::string_view>& prerequisites = rule.groups[declaration.prerequisites];
            bool failed = false;
            while (frame.prerequisite < prerequisites.size()) {
                std::string wanted = replace_every_percent(prerequisites[frame.prerequisite], frame.stem);
                if (exists_on_disk(wanted) || (declaration.double_colon && is_target(wanted))) {
                    ++frame.prerequisite;
                } else if (declaration.double_colon) {
                    failed = true;  // a terminal rule makes nothing in turn
                    break;
                } else {
                    return {std::nullopt, std::move(wanted)};
                }
            }
            if (failed) {
                ++frame.declaration;
                frame.prerequisite = 0;
                continue;
            }
            end_pattern(frame);
            return {true, std::nullopt};
        }
    }

    // The answer a returning call gives to the prerequisite its caller is waiting on.
    static void take_answer(SearchFrame& caller, bool answer) {
        if (answer) {
            ++caller.prerequisite;
        } else {
            ++caller.declaration;
            caller.prerequisite = 0;
        }
    }

    // The search of a recursive formulation (each call one step of the budget), run on an explicit
    // stack of frames so that its depth never reaches the thread's stack.
    bool search(std::string_view word) {
        budget = kRemakeSearchSteps;
        switch (enter(word, false)) {
            case Call::Yes:
            case Call::Exhausted:
                return true;
            case Call::Pushed:
                break;
        }
        while (true) {
            Step step = advance(frames.back());
            if (step.answer) {
                name_bytes -= frames.back().name.size();
                frames.pop_back();
                if (frames.empty()) return *step.answer;
                take_answer(frames.back(), *step.answer);
                continue;
            }
            switch (enter(*step.ask, true)) {
                case Call::Yes:
                    take_answer(frames.back(), true);
                    break;
                case Call::Exhausted:
                    unwind();
                    return true;
                case Call::Pushed:
                    suspend(frames[frames.size() - 2]);
                    break;
            }
        }
    }

    void unwind() {
        for (SearchFrame& frame : frames) {
            if (frame.pattern) on_stack[*frame.pattern] = false;
        }
        frames.clear();
        name_bytes = 0;
    }
};

IncludeRemakeTest::IncludeRemakeTest(const project::Project& project, ExistenceProbe probe)
    : state_(std::make_unique<State>(project, std::move(probe))) {}

IncludeRemakeTest::~IncludeRemakeTest() = default;

bool IncludeRemakeTest::include_can_be_remade(std::string_view word) {
    State& state = *state_;
    state.prepare();
    const std::string key(strip_dot_slash(word));
    if (auto known = state.answers.find(key); known != state.answers.end()) return known->second;
    const bool answer = state.search(key);
    state.answers.emplace(key, answer);
    return answer;
}

}  // namespace oxle::rules
