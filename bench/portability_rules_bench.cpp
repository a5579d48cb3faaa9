// Cost of the repeated-prefix, absolute-path and POSIX edition rules (MK218, MK202, MK301) on
// hostile shapes at two sizes each: the larger should cost about twice the smaller. Parsing, the
// file index and the project are built once, outside the timed loop.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>

#include "lint/rule_state.h"
#include "project/project.h"
#include "rule_timing.h"
#include "rules/rule_set.h"
#include "syntax/parsed_file.h"

namespace {

using namespace oxle;
using bench::size_of;

// One rule of n recipe lines, each with a repeated flag run in front of a long shared prefix.
std::string repeated_prefixes(std::size_t n) {
    std::string text = "out:\n";
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), "\t@@-@-+echo step {} of the build\n", i);
    return text;
}

// n lines of constructs outside both editions: operators, modifiers, directives, rule forms,
// automatic variables, functions and pattern substitutions.
std::string gnu_constructs(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        switch (i % 8) {
            case 0: fmt::format_to(std::back_inserter(text), "V{} := $(wildcard src/{}/*.c)\n", i, i); break;
            case 1: fmt::format_to(std::back_inserter(text), "export W{} ?= $(V{}:%.c=%.o)\n", i, i - 1); break;
            case 2: fmt::format_to(std::back_inserter(text), "ifeq ($(W{}),)\n", i - 1); break;
            case 3: fmt::format_to(std::back_inserter(text), "endif\n"); break;
            case 4: fmt::format_to(std::back_inserter(text), "t{}:: a | b\n\techo $^ $| $(shell date)\n", i); break;
            case 5: fmt::format_to(std::back_inserter(text), "%.o{}: %.c\n", i); break;
            case 6: fmt::format_to(std::back_inserter(text), "-include a{}.mk b{}.mk\n", i, i); break;
            default: fmt::format_to(std::back_inserter(text), "vpath %.h inc{}\n", i); break;
        }
    }
    return text;
}

// One assignment whose value holds n function calls, each with a pattern substitution inside:
// every reference on the same long line.
std::string references_on_one_line(std::size_t n) {
    std::string text = "X =";
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), " $(sort $(A{}:%.c=%.o))", i);
    text += "\n";
    return text;
}

// One assignment of n function calls nested in each other, with a pattern substitution inside
// them all: each reference the index holds (64 levels of it) is measured over the whole nest.
std::string deep_nest(std::size_t n) {
    std::string text = "X = ";
    for (std::size_t i = 0; i < n; ++i) text += "$(sort ";
    text += "$(A:%.c=%.o)";
    text.append(n, ')');
    text += "\n";
    return text;
}

// n assignments and n recipe lines that each end in an absolute path after many relative words.
std::string absolute_paths(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), "P{} = a b c d e f /opt/{}\n", i, i);
    text += "out:\n";
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), "\tcp a b c d e f /tmp/{}\n", i);
    return text;
}

void BM_RepeatedPrefixFile(benchmark::State& state) {
    bench::time_file_check(state, "MK218", lint::RuleState(), repeated_prefixes(size_of(state)));
}
BENCHMARK(BM_RepeatedPrefixFile)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_RepeatedPrefixProject(benchmark::State& state) {
    bench::time_project_check(state, "MK218", lint::RuleState(), "prefixes", repeated_prefixes(size_of(state)));
}
BENCHMARK(BM_RepeatedPrefixProject)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_PosixConstructs2017(benchmark::State& state) {
    bench::time_file_check(state, "MK301", lint::PosixEditionState{lint::PosixEdition::Posix2017}, gnu_constructs(size_of(state)));
}
BENCHMARK(BM_PosixConstructs2017)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_PosixConstructs2024Project(benchmark::State& state) {
    bench::time_project_check(state, "MK301", lint::PosixEditionState{lint::PosixEdition::Posix2024}, "gnu",
                  gnu_constructs(size_of(state)));
}
BENCHMARK(BM_PosixConstructs2024Project)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_PosixReferencesOnOneLine(benchmark::State& state) {
    bench::time_file_check(state, "MK301", lint::PosixEditionState{lint::PosixEdition::Posix2017},
               references_on_one_line(size_of(state)));
}
BENCHMARK(BM_PosixReferencesOnOneLine)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_PosixDeepNest(benchmark::State& state) {
    bench::time_file_check(state, "MK301", lint::PosixEditionState{lint::PosixEdition::Posix2017}, deep_nest(size_of(state)));
}
BENCHMARK(BM_PosixDeepNest)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_AbsolutePaths(benchmark::State& state) {
    bench::time_file_check(state, "MK202", lint::RuleState(), absolute_paths(size_of(state)));
}
BENCHMARK(BM_AbsolutePaths)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
