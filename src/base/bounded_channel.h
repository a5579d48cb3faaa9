#pragma once
// A bounded first-in first-out channel between threads: any number of sending ends, one receiving
// end. A sender blocks while the channel is full; the receiver blocks while it is empty. Each end
// knows when the other side is gone: a send fails once the receiving end is dropped (the value is
// dropped with it), and a receive yields nothing once every sending end is dropped and the
// channel is drained. Ends may be used and dropped on any thread; one end is not shared between
// threads without a lock of the caller's.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace oxle {

namespace channel_detail {

template <class T>
struct State {
    explicit State(std::size_t capacity) : capacity(capacity) {}

    std::mutex mutex;
    std::condition_variable not_empty;
    std::condition_variable not_full;
    std::deque<T> items;
    const std::size_t capacity;
    std::size_t senders = 1;
    bool receiver_alive = true;
};

}  // namespace channel_detail

template <class T>
class ChannelSender {
public:
    ChannelSender(const ChannelSender& other) : state_(other.state_) {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
    }
    ChannelSender(ChannelSender&& other) noexcept : state_(std::move(other.state_)) {}
    ChannelSender& operator=(ChannelSender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~ChannelSender() { release(); }

    // Waits for room, then appends the value; false (value dropped) when the receiver is gone.
    bool send(T value) {
        std::unique_lock lock(state_->mutex);
        state_->not_full.wait(lock, [&] { return !state_->receiver_alive || state_->items.size() < state_->capacity; });
        if (!state_->receiver_alive) return false;
        state_->items.push_back(std::move(value));
        lock.unlock();
        state_->not_empty.notify_one();
        return true;
    }

private:
    template <class U>
    friend struct ChannelEnds;
    explicit ChannelSender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

    void release() {
        if (!state_) return;
        bool last = false;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last) state_->not_empty.notify_all();
        state_.reset();
    }

    std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class ChannelReceiver {
public:
    ChannelReceiver(ChannelReceiver&& other) noexcept : state_(std::move(other.state_)) {}
    ChannelReceiver(const ChannelReceiver&) = delete;
    ChannelReceiver& operator=(const ChannelReceiver&) = delete;
    ChannelReceiver& operator=(ChannelReceiver&&) = delete;
    // Drops what is still waiting and wakes every blocked sender, whose send then fails.
    ~ChannelReceiver() {
        if (!state_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->items);
        }
        state_->not_full.notify_all();
    }

    // The oldest value, waiting for one; none when the channel is empty and has no sender left.
    std::optional<T> receive() {
        std::unique_lock lock(state_->mutex);
        state_->not_empty.wait(lock, [&] { return !state_->items.empty() || state_->senders == 0; });
        if (state_->items.empty()) return std::nullopt;
        T value = std::move(state_->items.front());
        state_->items.pop_front();
        lock.unlock();
        state_->not_full.notify_one();
        return value;
    }

private:
    template <class U>
    friend struct ChannelEnds;
    explicit ChannelReceiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
struct ChannelEnds {
    ChannelSender<T> sender;
    ChannelReceiver<T> receiver;

    // A new channel holding at most `capacity` values (at least 1); copy the sender for more.
    static ChannelEnds make(std::size_t capacity) {
        if (capacity == 0) throw std::logic_error("a bounded channel needs room for one value");
        auto state = std::make_shared<channel_detail::State<T>>(capacity);
        return ChannelEnds{ChannelSender<T>(state), ChannelReceiver<T>(state)};
    }
};

template <class T>
ChannelEnds<T> make_bounded_channel(std::size_t capacity) {
    return ChannelEnds<T>::make(capacity);
}

}  // namespace oxle
