#pragma once
// A hash for unordered containers keyed by std::string that also finds string_view keys
// without building a string.

#include <cstddef>
#include <functional>
#include <string_view>

namespace oxle {

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace oxle
