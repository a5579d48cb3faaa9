#pragma once
// An optional value held on the heap, for a large member that few records have: an absent value
// costs one pointer instead of the value's whole size in every record. It is a value like
// std::optional: copies copy the value, comparison compares values, and it allocates only when
// a value is present.

#include <memory>
#include <optional>
#include <utility>

namespace oxle {

template <class T>
class HeapOptional {
public:
    HeapOptional() = default;
    HeapOptional(std::nullopt_t) {}
    HeapOptional(const T& value) : value_(std::make_unique<T>(value)) {}
    HeapOptional(T&& value) : value_(std::make_unique<T>(std::move(value))) {}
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
    friend bool operator==(const HeapOptional& a, const T& b) { return a && *a == b; }
    friend bool operator==(const HeapOptional& a, std::nullopt_t) { return !a; }

private:
    std::unique_ptr<T> value_;
};

}  // namespace oxle
