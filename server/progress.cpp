// The figures of a progress report and their JSON fields.
#include "server/progress.h"

#include "base/memory_info.h"
#include "base/process_stats.h"
#include "server/json_writer.h"

// Copies a process sample, a host memory sample and the job's load into one flat record, and
// writes such a record out as JSON fields. No figure is converted on the way, so the units are
// those of the sources.
progress_info figures_of(const base::ProcessStats& stats, const base::MemoryInfo& memory, int32_t load)
{
    progress_info info;
    info.load = load;
    info.vm = stats.virtualSize;
    info.rss = stats.residentSize;
    info.cache = memory.buffersCache;
    // Free memory alone: buffers and page cache are reported apart in cache and are not added
    // here.
    info.avail = memory.physFree;
    info.swap = stats.swappedSize;
    info.swapfree = memory.swapFree;
    info.user = stats.userTime;
    info.sys = stats.systemTime;
    info.timestamp = stats.wallTime;
    return info;
}

void write_progress_info(const progress_info& info, json_writer& writer)
{
    // The load is the one signed figure and goes through the signed writer; the others are
    // uint64_t.
    writer.write_int_field("load", info.load);
    writer.write_uint_field("vm", info.vm);
    writer.write_uint_field("rss", info.rss);
    writer.write_uint_field("cache", info.cache);
    writer.write_uint_field("avail", info.avail);
    writer.write_uint_field("swap", info.swap);
    writer.write_uint_field("swapfree", info.swapfree);
    writer.write_uint_field("user", info.user);
    writer.write_uint_field("sys", info.sys);
    writer.write_uint_field("timestamp", info.timestamp);
}
