// JSON fields of a progress report.
#include "server/progress.h"

#include "server/json_writer.h"

void write_progress_info(const progress_info& info, json_writer& writer)
{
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
