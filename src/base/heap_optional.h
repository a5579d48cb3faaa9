#pragma once
// An optional value held on the heap, for a large member that few records have: an absent value
// costs one pointer instead of the value's whole size in every record. It is a value like
// std::optional: copies copy the value, comparison compares values, and it allocates only when
// a value is present.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace oxle {

template <class T>
class HeapOptional {
public:
    HeapOptional() = default;
    HeapOptional(std::nullopt_t) {}
    // From anything a T is made from, implicitly when it converts to T, as std::optional does.
    template <class U = T>
        requires(!std::is_same_v<std::remove_cvref_t<U>, HeapOptional> &&
                 !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> && std::is_constructible_v<T, U &&>)
    explicit(!std::is_convertible_v<U&&, T>) HeapOptional(U&& value)
        : value_(std::make_unique<T>(std::forward<U>(value))) {}
    // Takes over what a std::optional holds, implicitly as for a T.
    HeapOptional(std::optional<T>&& value) : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}
    HeapOptional(const HeapOptional& other) : value_(other ? std::make_unique<T>(*other) : nullptr) {}
    HeapOptional(HeapOptional&&) noexcept = default;

    HeapOptional& operator=(const HeapOptional& other) {
        if (this != &other) value_ = other ? std::make_unique<T>(*other) : nullptr;
        return *this;
    }
    HeapOptional& operator=(HeapOptional&&) noexcept = default;
    HeapOptional& operator=(std::nullopt_t) {
        reset();
        return *this;
    }
    HeapOptional& operator=(const T& value) {
        emplace(value);
        return *this;
    }
    HeapOptional& operator=(T&& value) {
        emplace(std::move(value));
        return *this;
    }

    // The new value is built before the old one goes, so it may be made from the old one.
    template <class... Args>
    T& emplace(Args&&... args) {
        value_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *value_;
    }
    void reset() { value_.reset(); }

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }

    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }

    friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
        return a.has_value() == b.has_value() && (!a || *a == *b);
    }
    template <class U>
        requires(!std::is_same_v<U, HeapOptional> && !std::is_same_v<U, std::nullopt_t>)
    friend bool operator==(const HeapOptional& a, const U& b) {
        return a && *a == b;
    }
    friend bool operator==(const HeapOptional& a, std::nullopt_t) { return !a; }

private:
    std::unique_ptr<T> value_;
};

}  // namespace oxle
