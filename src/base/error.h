#pragma once
// Errors as values: a message with the chain of contexts that led to it.

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace oxle {

class Error {
public:
    explicit Error(std::string message) { chain_.push_back(std::move(message)); }

    template <class... Args>
    static Error format(fmt::format_string<Args...> pattern, Args&&... args) {
        return Error(fmt::format(pattern, std::forward<Args>(args)...));
    }

    // Wraps this error in an outer context, which is shown first.
    template <class... Args>
    Error context(fmt::format_string<Args...> pattern, Args&&... args) && {
        chain_.insert(chain_.begin(), fmt::format(pattern, std::forward<Args>(args)...));
        return std::move(*this);
    }

    // Outermost context first, the original cause last.
    const std::vector<std::string>& chain() const { return chain_; }
    const std::string& outermost() const { return chain_.front(); }
    const std::string& cause() const { return chain_.back(); }
    std::string to_string() const { return fmt::format("{}", fmt::join(chain_, ": ")); }

    bool operator==(const Error&) const = default;

private:
    std::vector<std::string> chain_;
};

template <class T>
using Result = std::expected<T, Error>;

// Adds a context to the error of a failed result; a success passes through.
template <class T, class... Args>
Result<T> with_context(Result<T> result, fmt::format_string<Args...> pattern, Args&&... args) {
    if (!result) {
        return std::unexpected(std::move(result.error()).context(pattern, std::forward<Args>(args)...));
    }
    return result;
}

}  // namespace oxle
