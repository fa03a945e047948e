// The JSON form of a symbolic trace, as query results carry it:
// "trace":[{"trans":[...],"state":{...}}, ...] from the first step to the last, or
// "trace":null when there is none. A trace is reached by its last step; writing it fills
// the steps' forward links.
#pragma once

#include <memory>

class json_writer;

namespace pipeline {
struct Path;
}

// Sets each step's forward link along the predecessors of last; returns the first step.
pipeline::Path* link_trace_steps(pipeline::Path& last);

// [","] "trace":, then null for an empty pointer, else the steps in order. A step without
// a state writes "state":null.
void write_symbolic_trace(json_writer& writer, const std::shared_ptr<pipeline::Path>& last);
