// Throughput of the lint engine over the corpus: lint_source with the default rules, and
// formatting with the formatter rules through the fix loop.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "config/loader.h"
#include "corpus_files.h"
#include "driver/file_context.h"
#include "driver/fix_loop.h"
#include "driver/lint_driver.h"

namespace {

using namespace oxle;

void lint_corpus(benchmark::State& state, const std::vector<bench::CorpusFile>& files, bool formatting) {
    const config::Settings settings = config::builtin_settings();
    const PathSet no_jobs;
    std::size_t findings = 0;
    std::size_t failures = 0;
    for (auto _ : state) {
        findings = 0;
        failures = 0;
        for (const bench::CorpusFile& file : files) {
            driver::FileContext context{file.path, settings, no_jobs, false, false, formatting};
            auto linted = driver::lint_source(file.text, context);
            if (!linted) {
                ++failures;
                continue;
            }
            findings += linted->size();
            if (formatting) {
                auto formatted = driver::fix_until_stable(file.text, std::move(*linted), context);
                failures += !formatted;
                if (formatted) benchmark::DoNotOptimize(formatted->text.size());
            }
        }
    }
    const std::size_t total = bench::total_bytes(files);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(total));
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["findings"] = static_cast<double>(findings);
    state.counters["failures"] = static_cast<double>(failures);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    auto files = std::make_shared<std::vector<bench::CorpusFile>>(bench::load_corpus());
    if (!files->empty()) {
        benchmark::RegisterBenchmark("BM_LintCorpusDefaultRules",
                                     [files](benchmark::State& state) { lint_corpus(state, *files, false); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_FormatCorpus",
                                     [files](benchmark::State& state) { lint_corpus(state, *files, true); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
