#include "syntax/reaching_definitions.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <optional>

namespace oxle::syntax {

static_assert(std::is_sorted(BUILTIN_VARIABLES.begin(), BUILTIN_VARIABLES.end()),
              "binary search needs the built-in names in byte order");

namespace {

std::uint32_t name_hash(std::string_view name) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
}

// is_builtin_variable for a name whose name_hash is known: most names are no built-in one, and
// comparing hashes spares the string compares of the search by name.
bool is_builtin_variable_with_hash(std::string_view name, std::uint32_t hash) {
    static const std::array<std::uint32_t, BUILTIN_VARIABLES.size()> kSortedHashes = [] {
        std::array<std::uint32_t, BUILTIN_VARIABLES.size()> hashes{};
        std::ranges::transform(BUILTIN_VARIABLES, hashes.begin(), name_hash);
        std::ranges::sort(hashes);
        return hashes;
    }();
    return std::ranges::binary_search(kSortedHashes, hash) && is_builtin_variable(name);
}

// How one assignment changes the definitions that reach later lines.
enum class FoldStep : std::uint8_t {
    Ignore,
    Append,
    Replace,                  // drop every earlier definition
    ReplaceKeepingOverrides,  // drop all but the override ones of the same target-specificity
};

struct Fold {
    FoldStep step = FoldStep::Ignore;
    bool defines = false;    // the variable certainly has a value afterwards
    bool overrides = false;  // an Active override assignment was folded in
};

// The one place that decides how an assignment folds into a Binding (or its running summary).
Fold plan_fold(const Assignment& assignment, bool defined, bool has_override) {
    if (assignment.branch == StaticBranch::Inactive) return {};
    if (has_override && !assignment.override) return {};
    const bool definite = assignment.branch == StaticBranch::Active;
    switch (assignment.op) {
        case AssignOp::Conditional:
            if (defined) return {};
            return {FoldStep::Append, definite, definite && assignment.override};
        case AssignOp::Append:
            return {FoldStep::Append, definite, definite && assignment.override};
        default:
            if (!definite) return {FoldStep::Append, false, false};
            return {assignment.override ? FoldStep::Replace : FoldStep::ReplaceKeepingOverrides, true,
                    assignment.override};
    }
}

bool is_simple_operator(AssignOp op) { return op == AssignOp::Simple || op == AssignOp::PosixSimple; }

// The flavour decided by the operator alone; none for a "+=" that continues a global variable.
std::optional<bool> flavor_of_operator(const Assignment& assignment) {
    switch (assignment.op) {
        case AssignOp::Recursive:
        case AssignOp::Conditional:
            return true;
        case AssignOp::Append:
            if (assignment.targets) return true;
            return std::nullopt;
        default:
            return false;
    }
}

// A "+=" keeps the flavour of what it appends to: simple only when the variable is defined and
// every reaching definition other than "+=" is ":=" or "::=" (and there is at least one).
bool appended_value_is_recursive(bool defined, std::size_t not_append, std::size_t not_simple) {
    return !defined || not_append == 0 || not_simple > 0;
}

}  // namespace

bool is_builtin_variable(std::string_view name) {
    return std::binary_search(BUILTIN_VARIABLES.begin(), BUILTIN_VARIABLES.end(), name);
}

bool is_recursive_flavor(std::span<const Assignment> assignments, const Assignment& assignment) {
    if (auto flavor = flavor_of_operator(assignment)) return *flavor;
    Binding binding = reaching_definitions(assignments, assignment.name, assignment.line);
    std::size_t not_append = 0;
    std::size_t not_simple = 0;
    for (std::size_t index : binding.definitions) {
        AssignOp op = assignments[index].op;
        if (op == AssignOp::Append) continue;
        ++not_append;
        if (!is_simple_operator(op)) ++not_simple;
    }
    return appended_value_is_recursive(binding.defined, not_append, not_simple);
}

Binding reaching_definitions(std::span<const Assignment> assignments, std::string_view name, std::size_t line) {
    Binding binding;
    binding.defined = is_builtin_variable(name);
    for (std::size_t i = 0; i < assignments.size(); ++i) {
        const Assignment& assignment = assignments[i];
        if (assignment.name == name && !assignment.targets && assignment.line < line) {
            add_reaching_definition(binding, assignments, i);
        }
    }
    return binding;
}

void add_reaching_definition(Binding& binding, std::span<const Assignment> assignments, std::size_t index) {
    const Assignment& assignment = assignments[index];
    Fold fold = plan_fold(assignment, binding.defined, binding.has_override);
    switch (fold.step) {
        case FoldStep::Ignore:
            return;
        case FoldStep::Append:
            break;
        case FoldStep::Replace:
            binding.definitions.clear();
            break;
        case FoldStep::ReplaceKeepingOverrides:
            std::erase_if(binding.definitions, [&](std::size_t kept) {
                const Assignment& earlier = assignments[kept];
                return !earlier.override || earlier.targets.has_value() != assignment.targets.has_value();
            });
            break;
    }
    binding.definitions.push_back(index);
    binding.defined = binding.defined || fold.defines;
    binding.has_override = binding.has_override || fold.overrides;
}

void RunningFlavors::reserve(std::size_t names) {
    // Reserved room is never touched; the slots are written when made, so they grow instead.
    summaries_.reserve(names);
}

std::size_t RunningFlavors::slot_of(std::string_view name, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.summary == 0 || (slot.hash == hash && summaries_[slot.summary - 1].name == name)) return i;
    }
}

const RunningFlavors::Summary* RunningFlavors::find(std::string_view name, std::uint32_t hash) const {
    if (slots_.empty()) return nullptr;
    const Slot& slot = slots_[slot_of(name, hash)];
    return slot.summary == 0 ? nullptr : &summaries_[slot.summary - 1];
}

void RunningFlavors::grow_slots(std::size_t capacity) {
    slots_.assign(std::max<std::size_t>(capacity, 16), Slot{});
    for (std::size_t index = 0; index < summaries_.size(); ++index) {
        const Summary& summary = summaries_[index];
        slots_[slot_of(summary.name, summary.hash)] = Slot{summary.hash, static_cast<std::uint32_t>(index + 1)};
    }
}

bool RunningFlavors::is_recursive(const Assignment& assignment) const {
    if (auto flavor = flavor_of_operator(assignment)) return *flavor;
    const std::uint32_t hash = name_hash(assignment.name);
    const Summary* found = find(assignment.name, hash);
    if (!found) return appended_value_is_recursive(is_builtin_variable_with_hash(assignment.name, hash), 0, 0);
    const Summary& summary = *found;
    return appended_value_is_recursive(summary.defined,
                                       summary.with_override.not_append + summary.without_override.not_append,
                                       summary.with_override.not_simple + summary.without_override.not_simple);
}

void RunningFlavors::record(const Assignment& assignment) {
    // Only global assignments reach other lines; every one folded here is therefore not
    // target-specific, so keeping "the overrides of the same target-specificity" keeps them all.
    if (assignment.targets) return;
    if ((summaries_.size() + 1) * 2 > slots_.size()) grow_slots(slots_.size() * 2);
    const std::string_view name = assignment.name;
    const std::uint32_t hash = name_hash(name);
    Slot& slot = slots_[slot_of(name, hash)];
    if (slot.summary == 0) {
        Summary& added = summaries_.emplace_back();
        added.name = name;
        added.hash = hash;
        added.defined = is_builtin_variable_with_hash(name, hash);
        slot = Slot{hash, static_cast<std::uint32_t>(summaries_.size())};
    }
    Summary& summary = summaries_[slot.summary - 1];

    Fold fold = plan_fold(assignment, summary.defined, summary.has_override);
    switch (fold.step) {
        case FoldStep::Ignore:
            return;
        case FoldStep::Append:
            break;
        case FoldStep::Replace:
            summary.with_override = {};
            summary.without_override = {};
            break;
        case FoldStep::ReplaceKeepingOverrides:
            summary.without_override = {};
            break;
    }
    Counts& counts = assignment.override ? summary.with_override : summary.without_override;
    if (assignment.op != AssignOp::Append) {
        ++counts.not_append;
        if (!is_simple_operator(assignment.op)) ++counts.not_simple;
    }
    summary.defined = summary.defined || fold.defines;
    summary.has_override = summary.has_override || fold.overrides;
}

}  // namespace oxle::syntax
