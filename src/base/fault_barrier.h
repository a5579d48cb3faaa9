#pragma once
// A fault barrier: an exception out of work on one input (code that should not throw, so a broken
// invariant) becomes a failure of that input, and the program goes on with the others instead of
// ending. Callers put it around the work of one file or one request, never around less.

#include <exception>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace oxle {

// How a contained fault reads in reports and logs.
inline std::string fault_message(std::string_view what) { return "internal error: " + std::string(what); }

// The value of `work`, or the message of the exception it threw.
template <class Work>
auto contain_fault(Work&& work) -> std::expected<std::invoke_result_t<Work>, std::string> {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
            std::forward<Work>(work)();
            return {};
        } else {
            return std::forward<Work>(work)();
        }
    } catch (const std::exception& fault) {
        return std::unexpected(fault_message(fault.what()));
    } catch (...) {
        return std::unexpected(fault_message("an exception of unknown type"));
    }
}

}  // namespace oxle
