// Process figures; see process_stats.h.
#include "base/process_stats.h"

#include "base/proc_value.h"

#include <algorithm>
#include <sys/resource.h>
#include <sys/time.h>

namespace base {

namespace {

// seconds * 1000 + microseconds / 1000
uint64_t milliseconds(const timeval& t)
{
    // The division drops the part below a millisecond: 2 s and 1999 µs give 2001.
    return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_usec) / 1000;
}

}  // namespace

void ProcessStats::sample()
{
    timeval now{};
    if (gettimeofday(&now, nullptr) == 0) {
        wallTime = milliseconds(now);
    }
    rusage usage{};
    // On a record that is sampled again, an early return leaves the fields not yet reached at
    // their earlier values.
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        return;
    }
    userTime = milliseconds(usage.ru_utime);
    systemTime = milliseconds(usage.ru_stime);
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (file == nullptr) {
        return;
    }
    readSizes(file);
    std::fclose(file);
}

void ProcessStats::readSizes(std::FILE* file)
{
    // The three calls share one file position, so asking for a key after a later-listed one would
    // run to the end of the file and give 0.
    virtualSize = readProcValue(file, "VmSize:");
    residentSize = readProcValue(file, "VmRSS:");
    swappedSize = readProcValue(file, "VmSwap:");
}

void ProcessStats::raiseTo(const ProcessStats& other)
{
    // Each field peaks on its own, so the result can mix figures from different moments.
    virtualSize = std::max(virtualSize, other.virtualSize);
    residentSize = std::max(residentSize, other.residentSize);
    swappedSize = std::max(swappedSize, other.swappedSize);
    userTime = std::max(userTime, other.userTime);
    systemTime = std::max(systemTime, other.systemTime);
    wallTime = std::max(wallTime, other.wallTime);
}

void ProcessStats::updateMaximum()
{
    // Starts at all zeros, so a figure that sample() fails to read stays 0 and leaves the peak as
    // it was.
    ProcessStats current;
    current.sample();
    raiseTo(current);
}

}  // namespace base
