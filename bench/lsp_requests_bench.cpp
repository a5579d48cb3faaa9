// Cost of the server's document requests on one large open document at two sizes: the larger
// should cost about twice the smaller. The request function is timed as the worker calls it, with
// the document already in the snapshot.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "lsp/requests.h"

namespace {

using namespace oxle;

constexpr std::string_view kUri = "file:///bench/Makefile";

// n rules `tN: dN` with a one-line recipe each.
std::string targets_with_recipes(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), "t{0}: d{0}\n\t@echo {0}\n", i);
    return text;
}

lsp::WorkspaceState workspace_of(std::string text) {
    lsp::WorkspaceState state;
    state.no_config = true;
    state.documents.emplace(std::string(kUri), lsp::Document{std::string(kUri), "/bench/Makefile",
                                                             std::make_shared<const std::string>(std::move(text)), 1});
    return state;
}

void BM_DocumentSymbols(benchmark::State& state) {
    const std::string text = targets_with_recipes(static_cast<std::size_t>(state.range(0)));
    const lsp::WorkspaceState workspace = workspace_of(text);
    const lsp::json params = {{"textDocument", {{"uri", kUri}}}};
    std::size_t symbols = 0;
    for (auto _ : state) {
        auto answer = lsp::handle_document_request(workspace, "textDocument/documentSymbol", params, {});
        if (!answer) {
            state.SkipWithError(answer.error().to_string().c_str());
            return;
        }
        symbols = answer->size();
        benchmark::DoNotOptimize(*answer);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["symbols"] = static_cast<double>(symbols);
}
BENCHMARK(BM_DocumentSymbols)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
