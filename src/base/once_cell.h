#pragma once
// A value computed at most once, on first use, even when several threads ask at the same time.

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace oxle {

// Filled under a mutex behind an atomic flag rather than with std::call_once, whose every first
// call ends in a wake-up system call even when no thread waits; cells are filled by the
// thousand per run.
template <class T>
class OnceCell {
public:
    OnceCell() = default;
    // Copying or moving is for a cell no other thread is using, such as a freshly built record.
    OnceCell(const OnceCell& other) : value_(other.value_) { ready_.store(value_.has_value()); }
    OnceCell(OnceCell&& other) noexcept : value_(std::move(other.value_)) { ready_.store(value_.has_value()); }
    OnceCell& operator=(const OnceCell&) = delete;
    OnceCell& operator=(OnceCell&&) = delete;

    // A throwing `init` leaves the cell empty, for a later call to try again.
    template <class Init>
    const T& get_or_init(Init&& init) const {
        if (!ready_.load(std::memory_order_acquire)) {
            std::lock_guard lock(mutex_);
            if (!ready_.load(std::memory_order_relaxed)) {
                value_.emplace(std::forward<Init>(init)());
                ready_.store(true, std::memory_order_release);
            }
        }
        return *value_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::atomic<bool> ready_{false};
    mutable std::optional<T> value_;
};

}  // namespace oxle
