// TOLMAR_EXPENSIVE_ASSERT(condition): a contract too costly for every debug build (a closure
// check over a whole matrix, say). It is evaluated only where TOLMAR_EXPENSIVE_ASSERTS is
// defined, which the sanitized configuration does; elsewhere, release included, it compiles to
// nothing and the condition is not evaluated. A failed check prints the condition and its place
// and aborts, as assert does.
#pragma once

#if defined(TOLMAR_EXPENSIVE_ASSERTS)

#include <cstdio>
#include <cstdlib>

namespace base {
[[noreturn]] inline void expensiveAssertFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: expensive assertion failed: %s\n", file, line, condition);
    std::abort();
}
}  // namespace base

#define TOLMAR_EXPENSIVE_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::base::expensiveAssertFailed(#condition, __FILE__, __LINE__))

#else

#define TOLMAR_EXPENSIVE_ASSERT(condition) static_cast<void>(0)

#endif
