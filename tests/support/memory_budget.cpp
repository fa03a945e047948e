// The replacements of every form of the global operator new and delete, over malloc and free,
// counting the bytes live by the allocator's own size of each block.
#include "tests/support/memory_budget.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <malloc.h>
#include <new>

namespace {

// Counts usable block sizes rather than requested ones, so give can subtract exactly what take
// added without storing a size beside the block.
std::size_t live = 0;
// Set by the signal handler; the next allocation sets the limit.
volatile std::sig_atomic_t signalled = 0;
std::size_t signalled_bytes = std::numeric_limits<std::size_t>::max();
std::uint64_t signalled_count = std::numeric_limits<std::uint64_t>::max();
std::size_t live_at_limit = 0;
// An absolute ceiling on live, not an allowance: a budget of 500 bytes set while 1000 are live
// gives 1500.
std::size_t live_limit = std::numeric_limits<std::size_t>::max();
std::size_t peak = 0;
// Allocations still permitted; the maximum value means unlimited and is not counted down.
std::uint64_t allowed = std::numeric_limits<std::uint64_t>::max();
std::uint64_t made = 0;

void limit_now(std::size_t bytes, std::uint64_t count);

void* take(std::size_t size, std::size_t alignment)
{
    // Several signals before one allocation count as one. The allocation that finds the flag set
    // is already the first one under the new limit.
    if (signalled != 0) {
        signalled = 0;
        limit_now(signalled_bytes, signalled_count);
    }
    // operator new must return a non-null pointer even for size 0, whereas malloc(0) may return
    // null, which would look like a failure below.
    const std::size_t asked = std::max<std::size_t>(size, 1);
    // Usable sizes can exceed what was asked, so live may pass the limit. With live at 104 and a
    // limit of 100, min makes the room 0; a plain subtraction would wrap round to a huge value.
    if (allowed == 0 || asked > live_limit - std::min(live, live_limit)) {
        throw std::bad_alloc();
    }
    ++made;
    if (allowed != std::numeric_limits<std::uint64_t>::max()) --allowed;
    // The size is rounded up to a multiple of the alignment for aligned_alloc: 100 bytes at
    // alignment 64 become 128. Blocks from either call go back through free, so give needs no
    // alignment.
    void* block = alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__
                      ? std::aligned_alloc(alignment, (asked + alignment - 1) / alignment * alignment)
                      : std::malloc(asked);
    if (block == nullptr) throw std::bad_alloc();
    live += malloc_usable_size(block);
    peak = std::max(peak, live);
    return block;
}

void give(void* block) noexcept
{
    if (block == nullptr) return;
    // The size has to be read before free, while the block is still valid.
    live -= malloc_usable_size(block);
    std::free(block);
}

// The nothrow forms report refusal by null, and an exception leaving a noexcept function would
// terminate the program.
void* take_or_null(std::size_t size, std::size_t alignment) noexcept
{
    try {
        return take(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Restarts the measurement as well as the limit: blocks already live form the baseline and do not
// use up the new budget.
void limit_now(std::size_t bytes, std::uint64_t count)
{
    live_at_limit = live;
    peak = live;
    made = 0;
    // Saturates instead of overflowing, so passing the maximum lifts the byte limit.
    live_limit =
        bytes > std::numeric_limits<std::size_t>::max() - live ? std::numeric_limits<std::size_t>::max() : live + bytes;
    allowed = count;
}

void on_signal(int)
{
    // Only the flag is touched here, because a handler may interrupt malloc or the counters'
    // updates midway.
    signalled = 1;
}

}  // namespace

namespace memory_budget {

void limit_on_signal(std::size_t bytes, std::uint64_t count)
{
    // Stored before the handler is installed, so that a signal arriving at once finds the new
    // values.
    signalled_bytes = bytes;
    signalled_count = count;
    struct sigaction action = {};
    action.sa_handler = on_signal;
    // System calls that the signal interrupts are resumed where possible instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
}

void limit(std::size_t bytes, std::uint64_t count)
{
    limit_now(bytes, count);
}

std::size_t peak_above_start()
{
    return peak - std::min(peak, live_at_limit);
}

std::uint64_t made_since_start()
{
    return made;
}

}  // namespace memory_budget

void* operator new(std::size_t size)
{
    // Alignment 0 selects plain malloc in take.
    return take(size, 0);
}
void* operator new[](std::size_t size)
{
    return take(size, 0);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return take_or_null(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return take_or_null(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return take(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return take(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return take_or_null(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return take_or_null(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept
{
    give(block);
}
void operator delete[](void* block) noexcept
{
    give(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    // The size argument is not needed, since give asks the allocator for it.
    give(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    give(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    give(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    give(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    give(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    give(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    give(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    give(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    give(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    give(block);
}
