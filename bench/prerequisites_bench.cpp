// Cost of the static prerequisite analysis behind MK216 and `coverage` on adversarial projects at
// two sizes each: the larger should cost about twice the smaller. The project is built once per
// benchmark and the analysis timed, file-system questions included; the coverage benchmark times
// the whole of one root, from the build of its project to the report text.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "cli/coverage_report.h"
#include "project/project.h"
#include "rules/prerequisites/static_prerequisites.h"
#include "scratch_tree.h"

namespace {

namespace fs = std::filesystem;
using namespace oxle;
using bench::scratch;
using bench::write_file;

constexpr std::size_t kSearchDirectories = 50;

project::Project build(const std::string& name, const std::string& entry) {
    const fs::path dir = scratch().root / name;
    for (std::size_t d = 0; d < kSearchDirectories; ++d) {
        write_file(dir / fmt::format("d{}", d) / "README", "");
        write_file(dir / fmt::format("d{}", d) / fmt::format("have{}.h", d), "");
    }
    write_file(dir / "Makefile", entry);
    auto built = project::build_project_from_source((dir / "Makefile").string(), entry, {});
    if (!built) throw std::runtime_error(built.error().to_string());
    project::project_index(*built);
    return std::move(*built);
}

std::string search_path() {
    std::string vpath = "VPATH =";
    for (std::size_t d = 0; d < kSearchDirectories; ++d) fmt::format_to(std::back_inserter(vpath), " d{}", d);
    return vpath + "\n";
}

// `patterns` pattern rules over 50 search directories, and one missing prerequisite per four
// rules: every prerequisite is probed in every directory, each directory listed, and the
// producer search meets more (pattern, directory) pairs than its budget.
std::string many_patterns(std::size_t patterns) {
    std::string entry = search_path();
    for (std::size_t i = 0; i < patterns; ++i) {
        fmt::format_to(std::back_inserter(entry), "%.o{0}: %.c{0}\n\tcc -o $@ $<\n", i);
    }
    entry += "out:";
    for (std::size_t i = 0; i < patterns / 4; ++i) fmt::format_to(std::back_inserter(entry), " missing{}.x", i);
    return entry + "\n\ttouch $@\n";
}

// 196 pattern rules over the 51 directories (the project's own and 50 more), just inside the
// producer budget per prerequisite, and `prerequisites` missing prerequisites: each one walks
// every (pattern, directory) pair and is found missing.
std::string full_producer_walks(std::size_t prerequisites) {
    std::string entry = search_path();
    for (std::size_t i = 0; i < 196; ++i) fmt::format_to(std::back_inserter(entry), "lib%.a{0}: %.o{0}\n\tar rc $@ $^\n", i);
    entry += "out:";
    for (std::size_t i = 0; i < prerequisites; ++i) fmt::format_to(std::back_inserter(entry), " missing{}.x", i);
    return entry + "\n\ttouch $@\n";
}

void run_analysis(benchmark::State& state, const std::string& name, const std::string& entry) {
    const project::Project project = build(fmt::format("{}-{}", name, state.range(0)), entry);
    std::size_t edges = 0;
    std::size_t missing = 0;
    for (auto _ : state) {
        rules::prerequisites::PrerequisiteCoverage coverage;
        missing = rules::prerequisites::analyze_static_prerequisites(project, &coverage).size();
        edges = coverage.edges.size();
        benchmark::DoNotOptimize(edges);
    }
    state.counters["edges"] = static_cast<double>(edges);
    state.counters["missing"] = static_cast<double>(missing);
}

void BM_ManyPatternRules(benchmark::State& state) {
    run_analysis(state, "patterns", many_patterns(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ManyPatternRules)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_FullProducerWalks(benchmark::State& state) {
    run_analysis(state, "walks", full_producer_walks(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_FullProducerWalks)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

// `lines` recursive variables that each read the one before: 'V2 = $(V1) x' and so on. Every
// assignment line expands down to the depth limit, and nothing reads the variables.
std::string chained_variables(std::size_t lines) {
    std::string entry = "V1 = x\n";
    for (std::size_t i = 2; i <= lines; ++i) fmt::format_to(std::back_inserter(entry), "V{} = $(V{}) x\n", i, i - 1);
    return entry + "out:\n\ttouch $@\n";
}

// What MK216 runs: the analysis without a coverage record, which stops at the root blockers.
void BM_ChainedVariablesAnalysis(benchmark::State& state) {
    const project::Project project =
        build(fmt::format("chain-{}", state.range(0)), chained_variables(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(rules::prerequisites::analyze_static_prerequisites(project, nullptr));
    }
}
BENCHMARK(BM_ChainedVariablesAnalysis)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

// What `coverage` does for one root: build the project, analyse it with a coverage record and
// write the report.
void BM_ChainedVariablesCoverage(benchmark::State& state) {
    const std::string entry = chained_variables(static_cast<std::size_t>(state.range(0)));
    const fs::path path = scratch().root / fmt::format("chain-coverage-{}", state.range(0)) / "Makefile";
    write_file(path, entry);
    for (auto _ : state) {
        auto built = project::build_project_from_source(path.string(), entry, {});
        if (!built) throw std::runtime_error(built.error().to_string());
        std::vector<cli::RootCoverage> roots;
        roots.push_back({path.string(), cli::AnalysedRoot{rules::prerequisites::run_coverage_analysis(*built), true}});
        benchmark::DoNotOptimize(cli::coverage_report_text(roots));
    }
}
BENCHMARK(BM_ChainedVariablesCoverage)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
