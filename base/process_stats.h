// The server process's own memory and time figures: sizes in kB from
// /proc/self/status, CPU times from getrusage and the wall clock, all in ms.
#pragma once

#include <cstdint>
#include <cstdio>

namespace base {

struct ProcessStats
{
    uint64_t virtualSize = 0;   // VmSize, kB
    uint64_t residentSize = 0;  // VmRSS, kB
    uint64_t swappedSize = 0;   // VmSwap, kB
    uint64_t userTime = 0;      // ms of user CPU time
    uint64_t systemTime = 0;    // ms of system CPU time
    uint64_t wallTime = 0;      // ms since the epoch

    // Fills the record: wall-clock time, then CPU times (stops when getrusage fails),
    // then the sizes (stops when /proc/self/status cannot be opened).
    void sample();

    // Samples a fresh record and raises each field of this one to the sampled value
    // where that is larger: the peak figures of a running job.
    void updateMaximum();

    // Raises each field to other's where that is larger.
    void raiseTo(const ProcessStats& other);

    // Reads VmSize, VmRSS and VmSwap, in that order, from a file in the
    // /proc/self/status format; absent keys read as 0.
    void readSizes(std::FILE* file);
};

}  // namespace base
