// The watch over long work in the zone kernel. A closure, a minimal graph or a negative-cycle
// search over a matrix of dimension n costs n^2 per pivot, so over thousands of clocks one
// operation can run for minutes. From dimension kWatchedDimension on, these loops poll the
// watch installed on the thread once per pivot; below it they run a copy of the loop without
// the poll, chosen once per call.
//
// A poll that throws abandons the operation: the matrix is left part-way, and the zone handle
// that owns it (a private block, never an interned one) discards it as the exception unwinds.
//
// Other long work inside one step polls the same watch: the unrolling of quantifiers in the
// compiler and the evaluation of long byte-code blocks.
#pragma once

#include <cstdint>

namespace dbm {

// At this dimension one pivot relaxes 16,384 entries, against which a poll is nothing.
inline constexpr uint32_t kWatchedDimension = 128;

class work_watch
{
public:
    // Called from inside long kernel loops; may throw to abandon the work.
    virtual void poll() = 0;

protected:
    ~work_watch() = default;
};

// Installs a watch on the calling thread for its own lifetime and restores the one before.
class scoped_work_watch
{
public:
    explicit scoped_work_watch(work_watch& watch);
    ~scoped_work_watch();
    scoped_work_watch(const scoped_work_watch&) = delete;
    scoped_work_watch& operator=(const scoped_work_watch&) = delete;

private:
    work_watch* previous;
};

// Polls the thread's watch; nothing without one.
void pollWorkWatch();

}  // namespace dbm
