// Running a piece of a test on a thread with a small stack, so that a walk or a destructor
// whose depth grows with the input overflows there (and the test dies) instead of passing on
// the main thread's large stack.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <pthread.h>

namespace tolmar_test {

// 256 kB: what `ulimit -s 256` leaves a server, and little enough that a recursion of one
// frame per step of a long trace cannot fit.
inline constexpr std::size_t small_stack_bytes = 256 * 1024;

// Runs body on a thread of stack_bytes of stack and waits for it; an exception body throws
// is thrown again here.
inline void on_small_stack(const std::function<void()>& body, std::size_t stack_bytes = small_stack_bytes)
{
    struct job
    {
        const std::function<void()>* body;
        std::exception_ptr failure;
    } work{&body, nullptr};
    pthread_attr_t attributes;
    ASSERT_EQ(0, pthread_attr_init(&attributes));
    ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, stack_bytes));
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            auto* running = static_cast<job*>(argument);
            try {
                (*running->body)();
            } catch (...) {
                running->failure = std::current_exception();
            }
            return nullptr;
        },
        &work);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(0, started);
    ASSERT_EQ(0, pthread_join(thread, nullptr));
    if (work.failure) std::rethrow_exception(work.failure);
}

}  // namespace tolmar_test
