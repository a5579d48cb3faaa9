// Cost of the rules that read recipe commands and .PHONY declarations (MK201, MK203, MK212): over
// the corpus beside the thirteen rules of the lint engine, and on hostile shapes at two sizes
// each, so that growth faster than the input shows: one recipe of many lines full of shell
// words, and many command targets reported and declared in one fix. For the hostile shapes,
// parsing and the project build happen once, outside the timed loop.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corpus_files.h"
#include "lint/rule_state.h"
#include "project/project.h"
#include "rule_timing.h"
#include "rules/rule_set.h"
#include "syntax/parsed_file.h"

namespace {

namespace fs = std::filesystem;
using namespace oxle;

// One rule whose recipe has `lines` lines, each with several commands, quotes, an escape, a
// comment and a direct call of make, and a 'cd' last on every other line.
std::string long_recipe(std::size_t lines) {
    std::string text = "all:\n";
    for (std::size_t i = 0; i < lines; ++i) {
        text += fmt::format("\tFOO={0} env make -C 'dir {0}' \"a\\\"b\" x\\ y && echo $(V{0}) | tee log; ", i);
        text += i % 2 == 0 ? fmt::format("cd sub{} # enter\n", i) : fmt::format("if make -q; then :; fi\n");
    }
    return text;
}

// `count` command targets (configured as such), each with a recipe the creation test reads, one
// short .PHONY line that the fix rewrites with every name, and a pattern rule the fix consults.
std::string many_command_targets(std::size_t count) {
    std::string text = ".PHONY: first\n%.o: %.c\n\tcc -c $<\n";
    for (std::size_t i = 0; i < count; ++i) text += fmt::format("cmd{0}: dep{0}\n\tmkdir -p out/{0} && touch $@\n", i);
    return text;
}

lint::PhonyCommandTargetsState command_targets_state(std::size_t count) {
    lint::PhonyCommandTargetsState state;
    for (std::size_t i = 0; i < count; ++i) state.command_targets.insert(fmt::format("cmd{}", i));
    return state;
}

void BM_RecursiveMakeLongRecipe(benchmark::State& state) {
    bench::time_file_check(state, "MK203", lint::RuleState(), long_recipe(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_RecursiveMakeLongRecipe)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_LostDirectoryChangeLongRecipe(benchmark::State& state) {
    bench::time_file_check(state, "MK212", lint::RuleState(), long_recipe(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_LostDirectoryChangeLongRecipe)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_PhonyCommandTargetsFile(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    bench::time_file_check(state, "MK201", command_targets_state(count), many_command_targets(count));
}
BENCHMARK(BM_PhonyCommandTargetsFile)->Arg(5'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_PhonyCommandTargetsProject(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto rule = rules::make_rule("MK201", command_targets_state(count));
    const std::string text = many_command_targets(count);
    const fs::path dir = fs::temp_directory_path() / "oxle-phony-bench";
    fs::create_directories(dir);
    auto project = project::build_project_from_source((dir / "Makefile").string(), text, project::ProjectOptions{});
    if (!project) {
        state.SkipWithError("the project could not be built");
        return;
    }
    project::project_index(*project);  // built once, as the lint driver's first project rule would
    for (auto _ : state) {
        auto found = rule->check_project(*project);
        benchmark::DoNotOptimize(found.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    fs::remove_all(dir);
}
BENCHMARK(BM_PhonyCommandTargetsProject)->Arg(5'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Parses every corpus file and runs the per-file checks of the rules with the given codes (none:
// parsing alone). The rules' share is the difference to the parse-only run.
void corpus_checks(benchmark::State& state, const std::vector<bench::CorpusFile>& files,
                   const std::vector<std::string_view>& codes) {
    std::vector<std::shared_ptr<const lint::LintRule>> checked;
    for (std::string_view code : codes) checked.push_back(rules::make_rule(code, rules::default_rule_state(code)));
    std::size_t findings = 0;
    for (auto _ : state) {
        findings = 0;
        for (const bench::CorpusFile& file : files) {
            const syntax::ParsedFile parsed = syntax::parse_makefile(file.text);
            for (const auto& rule : checked) findings += rule->check(parsed, file.text).size();
            benchmark::DoNotOptimize(parsed.lines.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bench::total_bytes(files)));
    state.counters["findings"] = static_cast<double>(findings);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    auto files = std::make_shared<std::vector<bench::CorpusFile>>(bench::load_corpus());
    if (!files->empty()) {
        const std::vector<std::pair<std::string, std::vector<std::string_view>>> sets = {
            {"BM_CorpusParseOnly", {}},
            {"BM_CorpusParseAndEngineRules", {"MK001", "MK002", "MK003", "MK004", "MK005", "MK006", "MK007", "MK101",
                                              "MK102", "MK103", "MK104", "MK105", "MK106"}},
            {"BM_CorpusParseAndPhonyRecipeRules", {"MK201", "MK203", "MK212"}},
        };
        for (const auto& [name, codes] : sets) {
            benchmark::RegisterBenchmark(name.c_str(), [files, codes](benchmark::State& state) {
                corpus_checks(state, *files, codes);
            })->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
