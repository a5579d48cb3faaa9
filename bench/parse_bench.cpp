// Throughput of the per-file syntax work: parse_makefile, both indexes and the variable
// bindings, over generated typical content, a corpus of real Makefiles, and hostile shapes at
// two sizes each so that growth faster than the input shows.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/utf8.h"
#include "corpus_files.h"
#include "makefile_gen.h"
#include "syntax/bindings.h"
#include "syntax/conditional_index.h"
#include "syntax/file_index.h"
#include "syntax/parsed_file.h"

namespace {

namespace fs = std::filesystem;
using namespace oxle;

// One mebibyte, 1,048,576 bytes, so the 8 * kMiB argument asks for 8,388,608 bytes.
constexpr std::size_t kMiB = std::size_t{1} << 20;

// Handing the line storage to DoNotOptimize keeps the parse result observable, so the call cannot
// be optimised away.
void parse_only(std::string_view text) {
    syntax::ParsedFile file = syntax::parse_makefile(text);
    benchmark::DoNotOptimize(file.lines.data());
}

// Parses once, then feeds that same ParsedFile to both indexes and the bindings; each result goes
// through DoNotOptimize so every stage is timed.
void full_pipeline(std::string_view text) {
    syntax::ParsedFile file = syntax::parse_makefile(text);
    benchmark::DoNotOptimize(syntax::file_index(file).references.data());
    benchmark::DoNotOptimize(syntax::conditional_index(file).blocks.data());
    syntax::Bindings bindings = syntax::build_bindings(file);
    benchmark::DoNotOptimize(bindings.uses.size());
}

// The text is generated by the caller before this runs, so only `work` sits inside the timed loop.
template <class Work>
void run(benchmark::State& state, const std::string& text, Work work) {
    for (auto _ : state) work(text);
    // Throughput counts the whole input once per iteration: for example, 10 iterations over 1 MiB
    // report 10,485,760 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    // Records the generated text's real length so that the two sizes of a benchmark can be
    // compared.
    state.counters["input_bytes"] = static_cast<double>(text.size());
}

void BM_ParseTypical(benchmark::State& state) {
    run(state, bench::typical_makefile(static_cast<std::size_t>(state.range(0))), parse_only);
}
BENCHMARK(BM_ParseTypical)->Arg(1 * kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);

void BM_PipelineTypical(benchmark::State& state) {
    run(state, bench::typical_makefile(static_cast<std::size_t>(state.range(0))), full_pipeline);
}
BENCHMARK(BM_PipelineTypical)->Arg(1 * kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);

void BM_PipelineUnterminatedReferences(benchmark::State& state) {
    run(state, bench::unterminated_references(static_cast<std::size_t>(state.range(0))), full_pipeline);
}
// Each hostile shape runs at two sizes, the second double the first; time growing by clearly more
// than twice shows growth faster than the input.
BENCHMARK(BM_PipelineUnterminatedReferences)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_PipelineNestedConditionals(benchmark::State& state) {
    run(state, bench::nested_conditionals(static_cast<std::size_t>(state.range(0))), full_pipeline);
}
BENCHMARK(BM_PipelineNestedConditionals)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_PipelineContinuedLine(benchmark::State& state) {
    run(state, bench::continued_line(static_cast<std::size_t>(state.range(0))), full_pipeline);
}
BENCHMARK(BM_PipelineContinuedLine)->Arg(kMiB / 2)->Arg(1 * kMiB)->Unit(benchmark::kMillisecond);

void register_corpus_benchmark() {
    // A shared_ptr lets every copy of the registered lambda share one loaded corpus. If the corpus
    // is empty, no benchmark is registered.
    auto files = std::make_shared<std::vector<bench::CorpusFile>>(bench::load_corpus());
    if (files->empty()) return;
    const std::size_t total = bench::total_bytes(*files);
    std::fprintf(stderr, "corpus: %zu files, %zu bytes\n", files->size(), total);
    benchmark::RegisterBenchmark("BM_PipelineCorpus", [files, total](benchmark::State& state) {
        for (auto _ : state) {
            for (const bench::CorpusFile& file : *files) full_pipeline(file.text);
        }
        // One iteration runs the pipeline over every file, so the bytes per iteration are the
        // corpus total.
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(total));
        state.counters["files"] = static_cast<double>(files->size());
    })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Registration comes after argument checking and before the run, so the corpus benchmark is
    // run along with the static ones.
    register_corpus_benchmark();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
