// Fields of /proc/self/status for the benchmarks that report memory.
#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

namespace bench_status {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when unreadable.
inline double statusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) return std::stod(line.substr(field.size() + 1));
    }
    return 0;
}

// The resident set in kB after the allocator gave its free memory back to the system, so that
// growth measured from it is not hidden by memory that earlier runs freed.
inline double trimmedResidentKiB()
{
    malloc_trim(0);
    return statusKiB("VmRSS");
}

}  // namespace bench_status
