// Host memory figures; see memory_info.h.
#include "base/memory_info.h"

#include "base/proc_value.h"

namespace base {

// Reads the figures in one forward pass, so the calls must keep the order of the keys in
// /proc/meminfo; the virtual totals are sums of values already read. The overload without a file
// opens and closes it around that pass.
void readMemoryInfo(MemoryInfo& info, std::FILE* file)
{
    info = MemoryInfo{};
    info.physTotal = readProcValue(file, "MemTotal:");
    info.physFree = readProcValue(file, "MemFree:");
    info.buffersCache = readProcValue(file, "Buffers:");
    info.buffersCache += readProcValue(file, "Cached:");
    info.swapTotal = readProcValue(file, "SwapTotal:");
    info.swapFree = readProcValue(file, "SwapFree:");
    info.virtTotal = info.physTotal + info.swapTotal;
    info.virtFree = info.physFree + info.swapFree;
}

void readMemoryInfo(MemoryInfo& info)
{
    info = MemoryInfo{};
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (file == nullptr) {
        return;
    }
    readMemoryInfo(info, file);
    std::fclose(file);
}

}  // namespace base
