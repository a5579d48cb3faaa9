#pragma once
// The benchmarks measure the library on the heap the oxle binary runs on: its restart with huge
// pages (where the kernel gives them on request) comes first in every benchmark program.

#include <benchmark/benchmark.h>

#include "base/huge_page_heap.h"

// BENCHMARK_MAIN() with that restart first.
#define OXLE_BENCHMARK_MAIN()                                                 \
    int main(int argc, char** argv) {                                        \
        oxle::restart_with_huge_page_heap(argv);                             \
        benchmark::Initialize(&argc, argv);                                  \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;    \
        benchmark::RunSpecifiedBenchmarks();                                 \
        benchmark::Shutdown();                                               \
        return 0;                                                            \
    }                                                                        \
    int main(int, char**)
