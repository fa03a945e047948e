// The JSON forms of the concrete simulator commands' arguments and of the successor reply.
#include "server/concrete_simulation_json.h"

#include "model/concrete_state.h"
#include "server/concrete_state_json.h"
#include "server/json_fields.h"
#include "server/transition_json.h"

#include <vector>

namespace {

// [","] the name, ':', '{', the fields read_fields reads, '}'.
template <typename ReadFields>
void read_object_field(json_reader& reader, const std::string& name, ReadFields&& read_fields)
{
    reader.read_field_name(name);
    reader.expect('{');
    // The brace just read opens a new object, so the flag is set again for its first field to be
    // read without a leading comma.
    reader.set_first();
    read_fields();
    reader.expect('}');
}

}  // namespace

// Fields are stored as they are read, so an error part way leaves args partly overwritten.
// args.state is dereferenced without a check and must already hold a state.
void read_successor_args(successor_args& args, json_reader& reader)
{
    read_concrete_state_field(reader, "state", *args.state);
    // The sign is not tested here: a delay of -1 is read as it stands, and concrete_successor
    // refuses it.
    reader.read_double_field("delay", args.delay);
    std::vector<received_edge> edges;
    read_transition_field(reader, "edges", edges);
    // The received edges are only a local form; they are resolved through the system that the
    // state points to.
    args.edges = resolve_transition(edges, *args.state->system);
    reader.read_double_field("interval", args.interval);
}

void read_successor_args_field(json_reader& reader, const std::string& name, successor_args& args)
{
    read_object_field(reader, name, [&] { read_successor_args(args, reader); });
}

void read_random_args(json_reader& reader, const std::string& name, random_args& args)
{
    read_object_field(reader, name, [&] {
        read_concrete_state_field(reader, "state", *args.state);
        reader.read_int_field("semantics", args.semantics);
        reader.read_double_field("horizon", args.horizon);
    });
}

void read_horizon_args(json_reader& reader, const std::string& name, horizon_args& args)
{
    read_object_field(reader, name, [&] {
        read_concrete_state_field(reader, "state", *args.state);
        reader.read_double_field("horizon", args.horizon);
    });
}

void write_edge_ranges(const TimedTransition& entry, json_writer& writer)
{
    write_transition_field(writer, "edges", entry.transition);
    writer.write_key("ranges");
    // This is the writer's own stream, so each key must be written directly before its value.
    std::ostream& out = writer.stream();
    write_object_array(writer, entry.ranges, [&](const DelayRange& range) {
        writer.write_key("start");
        write_double(out, range.start);
        writer.write_key("finish");
        write_double(out, range.finish);
    });
}

void write_concrete_successors(const ConcreteSuccessors& successors, json_writer& writer)
{
    // The state goes first, and its invariant is checked only after its values are written. If
    // that throws, the output already holds an unfinished object.
    write_concrete_state_field(writer, "state", *successors.state);
    writer.write_key("transitions");
    write_object_array(writer, successors.transitions,
                       [&writer](const TimedTransition& entry) { write_edge_ranges(entry, writer); });
    writer.write_key("maxDelay");
    write_double(writer.stream(), successors.maxDelay);
    writer.write_key("gantt");
    write_object_array(writer, successors.gantt, [&writer](const GanttValue& value) {
        // The id is written as unsigned, the value as signed.
        writer.write_uint_field("id", value.id);
        writer.write_int_field("value", value.value);
    });
}
