#pragma once
// Times one rule's check on a generated text: the parse, the file index and the project are built
// once, outside the timed loop, so the figure is the rule's own cost.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lint/rule_state.h"
#include "project/project.h"
#include "rules/rule_set.h"
#include "scratch_tree.h"
#include "syntax/file_index.h"
#include "syntax/parsed_file.h"

namespace oxle::bench {

inline std::size_t size_of(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

template <class Check>
void time_rule(benchmark::State& state, std::size_t text_size, Check check) {
    std::size_t findings = 0;
    for (auto _ : state) {
        auto found = check();
        findings = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text_size));
    state.counters["findings"] = static_cast<double>(findings);
}

inline void time_file_check(benchmark::State& state, std::string_view code, const lint::RuleState& rule_state,
                            const std::string& text) {
    const auto rule = rules::make_rule(code, rule_state);
    const syntax::ParsedFile parsed = syntax::parse_makefile(text);
    syntax::file_index(parsed);  // built once per file by the first rule that asks
    time_rule(state, text.size(), [&] { return rule->check(parsed, text); });
}

// The project's file lies in a directory of its own per benchmark run, named by `name`.
inline void time_project_check(benchmark::State& state, std::string_view code, const lint::RuleState& rule_state,
                               std::string_view name, const std::string& text) {
    const auto rule = rules::make_rule(code, rule_state);
    const auto path = scratch().root / fmt::format("{}-{}-{}", code, name, state.range(0)) / "Makefile";
    write_file(path, text);
    auto project = project::build_project_from_source(path.string(), text, {});
    if (!project) {
        state.SkipWithError("the project could not be built");
        return;
    }
    project::project_index(*project);  // shared by every project rule, built before the timing
    time_rule(state, text.size(), [&] { return rule->check_project(*project); });
}

}  // namespace oxle::bench
