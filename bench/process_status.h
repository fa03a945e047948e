// Fields of /proc/self/status for the benchmarks that report memory.
#pragma once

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

}  // namespace bench_status
