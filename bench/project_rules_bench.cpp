// Cost of the include and target-graph rules (MK206, MK207, MK209, MK210, MK214, MK215) on
// adversarial projects at two sizes each: the larger should cost about twice the smaller. The
// project is built once per benchmark; only the rule checks are timed.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "lint/rule_state.h"
#include "project/project.h"
#include "rules/project_certainty.h"
#include "rules/rule_set.h"
#include "scratch_tree.h"

namespace {

namespace fs = std::filesystem;
using namespace oxle;
using bench::scratch;
using bench::write_file;

// A generated project: the entry's text and the other files, by name.
struct Shape {
    std::string entry;
    std::vector<std::pair<std::string, std::string>> files;
};

project::Project build(const std::string& name, const Shape& shape) {
    const fs::path dir = scratch().root / name;
    for (const auto& [file, text] : shape.files) write_file(dir / file, text);
    write_file(dir / "Makefile", shape.entry);
    auto built = project::build_project_from_source((dir / "Makefile").string(), shape.entry, {});
    if (!built) throw std::runtime_error(built.error().to_string());
    project::project_index(*built);  // shared by every rule, built before the timing
    return std::move(*built);
}

void run_rule(benchmark::State& state, const std::shared_ptr<const lint::LintRule>& rule, const Shape& shape) {
    const project::Project project = build(fmt::format("{}-{}", rule->code(), state.range(0)), shape);
    std::size_t findings = 0;
    for (auto _ : state) {
        findings = rule->check_project(project).size();
        benchmark::DoNotOptimize(findings);
    }
    state.counters["findings"] = static_cast<double>(findings);
}

std::shared_ptr<const lint::LintRule> rule(std::string_view code) {
    return rules::make_rule(code, rules::default_rule_state(code));
}

std::size_t size_of(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

// n pattern rules in one chain, %.s0 from %.s1 and so on, none of which ends on disk: the search
// for the include goes n calls deep.
Shape pattern_chain(std::size_t n) {
    Shape shape{"include x.s0\n", {}};
    for (std::size_t i = 0; i < n; ++i)
        fmt::format_to(std::back_inserter(shape.entry), "%.s{}: %.s{}\n\t@touch $@\n", i, i + 1);
    return shape;
}

// k * k pattern rules a..a%b..b that all match the include word and each need that same word
// again: every order of them is a path of the search, which ends at its step budget.
Shape matching_patterns(std::size_t k) {
    const std::string word = std::string(k, 'a') + "x" + std::string(k, 'b');
    Shape shape{fmt::format("include {}\n", word), {}};
    for (std::size_t i = 0; i < k; ++i) {
        for (std::size_t j = 0; j < k; ++j) {
            const std::string pattern = std::string(i, 'a') + "%" + std::string(j, 'b');
            fmt::format_to(std::back_inserter(shape.entry), "{0}: {0}\n\t@touch $@\n", pattern);
        }
    }
    return shape;
}

// n missing include words, each made by a pattern rule from a source that is missing too.
Shape missing_includes(std::size_t n) {
    Shape shape{"%.d: %.c\n\t@touch $@\n%.c: %.src\n\t@touch $@\n", {}};
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(shape.entry), "include dep{}.d\n", i);
    return shape;
}

// n files, each including the next, the last including the first: one cycle through all.
Shape include_chain(std::size_t n) {
    Shape shape{"include f0.mk\n", {}};
    for (std::size_t i = 0; i < n; ++i) {
        const std::string next = i + 1 < n ? fmt::format("f{}.mk", i + 1) : "f0.mk";
        shape.files.emplace_back(fmt::format("f{}.mk", i), fmt::format("T{0} = {0}\nt{0}:\ninclude {1}\n", i, next));
    }
    return shape;
}

// n include lines whose operands static evaluation cannot resolve, each reading a variable.
Shape unresolved_includes(std::size_t n) {
    Shape shape;
    for (std::size_t i = 0; i < n; ++i) {
        fmt::format_to(std::back_inserter(shape.entry), "V{0} = $(U{0})\n-include $(shell ls {0}) $(V{0})\n", i);
    }
    return shape;
}

// n targets in one chain from the entry target t0, and as many that nothing reaches.
Shape target_chain(std::size_t n) {
    Shape shape;
    for (std::size_t i = 0; i < n; ++i) {
        fmt::format_to(std::back_inserter(shape.entry), "t{0}: t{1} | o{1}\nu{0}: u{1}\n", i, i + 1);
    }
    return shape;
}

// n .IGNORE rules, half of them global, between ordinary rules.
Shape ignore_rules(std::size_t n) {
    Shape shape;
    for (std::size_t i = 0; i < n; ++i) {
        fmt::format_to(std::back_inserter(shape.entry), ".IGNORE:{}\nt{}: p\n", i % 2 ? "" : " t", i);
    }
    return shape;
}

// n rules inside conditionals the evaluation decides, and the required targets at the end.
Shape certain_graph(std::size_t n) {
    Shape shape{"MODE = release\n", {}};
    for (std::size_t i = 0; i < n; ++i) {
        fmt::format_to(std::back_inserter(shape.entry), "ifeq ($(MODE),release)\nt{0}: p{0}\n\t@echo $@\nendif\n", i);
    }
    shape.entry += ".PHONY: all clean\nall:\nclean:\n";
    return shape;
}

void BM_RemakeSearchPatternChain(benchmark::State& state) {
    run_rule(state, rule("MK206"), pattern_chain(size_of(state)));
}
BENCHMARK(BM_RemakeSearchPatternChain)->Arg(1'000)->Arg(2'000)->Unit(benchmark::kMillisecond);

void BM_RemakeSearchMatchingPatterns(benchmark::State& state) {
    run_rule(state, rule("MK206"), matching_patterns(size_of(state)));
}
// 32 * 32 = 1,024 and 45 * 45 = 2,025 pattern rules.
BENCHMARK(BM_RemakeSearchMatchingPatterns)->Arg(32)->Arg(45)->Unit(benchmark::kMillisecond);

void BM_RemakeSearchMissingIncludes(benchmark::State& state) {
    run_rule(state, rule("MK206"), missing_includes(size_of(state)));
}
BENCHMARK(BM_RemakeSearchMissingIncludes)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_CircularIncludeChain(benchmark::State& state) { run_rule(state, rule("MK207"), include_chain(size_of(state))); }
BENCHMARK(BM_CircularIncludeChain)->Arg(500)->Arg(1'000)->Unit(benchmark::kMillisecond);

void BM_RequiredIncludeChain(benchmark::State& state) { run_rule(state, rule("MK206"), include_chain(size_of(state))); }
BENCHMARK(BM_RequiredIncludeChain)->Arg(500)->Arg(1'000)->Unit(benchmark::kMillisecond);

void BM_UnsafeIncludeExpressions(benchmark::State& state) {
    run_rule(state, rule("MK210"), unresolved_includes(size_of(state)));
}
BENCHMARK(BM_UnsafeIncludeExpressions)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_UnreachableTargets(benchmark::State& state) {
    run_rule(state, rules::make_rule("MK209", lint::UnreachableTargetState{{"t0"}}), target_chain(size_of(state)));
}
BENCHMARK(BM_UnreachableTargets)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_GlobalIgnore(benchmark::State& state) { run_rule(state, rule("MK214"), ignore_rules(size_of(state))); }
BENCHMARK(BM_GlobalIgnore)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_RequiredTargets(benchmark::State& state) { run_rule(state, rule("MK215"), certain_graph(size_of(state))); }
BENCHMARK(BM_RequiredTargets)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
