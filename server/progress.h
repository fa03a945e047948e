// The figures of one progress report and the interface through which a running job
// reports them and learns whether the client wants it interrupted.
#pragma once

#include <cstdint>

class json_writer;

namespace base {
struct MemoryInfo;
struct ProcessStats;
}  // namespace base

struct progress_info
{
    int32_t load = 0;        // the job's "Load" telemetry counter
    uint64_t vm = 0;         // kB, largest sampled virtual size of the process
    uint64_t rss = 0;        // kB, largest sampled resident size
    uint64_t cache = 0;      // kB, host buffers plus page cache
    uint64_t avail = 0;      // kB, host free memory
    uint64_t swap = 0;       // kB, largest sampled swapped-out size of the process
    uint64_t swapfree = 0;   // kB, host free swap
    uint64_t user = 0;       // ms of user CPU time
    uint64_t sys = 0;        // ms of system CPU time
    uint64_t timestamp = 0;  // ms since the epoch
};

class progress_listener
{
public:
    // Reports the figures; true when the job is to be interrupted.
    virtual bool on_progress(const progress_info& info) = 0;
    virtual ~progress_listener() = default;
};

// The figures of a report: the process's sampled figures, the host's memory and the load.
progress_info figures_of(const base::ProcessStats& stats, const base::MemoryInfo& memory, int32_t load);

// The ten fields in the order of progress_info, as plain numbers; the caller writes the
// braces.
void write_progress_info(const progress_info& info, json_writer& writer);
