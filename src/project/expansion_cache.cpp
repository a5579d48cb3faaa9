#include "project/expansion_cache.h"

#include <algorithm>
#include <utility>

namespace oxle::project {
namespace {

// Entries kept at most, and the largest value, trace and set of names an entry may hold: the
// cache pays for short texts read again and again, and must not hold on to large values.
constexpr std::size_t kMaxEntries = 4096;
constexpr std::size_t kMaxValueBytes = 4096;
constexpr std::size_t kMaxTraceSteps = 64;
constexpr std::size_t kMaxLookups = 64;

bool worth_keeping(const RecordedExpansion& recorded) {
    const Expansion& expansion = recorded.expansion;
    return recorded.complete && (!expansion.value || expansion.value->size() <= kMaxValueBytes) &&
           expansion.trace.size() <= kMaxTraceSteps && recorded.lookups.size() <= kMaxLookups;
}

}  // namespace

void ExpansionCache::note_change(std::string_view name) {
    ++changes_;
    if (changed_at_.empty()) return;
    // Only names that kept entries looked up are watched; an entry kept later was recorded
    // after this change.
    if (const auto found = changed_at_.find(name); found != changed_at_.end()) found->second = changes_;
}

void ExpansionCache::watch(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (!changed_at_.contains(name)) changed_at_.emplace(name, 0);
    }
}

bool ExpansionCache::is_current(const Entry& entry) const {
    return std::ranges::all_of(entry.recorded.lookups, [&](const std::string& name) {
        const auto found = changed_at_.find(name);
        return found == changed_at_.end() || found->second <= entry.generation;
    });
}

const RecordedExpansion* ExpansionCache::find(std::string_view text) const {
    const auto found = entries_.find(text);
    if (found == entries_.end() || !is_current(found->second)) return nullptr;
    return &found->second.recorded;
}

const RecordedExpansion* ExpansionCache::store(std::string_view text, RecordedExpansion&& recorded) {
    if (!worth_keeping(recorded)) return nullptr;
    watch(recorded.lookups);
    if (const auto found = entries_.find(text); found != entries_.end()) {
        found->second = Entry{std::move(recorded), changes_};
        return &found->second.recorded;
    }
    if (entries_.size() >= kMaxEntries) return nullptr;
    watch(recorded.lookups);
    return &entries_.emplace(std::string(text), Entry{std::move(recorded), changes_}).first->second.recorded;
}

}  // namespace oxle::project
