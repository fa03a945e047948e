// The sinks that are not written over the successor record, and the stop reasons.
#include "checker/stop_sinks.h"

namespace checker {

const char stoppedByStopSink[] = "Stopped by StopSink";
const char stoppedByTraceStopSink[] = "Stopped by TraceStopSink";

bool TraceStopSink::put(pipeline::trace_t* item)
{
    trace = *item;
    found = true;
    pipeline::send(*root, pipeline::key::STOP, stoppedByTraceStopSink);
    return true;
}

bool SimpleStop::put(bool* item)
{
    value = *item;
    return value;
}

}  // namespace checker
