#pragma once
// Top-level expansions of one evaluation walk, kept for reuse while no definition they looked
// up has changed. Generated Makefiles test one variable in hundreds of conditionals with
// assignments to other variables in between; each test would otherwise expand it afresh.
// Owned by the walk and used by one thread. A kept entry stays valid until the next store of
// the same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/string_hash.h"
#include "project/expander.h"

namespace oxle::project {

class ExpansionCache {
public:
    // Call at every change to the definition of `name`.
    void note_change(std::string_view name);

    // The recorded expansion of `text` when no name it looked up has changed since; null otherwise.
    const RecordedExpansion* find(std::string_view text) const;

    // Keeps a complete expansion of a size worth keeping, moving it in, and returns the kept
    // entry; null, leaving `recorded` as it was, when it is not kept.
    const RecordedExpansion* store(std::string_view text, RecordedExpansion&& recorded);

private:
    struct Entry {
        RecordedExpansion recorded;
        std::uint64_t generation = 0;  // the change count when it was recorded
    };

    bool is_current(const Entry& entry) const;
    void watch(const std::vector<std::string>& names);

    std::unordered_map<std::string, Entry, StringHash, std::equal_to<>> entries_;
    // The change count at the last change of each name a kept entry looked up; 0 for none.
    std::unordered_map<std::string, std::uint64_t, StringHash, std::equal_to<>> changed_at_;
    std::uint64_t changes_ = 0;
};

}  // namespace oxle::project
