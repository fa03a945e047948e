// Writer, reader and resolution of the transition form.
#include "server/transition_json.h"

#include "model/process.h"
#include "server/json_arrays.h"

#include <stdexcept>

namespace {

// Brackets, commas and numbers go straight to the stream, without the writer's help, so the loop
// puts its own commas. An empty vector gives [].
void write_int_array(std::ostream& out, const std::vector<int32_t>& values)
{
    out.put('[');
    for (size_t k = 0; k < values.size(); ++k) {
        if (k != 0) {
            out.put(',');
        }
        out << values[k];
    }
    out.put(']');
}

}  // namespace

void write_transition_field(json_writer& writer, std::string_view name, const Transition& transition)
{
    writer.write_key(name);
    std::ostream& out = writer.stream();
    out.put('[');
    // The edge array carries no length: a null entry ends it. For the empty transition that entry
    // comes first, the body never runs and the result is [].
    for (Edge* const* edge = transition.edges; *edge != nullptr; ++edge) {
        if (edge != transition.edges) {
            out.put(',');
        }
        writer.open_object();
        writer.write_key("parts");
        write_transition_parts(writer, (*edge)->parts, **edge);
        writer.close_object();
    }
    out.put(']');
}

void write_transition_parts(json_writer& writer, const std::forward_list<Edge::Part>& parts, const Edge& edge)
{
    std::ostream& out = writer.stream();
    out.put('[');
    bool first = true;
    for (const Edge::Part& part : parts) {
        if (!first) {
            out.put(',');
        }
        first = false;
        writer.open_object();
        // The process belongs to the edge, so its parts all carry the same procnum; eid and
        // sel_vals are what can differ between them.
        writer.write_int_field("procnum", edge.process->number);
        writer.write_uint_field("eid", part.number);
        writer.write_key("sel_vals");
        write_int_array(out, part.selectValues);
        writer.close_object();
    }
    out.put(']');
}

void read_transition_field(json_reader& reader, const std::string& name, std::vector<received_edge>& edges)
{
    reader.read_field_name(name);
    // Old contents go only after the name has been read. When a later edge throws, the edges read
    // before it are still in the vector.
    edges.clear();
    read_json_array(reader, [&] {
        received_edge parts;
        reader.expect('{');
        reader.set_first();
        read_transition_parts(reader, "parts", parts);
        reader.expect('}');
        // An object such as {"parts":[]} is refused here, before resolve_transition could look up
        // an edge without parts.
        if (parts.empty()) {
            throw std::logic_error(Edge::invalidEdgeMessage);
        }
        edges.push_back(std::move(parts));
    });
}

void read_transition_parts(json_reader& reader, const std::string& name, received_edge& parts)
{
    reader.read_field_name(name);
    parts.clear();
    read_json_array(reader, [&] {
        Edge::ProtocolPart part;
        reader.expect('{');
        reader.set_first();
        reader.read_int_field("procnum", part.process);
        read_uint_field(reader, "eid", part.number);
        read_int_array_field(reader, "sel_vals", part.selectValues);
        reader.expect('}');
        parts.push_back(std::move(part));
    });
}

Transition resolve_transition(const std::vector<received_edge>& edges, const System& system)
{
    std::vector<Edge*> array;
    // One slot more than there are edges, for the null entry that ends the list.
    array.reserve(edges.size() + 1);
    for (const received_edge& parts : edges) {
        array.push_back(Edge::findByParts(parts, system).get());
    }
    // Pushed even when no edge was received, so that data() then points at a terminator, the form
    // of the empty transition.
    array.push_back(nullptr);
    return Transition::intern(Transition(array.data()));
}
