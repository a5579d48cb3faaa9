// Cost of the variable rules MK208 (undefined variables) and MK213 ($(shell ...) in recursive
// variables) on adversarial files at two sizes each: the larger should cost about twice the
// smaller. The file is parsed (and its project built) once per benchmark; only the rule check is
// timed.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "project/project.h"
#include "rule_timing.h"
#include "rules/rule_set.h"
#include "syntax/parsed_file.h"

namespace {

using namespace oxle;
using bench::size_of;

// n assignments, each reading a variable that nothing defines.
std::string undefined_references(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), "X{0} := $(UNDEFINED{0})\n", i);
    return text;
}

// One assignment continued over n lines reads n variables that are defined after it: every read
// is placed among the references of the same long assignment.
std::string early_reads_in_one_assignment(std::size_t n) {
    std::string text = "ALL := \\\n";
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), "  $(LATE{}) \\\n", i);
    text += "  end\n";
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), "LATE{} := x\n", i);
    return text;
}

// n assignments read B before n assignments that leave it empty and one that defines it: each
// read looks past the empty ones for the definition.
std::string early_reads_past_empty_definitions(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), "A{} := $(B)\n", i);
    for (std::size_t i = 0; i < n; ++i) text += "B :=\n";
    text += "B := defined\n";
    return text;
}

// n recursive variables calling $(shell ...), each replaced by a simple assignment after all of
// them, with nothing reading them in between: every replacement is n lines away.
std::string shell_variables_replaced_later(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), "V{:05} = $(shell echo {})\n", i, i);
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), "V{:05} := fixed\n", i);
    return text;
}

// The same, each variable read by a rule between the two, so every one is reported.
std::string shell_variables_read_later(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), "V{:05} = $(shell echo {})\n", i, i);
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), "out{0}: $(V{0:05})\n", i);
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), "V{:05} := fixed\n", i);
    return text;
}

// n simple variables, then n appends of $(shell ...) to them, each after an undefine of a
// computed name, which concerns every variable defined so far.
std::string appends_after_computed_undefines(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), "V{} := a\n", i);
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(text), "undefine $(U)\nV{} += $(shell x)\n", i);
    return text;
}

// One recursive value calling $(shell ...) inside n nested references, the last one reading $@.
std::string deeply_nested_shell_value(std::size_t n) {
    std::string text = "X = $(shell echo ";
    for (std::size_t i = 0; i < n; ++i) text += "$(a ";
    text += "$@";
    text.append(n, ')');
    text += ")\n";
    return text;
}

void BM_UndefinedReferences(benchmark::State& state) {
    bench::time_project_check(state, "MK208", rules::default_rule_state("MK208"), "undefined", undefined_references(size_of(state)));
}
BENCHMARK(BM_UndefinedReferences)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_EarlyReadsInOneAssignment(benchmark::State& state) {
    bench::time_project_check(state, "MK208", rules::default_rule_state("MK208"), "one-assignment", early_reads_in_one_assignment(size_of(state)));
}
BENCHMARK(BM_EarlyReadsInOneAssignment)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_EarlyReadsPastEmptyDefinitions(benchmark::State& state) {
    bench::time_project_check(state, "MK208", rules::default_rule_state("MK208"), "empty-definitions", early_reads_past_empty_definitions(size_of(state)));
}
BENCHMARK(BM_EarlyReadsPastEmptyDefinitions)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_ShellVariablesReplacedLater(benchmark::State& state) {
    bench::time_file_check(state, "MK213", rules::default_rule_state("MK213"), shell_variables_replaced_later(size_of(state)));
}
BENCHMARK(BM_ShellVariablesReplacedLater)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_ShellVariablesReadLater(benchmark::State& state) {
    bench::time_file_check(state, "MK213", rules::default_rule_state("MK213"), shell_variables_read_later(size_of(state)));
}
BENCHMARK(BM_ShellVariablesReadLater)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_AppendsAfterComputedUndefines(benchmark::State& state) {
    bench::time_file_check(state, "MK213", rules::default_rule_state("MK213"), appends_after_computed_undefines(size_of(state)));
}
BENCHMARK(BM_AppendsAfterComputedUndefines)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_DeeplyNestedShellValue(benchmark::State& state) {
    bench::time_file_check(state, "MK213", rules::default_rule_state("MK213"), deeply_nested_shell_value(size_of(state)));
}
BENCHMARK(BM_DeeplyNestedShellValue)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
