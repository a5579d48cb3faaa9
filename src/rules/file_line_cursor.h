#pragma once
// Look-ups in a map keyed by (file, line) for keys that mostly come in ascending order, as a
// walk over a file's lines or statements asks them: a look-up steps forward a few nodes from the
// last one before it descends the tree again, so a walk over nearby keys costs one pass over the
// map's nodes in memory order rather than a cache-missing descent per key, and any other order
// costs no more than plain look-ups.

#include <map>

#include "project/eval_scope.h"

namespace oxle::rules {

template <class Value>
class FileLineCursor {
public:
    using Map = std::map<project::FileLine, Value>;

    explicit FileLineCursor(const Map& map) : map_(map), at_(map.begin()) {}

    // The value at `key`, or null.
    const Value* find(const project::FileLine& key) {
        const bool behind = at_ != map_.begin() && !(std::prev(at_)->first < key);
        if (behind) {
            at_ = map_.lower_bound(key);
        } else {
            for (int step = 0; at_ != map_.end() && at_->first < key; ++step) {
                if (step == kSteps) {
                    at_ = map_.lower_bound(key);
                    break;
                }
                ++at_;
            }
        }
        if (at_ == map_.end() || key < at_->first) return nullptr;
        return &at_->second;
    }

private:
    static constexpr int kSteps = 8;

    const Map& map_;
    typename Map::const_iterator at_;
};

}  // namespace oxle::rules
