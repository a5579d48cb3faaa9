#pragma once
// Runs a function on a thread with a small stack, as worker threads of some platforms have, so
// that tests notice recursion that grows with the input.

#include <pthread.h>

#include <cstddef>
#include <functional>

#include <gtest/gtest.h>

namespace oxle::project::testing {

// AddressSanitizer surrounds every local with red zones, which makes each frame several times
// larger than the program's own; the bound under test is the depth, not the frame size.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t kFrameGrowth = 4;
#else
inline constexpr std::size_t kFrameGrowth = 1;
#endif

inline void run_on_small_stack(std::size_t stack_bytes, std::function<void()> body) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack_bytes * kFrameGrowth), 0);
    pthread_t thread;
    auto trampoline = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, trampoline, &body), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

}  // namespace oxle::project::testing
