// Writer of the concrete run form.
#include "server/concrete_trace_json.h"

#include "concrete/concrete_trace.h"
#include "server/concrete_state_json.h"
#include "server/json_fields.h"
#include "server/json_writer.h"
#include "server/transition_json.h"

// Streams a run field by field into the caller's open object, leaving states and transitions to
// their own writers; nothing here undoes earlier output when one throws.
const char* const concrete_trace_version = "c1";

void write_concrete_trace(const ConcreteTrace& trace, json_writer& writer)
{
    writer.write_field("tolmartraceversion", concrete_trace_version);
    write_concrete_state_field(writer, "init", trace.initial);
    writer.write_key("transitions");
    write_object_array(writer, trace.steps, [&writer](const ConcreteTrace::Step& step) {
        writer.write_key("delay");
        // The number bypasses the writer's field calls and goes to its stream, so it must directly
        // follow its key.
        write_double(writer.stream(), step.delay);
        write_transition_field(writer, "edges", step.transition);
        write_concrete_state_field(writer, "state", step.state);
    });
}
