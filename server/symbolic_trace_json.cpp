// The symbolic trace writer.
#include "server/symbolic_trace_json.h"

#include "pipeline/trace_replay.h"
#include "server/json_writer.h"
#include "server/symbolic_state_json.h"
#include "server/transition_json.h"

pipeline::Path* link_trace_steps(pipeline::Path& last)
{
    // A loop, not recursion: traces may be long.
    pipeline::Path* step = &last;
    while (step->predecessor != nullptr) {
        step->predecessor->next = step;
        step = step->predecessor.get();
    }
    return step;
}

void write_symbolic_trace(json_writer& writer, const std::shared_ptr<pipeline::Path>& last)
{
    if (last == nullptr) {
        writer.write_null_field("trace");
        return;
    }
    writer.write_key("trace");
    std::ostream& out = writer.stream();
    out.put('[');
    // The walk stops at last: its own forward link may be left over from a longer trace.
    for (const pipeline::Path* step = link_trace_steps(*last);; step = step->next) {
        writer.open_object();
        write_transition_field(writer, "trans", step->transition);
        if (step->state != nullptr) {
            write_symbolic_state_field(writer, "state", *step->state);
        } else {
            writer.write_null_field("state");
        }
        writer.close_object();
        if (step == last.get()) {
            break;
        }
        out.put(',');
    }
    out.put(']');
}
