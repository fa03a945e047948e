// The C++ heap of a process held to a budget, for the memory law (server/tests/memory_law_test.cpp)
// and for code that must stay whole when an allocation fails (zones/tests). The
// replacements of the global operator new and delete (memory_budget.cpp) count the bytes
// live; once a budget is set, an allocation that would take the live bytes past it, or that
// comes after the allocations allowed, throws std::bad_alloc, as operator new does when the
// address space is exhausted.
//
// A limit of the address space (RLIMIT_AS) cannot serve the sanitized build: AddressSanitizer
// reserves terabytes of address space for its shadow when the process starts. Its own
// operator new is a weak symbol, so these replacements take its place in the law's executable,
// whose allocations AddressSanitizer still checks through malloc and free.
#pragma once

#include <cstddef>
#include <cstdint>

namespace memory_budget {

// The limit to set when the process next receives SIGUSR1 (the first allocation after the
// signal sets it): from then on at most `bytes` more bytes may be live than were live then, and
// `count` more allocations succeed, every one after them failing. A process that must make
// what it needs first (a server before its first request) is sent the signal once it has.
void limit_on_signal(std::size_t bytes, std::uint64_t count);
// The same limit at once (a limit of the maximal values lifts it).
void limit(std::size_t bytes, std::uint64_t count);
// The most bytes live at once since the limit was set (or since the start), above the bytes
// live when it was set.
std::size_t peak_above_start();
// The allocations made since the limit was set (or since the start).
std::uint64_t made_since_start();

}  // namespace memory_budget
