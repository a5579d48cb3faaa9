#include "runner/run_files.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <numeric>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include <sched.h>
#include <sys/stat.h>

#include "base/fault_barrier.h"
#include "base/file_bytes.h"
#include "base/paths.h"
#include "base/system_error.h"
#include "config/loader.h"
#include "lint/lint_rule.h"
#include "project/project.h"
#include "runner/discovery.h"
#include "runner/pipeline.h"
#include "runner/report_findings.h"
#include "runner/report_writer.h"
#include "runner/stdin_mode.h"

namespace oxle::runner {

namespace {

// Jobs a worker thread must have at least; fewer pending files stay on the calling thread.
constexpr std::size_t kMinJobsPerWorker = 64;
constexpr std::size_t kMaxWorkers = 4;

using JobMap = std::map<std::string, std::string, PathLess>;
using RootResults = std::map<std::string, std::optional<FileResult>, PathLess>;

bool is_stdin_path(std::string_view path) { return compare_paths(path, "-") == 0; }

bool reads_and_fixes(RunMode mode) { return mode == RunMode::CheckFix || mode == RunMode::CheckDiff; }

// The modes whose jobs leave the files alone, so they can run on worker threads.
bool runs_jobs_in_parallel(RunMode mode) {
    return mode == RunMode::Check || mode == RunMode::FmtCheck || mode == RunMode::FmtDiff;
}

bool is_diff_or_check_mode(RunMode mode) {
    return mode == RunMode::CheckDiff || mode == RunMode::FmtDiff || mode == RunMode::FmtCheck;
}

// Standard input: "-" as the only path.
Result<int> run_standard_input(const std::vector<std::string>& paths, const config::Settings& settings,
                               const SharedArgs& shared, RunMode mode, FailOn fail_on,
                               const ConfigOverride& config_override, UnsafeFixesChoice unsafe_choice) {
    if (paths.size() > 1) return std::unexpected(Error("stdin ('-') cannot be combined with other paths"));
    if (config_override.config_path || config_override.no_config) return run_stdin(settings, shared, mode, fail_on);
    std::string directory = ".";
    if (shared.stdin_filename) {
        auto parent = parent_path(*shared.stdin_filename);
        if (parent && !parent->empty()) directory = std::move(*parent);
    }
    auto discovered = config::discover_settings(directory);
    if (!discovered) return std::unexpected(std::move(discovered.error()));
    if (auto applied = apply_cli_overrides(*discovered, shared, unsafe_choice); !applied) {
        return std::unexpected(std::move(applied.error()));
    }
    warn_shadowed_configs(*discovered, shared.silent);
    return run_stdin(*discovered, shared, mode, fail_on);
}

// Loads the configuration of every directory a job or a walk error will ask for.
Result<void> load_directories(ConfigCache& cache, const DiscoveredFiles& discovered) {
    for (const std::string& file : discovered.files) {
        if (auto loaded = cache.get_or_load(parent_directory(file)); !loaded) {
            return std::unexpected(std::move(loaded.error()));
        }
    }
    for (const WalkError& walk_error : discovered.walk_errors) {
        if (auto loaded = cache.get_or_load(parent_directory(walk_error.path)); !loaded) {
            return std::unexpected(std::move(loaded.error()));
        }
    }
    return {};
}

bool has_root_name(std::string_view path) {
    auto name = file_name(path);
    return name && (*name == "GNUmakefile" || *name == "Makefile" || *name == "makefile");
}

// Command-line files, discovered files with a root Makefile's name, else a lone discovered file.
PathSet choose_roots(std::span<const std::string> paths, std::span<const std::string> files) {
    PathSet roots;
    for (const std::string& path : paths) {
        if (path_kind(path) == PathKind::RegularFile) roots.insert(path);
    }
    for (const std::string& file : files) {
        if (has_root_name(file)) roots.insert(file);
    }
    if (roots.empty() && files.size() == 1) roots.insert(files.front());
    return roots;
}

bool has_project_scope_rule(const config::Settings& settings) {
    return std::ranges::any_of(settings.rules, [](const auto& rule) { return rule->project_scope(); });
}

// Everything a run keeps between its steps.
struct RunPlan {
    JobMap job_map;
    PathSet own_jobs;
    PathSet root_set;
    PathSet reached_set;
    std::optional<std::string> display_base;
    RootResults root_results;
};

// Runs `work` on every item on up to `workers` scoped threads that take the next item as they
// become free, since one root's project, or one file, can cost far more than another; outcomes
// come back in item order.
template <class Item, class Work>
auto run_shared_queue(std::span<const Item> items, std::size_t workers, const Work& work) {
    using Outcome = std::invoke_result_t<const Work&, const Item&>;
    std::vector<std::optional<Outcome>> slots(items.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> faults(std::max<std::size_t>(workers, 1));
    auto drain = [&](std::size_t worker) {
        try {
            for (std::size_t i = next++; i < items.size(); i = next++) slots[i].emplace(work(items[i]));
        } catch (...) {
            faults[worker] = std::current_exception();
            next = items.size();
        }
    };
    if (workers < 2) {
        drain(0);
    } else {
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        for (std::size_t worker = 0; worker < workers; ++worker) {
            try {
                threads.emplace_back(drain, worker);
            } catch (const std::system_error&) {
                break;  // the threads started, or this one below, take the remaining items
            }
        }
        if (threads.empty()) drain(0);
    }  // every thread joined here
    for (const std::exception_ptr& fault : faults) {
        if (fault) std::rethrow_exception(fault);
    }
    std::vector<Outcome> all;
    all.reserve(items.size());
    for (auto& slot : slots) all.push_back(std::move(*slot));
    return all;
}

// What the project phase learns from one root: the files its project reaches besides the root
// and, in plain `check`, the root's own result, linted with that project.
struct RootOutcome {
    std::vector<std::string> reached;
    std::optional<JobOutcome> linted;
};

// The root's parse from the run's cache, which other roots that include the root share; read
// as its job would read it when the cache's reader refuses it.
std::optional<ParsedSource> root_source(project::ParseCache& parses, std::string_view job_path) {
    auto cached = parses.get_file(job_path);
    if (cached) return parsed_source(std::move(*cached));
    auto read = read_file_and_identity(job_path);
    if (!read) return std::nullopt;
    return parse_read_file(*read);
}

// The project built from the root's parse and, in plain `check`, the root linted with it.
RootOutcome analyse_source(const RunPlan& plan, const config::Settings& settings, project::ParseCache& parses,
                           const JobPair& root, ParsedSource source, RunMode mode, const SharedArgs& shared) {
    RootOutcome outcome;
    project::ProjectOptions options = project::resolve_project_options(
        settings.path, settings.global.include_paths, settings.global.predefined_variables, root.path);
    options.parse_cache = &parses;
    options.entry_canonical_path = std::string(root.job_path);  // discovery's canonical path
    auto built = project::build_project(root.path, source.parse, options);
    if (!built) return outcome;  // its own job meets the failure again
    for (const project::ProjectFile& file : built->files) {
        if (file.index != built->entry) outcome.reached.push_back(file.path);
    }
    if (mode != RunMode::Check) return outcome;
    driver::FileContext context{root.path, settings, plan.own_jobs, true, true, false, &parses};
    outcome.linted = process_file(context, mode, root.job_path,
                                  FileSource{FileSource::Analysed{std::move(source), std::move(*built)}},
                                  result_needs(shared.silent, shared.output_format), plan.display_base);
    return outcome;
}

// Builds one root's project; in plain `check` lints the root with it at once. Reads the plan
// only, so roots can be analysed on several threads. The root's parse stays in the cache only
// when another build has asked for it meanwhile.
RootOutcome analyse_root(const RunPlan& plan, const ConfigCache& cache, project::ParseCache& parses,
                         const JobPair& root, RunMode mode, const SharedArgs& shared) {
    const config::Settings& settings = cache.config_for_path(root.path);
    if (!has_project_scope_rule(settings)) return {};
    // A fault while the project is built counts as a build that failed: the root's own job meets
    // it again and reports it as that file's failure.
    auto outcome = contain_fault([&]() -> RootOutcome {
        std::optional<ParsedSource> source = root_source(parses, root.job_path);
        if (!source) return {};  // its own job reports the unreadable file
        return analyse_source(plan, settings, parses, root, std::move(*source), mode, shared);
    });
    parses.release(project::SourceKey{std::string(root.job_path), std::nullopt});
    return outcome ? std::move(*outcome) : RootOutcome{};
}

// The size of a root's file, which only steers the order; a file that cannot be asked about
// counts as empty.
off_t root_size(const JobPair& root) {
    struct stat info {};
    return ::stat(std::string(root.job_path).c_str(), &info) == 0 ? info.st_size : 0;
}

// The positions of `roots` biggest file first: a big project taken last would keep one worker
// busy long after the others ran out of work. The workers ask for the sizes, since a system call
// per root adds up on the calling thread.
std::vector<std::size_t> biggest_first(std::span<const JobPair> roots, std::size_t workers) {
    const std::vector<off_t> sizes = run_shared_queue(roots, workers, root_size);
    std::vector<std::size_t> order(roots.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, std::greater<>{}, [&](std::size_t i) { return sizes[i]; });
    return order;
}

// Every root is analysed on its own (on as many worker threads as per-file jobs would get), then
// the outcomes are taken in root order, so the first failing root ends the run as it would
// one after another.
Result<void> run_project_phase(RunPlan& plan, const ConfigCache& cache, project::ParseCache& parses, RunMode mode,
                               const SharedArgs& shared) {
    std::vector<JobPair> roots;
    for (const std::string& root : plan.root_set) {
        auto job = plan.job_map.find(root);
        if (job != plan.job_map.end()) roots.push_back({root, job->second});  // else excluded: not linted
    }
    const std::size_t workers = worker_count(roots.size(), available_processors());
    std::vector<std::size_t> order(roots.size());
    if (workers < 2) std::iota(order.begin(), order.end(), std::size_t{0});
    else order = biggest_first(roots, workers);
    std::vector<RootOutcome> taken = run_shared_queue(std::span<const std::size_t>(order), workers, [&](std::size_t i) {
        return analyse_root(plan, cache, parses, roots[i], mode, shared);
    });
    std::vector<RootOutcome> outcomes(roots.size());
    for (std::size_t k = 0; k < order.size(); ++k) outcomes[order[k]] = std::move(taken[k]);
    std::vector<JobPair> linted;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        RootOutcome& outcome = outcomes[i];
        for (std::string& reached : outcome.reached) plan.reached_set.insert(std::move(reached));
        if (!outcome.linted) continue;
        if (!*outcome.linted) return std::unexpected(std::move(outcome.linted->error()));
        plan.root_results.emplace(roots[i].path, std::move(**outcome.linted));
        linted.push_back(roots[i]);
    }
    // No job of their own follows, so the linted roots' parses leave the cache, freed on the
    // workers rather than one after another here.
    run_shared_queue(std::span<const JobPair>(linted), worker_count(linted.size(), available_processors()),
                     [&](const JobPair& root) {
                         parses.take(project::SourceKey{std::string(root.job_path), std::nullopt});
                         return true;
                     });
    return {};
}

Result<void> append_outcome(std::vector<FileResult>& results, JobOutcome&& outcome) {
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (*outcome) results.push_back(std::move(**outcome));
    return {};
}

// A job's outcome with the warnings it wrote, for the calling thread to print.
struct BufferedOutcome {
    JobOutcome outcome;
    std::string warnings;
};

// The read-only modes: every job runs, then the outcomes are taken in path order, each job's
// warnings printed as it is taken, up to the first failure, as one job after another would. The
// big files of a tree sit together (generated ones, one project's), so the workers take the next
// job as they become free rather than a fixed share.
Result<std::vector<FileResult>> run_parallel_jobs(RunPlan& plan, const JobContext& context) {
    std::vector<JobPair> pending;
    for (const auto& [path, job_path] : plan.job_map) {
        if (!plan.root_results.contains(path)) pending.push_back({path, job_path});
    }
    const std::size_t workers = worker_count(pending.size(), available_processors());
    std::vector<BufferedOutcome> outcomes =
        run_shared_queue(std::span<const JobPair>(pending), workers, [&](const JobPair& job) {
            BufferedOutcome buffered;
            buffered.outcome = run_file_job(context, job.path, job.job_path, WarningSink(buffered.warnings));
            return buffered;
        });
    std::vector<FileResult> results;
    auto next_pending = outcomes.begin();
    for (const auto& [path, job_path] : plan.job_map) {
        if (auto root_result = plan.root_results.find(path); root_result != plan.root_results.end()) {
            if (root_result->second) results.push_back(std::move(*root_result->second));
            continue;
        }
        BufferedOutcome& next = *next_pending++;
        WarningSink().write(next.warnings);
        if (auto appended = append_outcome(results, std::move(next.outcome)); !appended) {
            return std::unexpected(std::move(appended.error()));
        }
    }
    return results;
}

// The writing modes and `check --diff`: one file after another; the first failure stops the run (a
// file that cannot be written is no failure here: its result carries it).
Result<std::vector<FileResult>> run_sequential_jobs(const RunPlan& plan, const JobContext& context) {
    std::vector<FileResult> results;
    for (const auto& [path, job_path] : plan.job_map) {
        if (auto appended = append_outcome(results, run_file_job(context, path, job_path)); !appended) {
            return std::unexpected(std::move(appended.error()));
        }
    }
    return results;
}

void append_walk_errors(std::vector<FileResult>& results, std::span<const WalkError> walk_errors,
                        const ConfigCache& cache, bool silent) {
    for (const WalkError& walk_error : walk_errors) {
        std::string error_text = os_error_text(walk_error.error_number);
        lint::ReadIssue issue = lint::Unreadable{unreadable_kind(walk_error.path), error_text};
        auto result =
            unreadable_file_result(walk_error.path, cache.config_for_path(walk_error.path), issue, error_text, silent);
        if (result) results.push_back(std::move(*result));
    }
}

void sort_and_dedup(std::vector<FileResult>& results) {
    std::ranges::stable_sort(results, {}, [](const FileResult& result) -> std::string_view { return result.path; });
    dedup_results(results);
}

bool meets_threshold(lint::Severity severity, FailOn fail_on) {
    switch (fail_on) {
        case FailOn::Any:
            return true;
        case FailOn::Warning:
            return severity == lint::Severity::Error || severity == lint::Severity::Warning;
        case FailOn::Error:
            return severity == lint::Severity::Error;
        case FailOn::Never:
            return false;
    }
    return false;
}

bool has_unreadable_error(std::span<const FileResult> results) {
    return std::ranges::any_of(results, [](const FileResult& result) {
        return result.read_status != ReadStatus::Read &&
               std::ranges::any_of(result.diagnostics, [](const lint::Diagnostic& diagnostic) {
                   return diagnostic.code == "MK007" && diagnostic.severity == lint::Severity::Error;
               });
    });
}

std::size_t count_failures(std::span<const FileResult> results, FileFailure::Kind kind) {
    return static_cast<std::size_t>(std::ranges::count_if(
        results, [kind](const FileResult& r) { return r.failure.has_value() && r.failure->kind == kind; }));
}

std::string files_that_could_not(std::size_t count, std::string_view what) {
    return fmt::format("{} {} could not be {}", count, count == 1 ? "file" : "files", what);
}

// A file that could not be analysed or written does not stop the others; the run fails once all
// are reported.
Result<void> check_all_finished(std::span<const FileResult> results) {
    std::vector<std::string> parts;
    if (std::size_t n = count_failures(results, FileFailure::Kind::NotAnalysed)) {
        parts.push_back(files_that_could_not(n, "analyzed"));
    }
    if (std::size_t n = count_failures(results, FileFailure::Kind::NotWritten)) {
        parts.push_back(files_that_could_not(n, "written"));
    }
    if (parts.empty()) return {};
    return std::unexpected(Error(fmt::format("{}", fmt::join(parts, " and "))));
}

std::string quoted_display(std::string_view text) { return shell_quote(display_text(text)); }

Result<void> write_output(std::span<const FileResult> results, const SharedArgs& shared, RunMode mode,
                          const ForwardedOptions& forwarded) {
    if (shared.silent) return {};
    if (auto written = write_report(results, shared.output_format, mode); !written) return written;
    if (shared.quiet || shared.output_format != OutputFormat::Text) return {};
    return print_summary(results, mode, &forwarded);
}

}  // namespace

ForwardedOptions forwarded_options(std::span<const std::string> paths, const SharedArgs& shared,
                                   const ConfigOverride& config_override) {
    ForwardedOptions forwarded;
    std::vector<std::string>& words = forwarded.words;
    if (config_override.config_path) words.push_back("--config=" + quoted_display(*config_override.config_path));
    if (config_override.no_config) words.emplace_back("--no-config");
    const std::pair<std::string_view, const std::optional<std::string>*> list_options[] = {
        {"enable", &shared.enable},   {"disable", &shared.disable},     {"extend-enable", &shared.extend_enable},
        {"extend-disable", &shared.extend_disable}, {"fixable", &shared.fixable}, {"unfixable", &shared.unfixable},
        {"include", &shared.include}, {"exclude", &shared.exclude},
    };
    for (const auto& [name, value] : list_options) {
        if (*value) words.push_back(fmt::format("--{}={}", name, shell_quote(**value)));
    }
    if (shared.no_exclude) words.emplace_back("--no-exclude");
    if (shared.respect_gitignore) words.push_back(fmt::format("--respect-gitignore={}", *shared.respect_gitignore));
    if (std::ranges::any_of(paths, [](const std::string& path) { return path.starts_with('-'); })) {
        words.emplace_back("--");
    }
    for (const std::string& path : paths) words.push_back(quoted_display(path));
    return forwarded;
}

bool forwards_no_unsafe_fixes(UnsafeFixesChoice unsafe_choice, const ConfigCache& cache,
                              const ConfigOverride& config_override) {
    // The --config file's own value is gone once the overrides are laid over it, so a run with
    // --config always says so.
    return unsafe_choice == UnsafeFixesChoice::Forbid &&
           (cache.any_configured_unsafe_fixes() || config_override.config_path.has_value());
}

std::size_t worker_count(std::size_t pending, std::size_t processors) {
    const std::size_t workers = std::min(processors, pending / kMinJobsPerWorker);
    return workers < 2 ? workers : std::min(workers, kMaxWorkers);
}

std::size_t available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        if (int count = CPU_COUNT(&set); count > 0) return static_cast<std::size_t>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

JobOutcome run_file_job(const JobContext& context, std::string_view path, std::string_view job_path,
                        WarningSink warnings) {
    const bool root = context.root_set.contains(path);
    const bool listed = root || context.reached_set.contains(job_path);
    driver::FileContext file_context{path,   context.cache.config_for_path(path), context.own_jobs, root, listed,
                                     is_fmt_mode(context.mode), &context.parses};
    return process_file(file_context, context.mode, job_path, FileSource{FileSource::ReadFile{}},
                        result_needs(context.shared.silent, context.shared.output_format), context.display_base,
                        warnings);
}

std::vector<JobOutcome> run_worker_chunk(std::span<const JobPair> chunk, const JobContext& context) {
    std::vector<JobOutcome> outcomes;
    outcomes.reserve(chunk.size());
    for (const JobPair& job : chunk) outcomes.push_back(run_file_job(context, job.path, job.job_path));
    return outcomes;
}

namespace {

// Views into the run's results, which stay put until every key has been taken.
using DedupKey = std::tuple<std::string_view, std::uint64_t, std::uint64_t, std::string_view, std::string_view>;

struct DedupKeyHash {
    std::size_t operator()(const DedupKey& key) const noexcept {
        const auto& [path, line, column, code, message] = key;
        std::size_t hash = std::hash<std::string_view>{}(message);
        for (std::size_t part : {std::hash<std::string_view>{}(path), std::hash<std::string_view>{}(code),
                                 std::size_t(line), std::size_t(column)}) {
            hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
        }
        return hash;
    }
};

using DedupSet = std::unordered_set<DedupKey, DedupKeyHash>;

// Which findings of `list` (one of `result`'s lists) an earlier finding already keyed.
std::vector<bool> repeated_findings(const FileResult& result, const std::vector<lint::Diagnostic>& list,
                                    DedupSet& keys, FindingPaths& paths) {
    std::vector<bool> repeated(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const lint::Diagnostic& d = list[i];
        repeated[i] = !keys.emplace(paths.text(result, d), d.line, d.column, d.code, d.message).second;
    }
    return repeated;
}

void erase_repeated(std::vector<lint::Diagnostic>& list, const std::vector<bool>& repeated) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (repeated[i]) continue;
        if (kept != i) list[kept] = std::move(list[i]);
        ++kept;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
}

std::size_t count_findings(std::span<const FileResult> results, std::vector<lint::Diagnostic> FileResult::*list) {
    std::size_t count = 0;
    for (const FileResult& result : results) count += (result.*list).size();
    return count;
}

}  // namespace

void dedup_results(std::span<FileResult> results) {
    FindingPaths paths;
    DedupSet remaining_keys;
    DedupSet found_keys;
    remaining_keys.reserve(count_findings(results, &FileResult::diagnostics));
    found_keys.reserve(count_findings(results, &FileResult::found));
    std::vector<std::pair<std::vector<bool>, std::vector<bool>>> repeated;
    repeated.reserve(results.size());
    for (const FileResult& result : results) {
        repeated.emplace_back(repeated_findings(result, result.diagnostics, remaining_keys, paths),
                              repeated_findings(result, result.found, found_keys, paths));
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        erase_repeated(results[i].diagnostics, repeated[i].first);
        erase_repeated(results[i].found, repeated[i].second);
    }
}

bool fails_on_diagnostics(std::span<const lint::Diagnostic> list, FailOn fail_on) {
    return std::ranges::any_of(list, [&](const lint::Diagnostic& d) { return meets_threshold(d.severity, fail_on); });
}

bool fails_on_remaining(std::span<const FileResult> results, FailOn fail_on) {
    return std::ranges::any_of(results, [&](const FileResult& r) { return fails_on_diagnostics(r.diagnostics, fail_on); });
}

bool fails_on_found(std::span<const FileResult> results, FailOn fail_on) {
    return std::ranges::any_of(results, [&](const FileResult& r) { return fails_on_diagnostics(r.found, fail_on); });
}

int run_exit_status(std::span<const FileResult> results, RunMode mode, FailOn fail_on) {
    bool failed = false;
    switch (mode) {
        case RunMode::Check:
        case RunMode::CheckFix:
            failed = fails_on_remaining(results, fail_on);
            break;
        case RunMode::CheckDiff:
            failed = fails_on_found(results, fail_on);
            break;
        case RunMode::Fmt:
        case RunMode::FmtDiff:
            break;
        case RunMode::FmtCheck:
            failed = std::ranges::any_of(results, [](const FileResult& result) { return result.changed; });
            break;
    }
    return failed || has_unreadable_error(results) ? 1 : 0;
}

Result<int> run_files(std::vector<std::string> paths, const config::Settings& settings, const SharedArgs& shared,
                      RunMode mode, FailOn fail_on, const ConfigOverride& config_override,
                      UnsafeFixesChoice unsafe_choice) {
    project::ParseCache parses;
    return run_files(std::move(paths), settings, shared, mode, fail_on, config_override, unsafe_choice, parses);
}

Result<int> run_files(std::vector<std::string> paths, const config::Settings& settings, const SharedArgs& shared,
                      RunMode mode, FailOn fail_on, const ConfigOverride& config_override,
                      UnsafeFixesChoice unsafe_choice, project::ParseCache& parses) {
    if (std::ranges::any_of(paths, is_stdin_path)) {
        return run_standard_input(paths, settings, shared, mode, fail_on, config_override, unsafe_choice);
    }
    if (shared.stdin_filename) return std::unexpected(Error("--stdin-filename requires '-' as the only path"));
    ForwardedOptions forwarded = forwarded_options(paths, shared, config_override);
    if (paths.empty()) paths.emplace_back(".");
    if (is_diff_or_check_mode(mode) && shared.output_format != OutputFormat::Text) {
        return std::unexpected(Error("--diff and --check require text output"));
    }
    auto cwd = current_dir();
    if (!cwd) return std::unexpected(std::move(cwd.error()));

    const bool discover = !config_override.config_path && !config_override.no_config;
    ConfigCache cache(*cwd, settings, shared, unsafe_choice, discover);
    auto discovered = discover_files(
        paths, *cwd, [&cache](std::string_view directory) { return cache.get_or_load(directory); });
    if (!discovered) return std::unexpected(std::move(discovered.error()));
    if (auto loaded = load_directories(cache, *discovered); !loaded) return std::unexpected(std::move(loaded.error()));

    RunPlan plan;
    plan.root_set = choose_roots(paths, discovered->files);
    for (std::size_t i = 0; i < discovered->files.size(); ++i) {
        auto [entry, inserted] =
            plan.job_map.try_emplace(discovered->files[i], std::move(discovered->canonical_paths[i]));
        if (inserted) plan.own_jobs.insert(entry->second);
    }
    plan.display_base = current_dir_canonical();

    if (mode == RunMode::Check || reads_and_fixes(mode)) {
        if (auto done = run_project_phase(plan, cache, parses, mode, shared); !done) {
            return std::unexpected(std::move(done.error()));
        }
    }
    JobContext context{cache, plan.root_set, plan.reached_set, mode, plan.own_jobs, shared, plan.display_base, parses};
    auto results = runs_jobs_in_parallel(mode) ? run_parallel_jobs(plan, context) : run_sequential_jobs(plan, context);
    if (!results) return std::unexpected(std::move(results.error()));
    append_walk_errors(*results, discovered->walk_errors, cache, shared.silent);
    sort_and_dedup(*results);

    forwarded.no_unsafe_fixes = forwards_no_unsafe_fixes(unsafe_choice, cache, config_override);
    if (auto written = write_output(*results, shared, mode, forwarded); !written) {
        return std::unexpected(std::move(written.error()));
    }
    if (auto all_finished = check_all_finished(*results); !all_finished) {
        return std::unexpected(std::move(all_finished.error()));
    }
    return run_exit_status(*results, mode, fail_on);
}

}  // namespace oxle::runner
