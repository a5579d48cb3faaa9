// Throughput of the lint engine over the corpus, linted the way `oxle check` lints a tree: files
// named GNUmakefile, Makefile or makefile are roots, linted with their projects; the others on
// their own, listed when some root's project reaches them; every corpus file has a job of its
// own. Rule sets: none (parsing and projects only, the floor under the others), the 13 rules of
// the lint engine, the default set, the engine's rules with the default best-practice rules added,
// and each default best-practice rule alone. Then formatting through the fix loop, and
// adversarial inputs of the best-practice rules at two sizes each, so that growth faster than the
// input shows.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/paths.h"
#include "config/loader.h"
#include "config/rule_factory.h"
#include "config/settings.h"
#include "corpus_files.h"
#include "driver/file_context.h"
#include "driver/fix_loop.h"
#include "driver/lint_driver.h"
#include "makefile_gen.h"
#include "project/project.h"

namespace {

namespace fs = std::filesystem;
using namespace oxle;

// A corpus file with what the runner would know of it.
struct LintedFile {
    bench::CorpusFile file;
    bool root = false;    // named like a root Makefile
    bool listed = false;  // a root, or reached by some root's project
};

struct Corpus {
    std::vector<LintedFile> files;
    PathSet own_jobs;  // canonical paths of every file
    std::size_t bytes = 0;
};

bool has_root_name(std::string_view path) {
    const std::string name = fs::path(path).filename().string();
    return name == "GNUmakefile" || name == "Makefile" || name == "makefile";
}

project::ProjectOptions options_for(std::string_view entry) {
    project::ProjectOptions options;
    options.working_dir = fs::path(entry).parent_path().string();
    return options;
}

// Loads the corpus and builds every root's project once to learn which files the roots reach.
std::unique_ptr<const Corpus> load_linted_corpus() {
    auto corpus = std::make_unique<Corpus>();
    PathSet reached;
    for (bench::CorpusFile& file : bench::load_corpus()) {
        const bool root = has_root_name(file.path);
        std::error_code error;
        const fs::path canonical = fs::canonical(file.path, error);
        corpus->own_jobs.insert(error ? file.path : canonical.string());
        if (root) {
            if (auto built = project::build_project_from_source(file.path, file.text, options_for(file.path))) {
                for (const project::ProjectFile& reached_file : built->files) {
                    if (reached_file.index != built->entry) reached.insert(reached_file.path);
                }
            }
        }
        corpus->bytes += file.text.size();
        corpus->files.push_back({std::move(file), root, root});
    }
    for (LintedFile& linted : corpus->files) {
        std::error_code error;
        const fs::path canonical = fs::canonical(linted.file.path, error);
        if (!error && reached.contains(canonical.string())) linted.listed = true;
    }
    return corpus;
}

// The built-in settings with exactly `codes` enabled.
config::Settings settings_with(std::span<const std::string_view> codes) {
    config::Settings settings = config::builtin_settings();
    for (auto& [code, rule] : settings.rule_settings) rule.enabled = std::ranges::find(codes, code) != codes.end();
    if (!config::resolve_rules(settings)) throw std::logic_error("benchmark rule selection must be valid");
    return settings;
}

std::vector<std::string_view> default_codes() {
    std::vector<std::string_view> codes;
    for (const auto& rule : config::builtin_settings().rules) codes.push_back(rule->code());
    return codes;
}

constexpr std::string_view kEngineCodes[] = {"MK001", "MK002", "MK003", "MK004", "MK005", "MK006", "MK007",
                                             "MK101", "MK102", "MK103", "MK104", "MK105", "MK106"};

bool is_engine_code(std::string_view code) { return std::ranges::find(kEngineCodes, code) != std::end(kEngineCodes); }

// Lints one file as the runner would: a root is given its project (whatever rules are active, so
// that every rule set stands on the same floor), falling back to a plain lint when the project
// cannot be built. Out of line, as lint_text below, so that an instruction counter can be turned
// on for the linting alone (valgrind --tool=callgrind --toggle-collect='*lint_as_runner*').
[[gnu::noinline]] driver::LintResult lint_as_runner(const LintedFile& linted, const config::Settings& settings,
                                  const PathSet& own_jobs) {
    const bench::CorpusFile& file = linted.file;
    if (linted.root) {
        auto built = project::build_project_from_source(file.path, file.text, options_for(file.path));
        if (built) {
            const project::ProjectFile& entry = built->files[built->entry];
            driver::FileContext context{file.path, settings, own_jobs, true, true, false};
            return driver::run_rules(entry.parsed, entry.source, context, &*built);
        }
    }
    driver::FileContext context{file.path, settings, own_jobs, false, linted.listed, false};
    return driver::lint_source(file.text, context);
}

void lint_corpus(benchmark::State& state, const Corpus& corpus, const config::Settings& settings) {
    std::size_t findings = 0;
    std::size_t failures = 0;
    for (auto _ : state) {
        findings = 0;
        failures = 0;
        for (const LintedFile& linted : corpus.files) {
            auto result = lint_as_runner(linted, settings, corpus.own_jobs);
            if (result) {
                findings += result->size();
            } else {
                ++failures;
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(corpus.bytes));
    state.counters["files"] = static_cast<double>(corpus.files.size());
    state.counters["findings"] = static_cast<double>(findings);
    state.counters["failures"] = static_cast<double>(failures);
}

void format_corpus(benchmark::State& state, const Corpus& corpus) {
    const config::Settings settings = config::builtin_settings();
    const PathSet no_jobs;
    std::size_t failures = 0;
    for (auto _ : state) {
        failures = 0;
        for (const LintedFile& linted : corpus.files) {
            driver::FileContext context{linted.file.path, settings, no_jobs, false, false, true};
            auto linted_result = driver::lint_source(linted.file.text, context);
            if (!linted_result) {
                ++failures;
                continue;
            }
            auto formatted = driver::fix_until_stable(linted.file.text, std::move(*linted_result), context);
            failures += !formatted;
            if (formatted) benchmark::DoNotOptimize(formatted->text.size());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(corpus.bytes));
    state.counters["failures"] = static_cast<double>(failures);
}

// Loaded on first use, so that runs filtered to the generated inputs do not pay for it.
const Corpus& shared_corpus() {
    static const std::unique_ptr<const Corpus> corpus = [] {
        auto loaded = load_linted_corpus();
        std::fprintf(stderr, "corpus: %zu files, %zu bytes\n", loaded->files.size(), loaded->bytes);
        return loaded;
    }();
    return *corpus;
}

void register_corpus_benchmarks() {
    if (!fs::is_directory(bench::corpus_directory())) {
        std::fprintf(stderr, "corpus directory %s not found (run bench/build-corpus.sh or set OXLE_CORPUS); "
                     "corpus benchmarks skipped\n",
                     bench::corpus_directory().c_str());
        return;
    }

    const std::vector<std::string_view> defaults = default_codes();
    std::vector<std::string_view> engine_and_defaults(std::begin(kEngineCodes), std::end(kEngineCodes));
    std::vector<std::string_view> added_defaults;
    for (std::string_view code : defaults) {
        if (is_engine_code(code)) continue;
        engine_and_defaults.push_back(code);
        added_defaults.push_back(code);
    }
    auto lint_with = [](std::string name, std::span<const std::string_view> codes) {
        auto settings = std::make_shared<const config::Settings>(settings_with(codes));
        benchmark::RegisterBenchmark(name.c_str(), [settings](benchmark::State& state) {
            lint_corpus(state, shared_corpus(), *settings);
        })->Unit(benchmark::kMillisecond);
    };
    lint_with("BM_LintCorpus/no_rules", {});
    lint_with("BM_LintCorpus/engine_rules", kEngineCodes);
    lint_with("BM_LintCorpus/default_rules", defaults);
    lint_with("BM_LintCorpus/engine_and_default_rules", engine_and_defaults);
    for (std::string_view code : added_defaults) {
        lint_with("BM_LintCorpus/only_" + std::string(code), std::span<const std::string_view>(&code, 1));
    }
    benchmark::RegisterBenchmark("BM_FormatCorpus", [](benchmark::State& state) {
        format_corpus(state, shared_corpus());
    })->Unit(benchmark::kMillisecond);
}

// One generated text linted with one rule (or none, for its floor), per file or as a root with
// its project; the entry path need not exist, the text is handed over.
// One generated text linted per file, or as a root with its project (the entry path need not
// exist: the text is handed over).
[[gnu::noinline]] driver::LintResult lint_text(const std::string& path, const std::string& text,
                                               const config::Settings& settings, bool as_root) {
    static const PathSet no_jobs;
    if (!as_root) return driver::lint_source(text, driver::FileContext{path, settings, no_jobs, false, false, false});
    auto built = project::build_project_from_source(path, text, options_for(path));
    if (!built) return std::unexpected(driver::LintError{std::move(built.error())});
    const project::ProjectFile& entry = built->files[built->entry];
    return driver::run_rules(entry.parsed, entry.source, driver::FileContext{path, settings, no_jobs, true, true, false},
                             &*built);
}

// A generated text linted with one rule, or with none for the floor the rule stands on.
void lint_generated(benchmark::State& state, const std::string& text, std::optional<std::string_view> code,
                    bool as_root) {
    const std::vector<std::string_view> codes = code ? std::vector{*code} : std::vector<std::string_view>{};
    const config::Settings settings = settings_with(codes);
    const std::string path = (fs::temp_directory_path() / "oxle-lint-bench" / "Makefile").string();
    std::size_t findings = 0;
    for (auto _ : state) {
        const driver::LintResult result = lint_text(path, text, settings, as_root);
        if (!result) {
            state.SkipWithError(result.error().to_error().to_string().c_str());
            return;
        }
        findings = result->size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["findings"] = static_cast<double>(findings);
}

using Generator = std::string (*)(std::size_t);

// `name`/size/with_rule: the input at both sizes, once with the rule and once with no rule.
void register_adversarial(const char* name, Generator generate, std::string_view code, bool as_root,
                          std::size_t smaller) {
    benchmark::RegisterBenchmark(name, [generate, code, as_root](benchmark::State& state) {
        const std::string text = generate(static_cast<std::size_t>(state.range(0)));
        lint_generated(state, text, state.range(1) ? std::optional(code) : std::nullopt, as_root);
    })
        ->ArgsProduct({{static_cast<std::int64_t>(smaller), static_cast<std::int64_t>(2 * smaller)}, {0, 1}})
        ->ArgNames({"size", "with_rule"})
        ->Unit(benchmark::kMillisecond);
}

void register_adversarial_benchmarks() {
    register_adversarial("BM_MK204_OneTargetManyRecipes/file", bench::repeated_recipes, "MK204", false, 10'000);
    register_adversarial("BM_MK204_OneTargetManyRecipes/project", bench::repeated_recipes, "MK204", true, 10'000);
    register_adversarial("BM_MK205_OneCycle/file", bench::dependency_cycle, "MK205", false, 10'000);
    register_adversarial("BM_MK205_OneCycle/project", bench::dependency_cycle, "MK205", true, 10'000);
    register_adversarial("BM_MK211_ShellReferencesDownAChain", bench::inherited_shell_references, "MK211", false,
                         10'000);
    register_adversarial("BM_MK211_ShellReferencesInOneRecipe", bench::shell_references_in_one_recipe, "MK211",
                         false, 10'000);
    register_adversarial("BM_MK211_NestedReferences", bench::nested_shell_references, "MK211", false, 10'000);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_adversarial_benchmarks();
    register_corpus_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
