#pragma once
// A value computed at most once, on first use, even when several threads ask at the same time.

#include <mutex>
#include <optional>
#include <utility>

namespace oxle {

template <class T>
class OnceCell {
public:
    OnceCell() = default;
    // Copying or moving is for a cell no other thread is using, such as a freshly built record.
    OnceCell(const OnceCell& other) : value_(other.value_) { mark_if_filled(); }
    OnceCell(OnceCell&& other) noexcept : value_(std::move(other.value_)) { mark_if_filled(); }
    OnceCell& operator=(const OnceCell&) = delete;
    OnceCell& operator=(OnceCell&&) = delete;

    template <class Init>
    const T& get_or_init(Init&& init) const {
        std::call_once(flag_, [&] { value_.emplace(std::forward<Init>(init)()); });
        return *value_;
    }

private:
    void mark_if_filled() {
        if (value_) std::call_once(flag_, [] {});
    }

    mutable std::once_flag flag_;
    mutable std::optional<T> value_;
};

}  // namespace oxle
