// Cost of building a project (the include walk with static evaluation) and its index, over
// real entry Makefiles of the corpus, a generated project of many included files, and the
// adversarial shapes the walk and the expander bound.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corpus_files.h"
#include "project/project.h"
#include "project/project_index.h"
#include "scratch_tree.h"

namespace {

namespace fs = std::filesystem;
using namespace oxle;
using bench::scratch;
using bench::write_file;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

project::ProjectOptions options_for(const fs::path& entry) {
    project::ProjectOptions options;
    options.working_dir = entry.parent_path().string();
    return options;
}

// Builds the project and its index; reports files and include records per run.
void build_and_index(benchmark::State& state, const fs::path& entry) {
    std::string text = read_file(entry);
    project::ProjectOptions options = options_for(entry);
    std::size_t files = 0;
    std::size_t records = 0;
    for (auto _ : state) {
        auto built = project::build_project_from_source(entry.string(), text, options);
        if (!built) {
            state.SkipWithError(built.error().to_string().c_str());
            return;
        }
        benchmark::DoNotOptimize(project::project_index(*built).targets.size());
        files = built->files.size();
        records = built->includes.size();
    }
    state.counters["files"] = static_cast<double>(files);
    state.counters["include_records"] = static_cast<double>(records);
    state.counters["per_file_us"] =
        benchmark::Counter(static_cast<double>(files) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

fs::path corpus_dir() { return oxle::bench::corpus_directory(); }

// Entry Makefiles of the corpus that include many other files.
const char* const kCorpusEntries[] = {
    "linux/Makefile",
    "glibc/Makefile",
    "gcc-12/debian/rules",
    "postgresql/usr/lib/postgresql/15/lib/pgxs/src/makefiles/pgxs.mk",
    "dpkg/usr/share/dpkg/default.mk",
    "gnustep-make/usr/share/GNUstep/Makefiles/common.make",
};

void BM_CorpusProject(benchmark::State& state, const char* relative) {
    fs::path entry = corpus_dir() / relative;
    if (!fs::is_regular_file(entry)) {
        state.SkipWithError("corpus file missing (set OXLE_CORPUS or run bench/build-corpus.sh)");
        return;
    }
    build_and_index(state, entry);
}

// An entry that includes `count` small files, each with assignments, a conditional and rules.
fs::path many_includes(std::size_t count) {
    fs::path dir = scratch().root / ("many-" + std::to_string(count));
    fs::create_directories(dir);
    std::string entry = "TOP := $(CURDIR)\n";
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = "part" + std::to_string(i) + ".mk";
        entry += "include " + name + "\n";
        write_file(dir / name, "SRC_" + std::to_string(i) + " := a.c b.c\nOBJ_" + std::to_string(i) +
                                   " = $(SRC_" + std::to_string(i) + ":.c=.o)\nifeq ($(MODE),debug)\nCFLAGS += -g\nendif\n"
                                   "t" + std::to_string(i) + ": $(OBJ_" + std::to_string(i) + ")\n\t$(CC) -o $@ $^\n");
    }
    write_file(dir / "Makefile", entry);
    return dir / "Makefile";
}

// Thirty files, each including the next one twice: 2^30 visits without the walk's bound.
fs::path include_ladder() {
    fs::path dir = scratch().root / "ladder";
    fs::create_directories(dir);
    for (int i = 0; i < 30; ++i) {
        std::string next = "f" + std::to_string(i + 1) + ".mk";
        write_file(dir / ("f" + std::to_string(i) + ".mk"), i < 29 ? "include " + next + " " + next + "\n" : "X = 1\n");
    }
    return dir / "f0.mk";
}

// Seventy variables, each the next one twice: 2^70 expansions without the expander's budget.
fs::path doubling_chain() {
    fs::path dir = scratch().root / "doubling";
    fs::create_directories(dir);
    std::string text;
    for (int i = 0; i < 70; ++i) {
        text += "V" + std::to_string(i) + " = $(V" + std::to_string(i + 1) + ")$(V" + std::to_string(i + 1) + ")\n";
    }
    text += "V70 = x\ninclude $(V0).mk\n";
    write_file(dir / "Makefile", text);
    return dir / "Makefile";
}

// 'V1 := x', then each variable the one before and one more word: without the project's
// expansion budget the values, and so the work and the memory, grow with the square of the lines.
fs::path growing_chain(std::size_t lines) {
    fs::path dir = scratch().root / fmt::format("growing-{}", lines);
    fs::create_directories(dir);
    std::string text = "V1 := x\n";
    for (std::size_t i = 2; i <= lines; ++i) fmt::format_to(std::back_inserter(text), "V{} := $(V{}) x\n", i, i - 1);
    write_file(dir / "Makefile", text);
    return dir / "Makefile";
}

void BM_ManyIncludes(benchmark::State& state) {
    build_and_index(state, many_includes(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ManyIncludes)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_IncludeLadder(benchmark::State& state) { build_and_index(state, include_ladder()); }
BENCHMARK(BM_IncludeLadder)->Unit(benchmark::kMillisecond);

void BM_DoublingChain(benchmark::State& state) { build_and_index(state, doubling_chain()); }
BENCHMARK(BM_DoublingChain)->Unit(benchmark::kMillisecond);

void BM_GrowingChain(benchmark::State& state) {
    build_and_index(state, growing_chain(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_GrowingChain)->Arg(30'000)->Arg(300'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (const char* entry : kCorpusEntries) {
        benchmark::RegisterBenchmark(("BM_CorpusProject/" + std::string(entry)).c_str(), BM_CorpusProject, entry)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
