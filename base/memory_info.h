// The host's memory figures, in kB as /proc/meminfo states them.
#pragma once

#include <cstdint>
#include <cstdio>

namespace base {

struct MemoryInfo
{
    uint64_t physTotal = 0;     // MemTotal
    uint64_t physFree = 0;      // MemFree
    uint64_t buffersCache = 0;  // Buffers + Cached
    uint64_t swapTotal = 0;     // SwapTotal
    uint64_t swapFree = 0;      // SwapFree
    uint64_t virtTotal = 0;     // physTotal + swapTotal
    uint64_t virtFree = 0;      // physFree + swapFree
};

// Fills info from /proc/meminfo; every field is 0 when the file cannot be opened.
void readMemoryInfo(MemoryInfo& info);

// The same from an open file in the /proc/meminfo format, read from its current
// position; keys that the file lists out of the expected order read as 0.
void readMemoryInfo(MemoryInfo& info, std::FILE* file);

}  // namespace base
