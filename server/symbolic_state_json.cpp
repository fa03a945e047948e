// Writer and reader of the symbolic state form.
#include "server/symbolic_state_json.h"

#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/variable.h"
#include "server/concrete_state_json.h"
#include "server/json_arrays.h"
#include "server/protocol_errors.h"
#include "server/state_values.h"

#include <algorithm>
#include <vector>

const char* const state_inconsistent_text = "$State_inconsistent_with_current_system";
const char* const dynamic_process_location_text =
    "The symbolic simulator does not support dynamic processes: \"locs\" may give a location only to the "
    "static processes, and 4294967295 (no location) to the processes created at run time";

namespace {

// What "locs" shows for a slot without a location: a process created at run time (by the
// statistical runs of an earlier query) that is not alive in the state. It is the concrete
// form's too, and the reader takes it back as such.
constexpr uint64_t no_location = empty_slot_location;

// What "vars" stands for, in the refusal of a list of another length.
const std::string integers_text = "one for each integer and boolean variable";

[[noreturn]] void throw_inconsistent()
{
    throw protocol::ProtocolError(state_inconsistent_text);
}

}  // namespace

const Process* process_of_slot(const System& system, size_t k)
{
    const size_t static_count = system.layout().processes.size();
    if (k < static_count) {
        return system.layout().processes[k].get();
    }
    if (k - static_count < system.dynamicParts().processes.size()) {
        return system.dynamicParts().processes[k - static_count].get();
    }
    return nullptr;
}

void write_symbolic_state(const SymbolicState& state, json_writer& writer)
{
    std::ostream& out = writer.stream();
    writer.write_key("locs");
    out.put('[');
    for (size_t k = 0; k < state.locations.size(); ++k) {
        if (k != 0) {
            out.put(',');
        }
        const Location* location = state.locations[k];
        out << (location != nullptr ? static_cast<uint64_t>(location->number) : no_location);
    }
    out.put(']');

    writer.write_key("dbm");
    out.put('[');
    if (!state.zone.isEmpty()) {
        bool first = true;
        // ZoneConstraints gives the bounds in the protocol's encoding already.
        for (const ZoneConstraints::Entry entry : ZoneConstraints(*state.zone.begin(), true)) {
            if (!first) {
                out.put(',');
            }
            first = false;
            writer.open_object();
            writer.write_uint_field("i", entry.i);
            writer.write_uint_field("j", entry.j);
            writer.write_int_field("b", entry.bound);
            writer.close_object();
        }
    }
    out.put(']');

    writer.write_key("vars");
    out.put('[');
    // Reading through a context changes nothing; the context only wants a mutable state.
    SymbolicEvalContext context(const_cast<SymbolicState*>(&state));
    bool first = true;
    for (Variable* variable : state.system->layout().intVariables) {
        if (!first) {
            out.put(',');
        }
        first = false;
        out << variable->getValue(context);
    }
    out.put(']');
}

void write_symbolic_state_field(json_writer& writer, std::string_view name, const SymbolicState& state)
{
    writer.write_key(name);
    writer.open_object();
    write_symbolic_state(state, writer);
    writer.close_object();
}

void read_symbolic_state(SymbolicState& state, json_reader& reader)
{
    const System& system = *state.system;
    state.zone.setInit();

    reader.read_field_name("locs");
    size_t slot = 0;
    read_json_array(reader, [&] {
        // Unsigned, so that a slot written without a location reads back; a negative number
        // wraps past every location count.
        uint64_t value = 0;
        reader.read_uint64(value);
        const size_t current = slot++;
        if (current >= system.layout().processes.size() && value == no_location) {
            // A process created at run time that is not alive, or one the system no longer has.
            if (current < state.locations.size()) {
                state.setLocation(static_cast<uint32_t>(current), nullptr);
            }
            return;
        }
        // A slot past the process lists or the state's slots has no process to place.
        const Process* process = process_of_slot(system, current);
        if (process == nullptr || current >= state.locations.size() || value >= process->locations.size()) {
            throw_inconsistent();
        }
        state.setLocation(static_cast<uint32_t>(current), process->locations[static_cast<size_t>(value)]);
    });
    // Every static process must be placed: a shorter list would leave the rest where the
    // initial state has them, a state the client never sent. The slots of processes created
    // at run time may be left out, as the states written before they were made leave them.
    if (slot < system.layout().processes.size()) {
        throw_inconsistent();
    }

    std::vector<dbm::clock_constraint_t> constraints;
    read_dbm_field(reader, "dbm", constraints);
    const uint32_t dimension = state.zone.getDimension();
    for (const dbm::clock_constraint_t& c : constraints) {
        if (c.i >= dimension || c.j >= dimension) {
            throw_inconsistent();
        }
        state.zone.constrain(c.i, c.j, raw_from_protocol_bound(c.value));
    }

    std::vector<int32_t> values;
    read_int_array_field(reader, "vars", values);
    // The writer lists the integer variables: the model's own, then the helpers queries have
    // added since (loop variables over instances created at run time), which a state written
    // before them leaves out and which then keep their values. The meta variables may follow
    // all of them, else they keep the values of the state being filled. Any other count is no
    // state of this model.
    const size_t integers = system.layout().intVariables.size();
    const size_t declared = std::min(system.layout().declaredIntVariables, integers);
    const size_t metas = std::count_if(system.layout().metaVariables.begin(), system.layout().metaVariables.end(),
                                       [](const Variable* variable) { return !variable->name.startsWith('#'); });
    const bool with_metas = metas != 0 && values.size() == integers + metas;
    if (!with_metas && (values.size() < declared || values.size() > integers)) {
        std::string what = integers_text;
        if (declared != integers) {
            what += " (the last " + std::to_string(integers - declared) + ", helpers of queries, may be left out)";
        }
        if (metas != 0) {
            what += " (or " + std::to_string(integers + metas) + " with the meta variables after them)";
        }
        refuse_value_count("vars", values.size(), integers, what);
    }
    SymbolicEvalContext context(&state);
    auto next = values.begin();
    for (auto it = system.layout().intVariables.begin();
         it != system.layout().intVariables.end() && next != values.end(); ++it) {
        assign_in_range(it, context, *next++, "vars");
    }
    for (auto it = system.layout().metaVariables.begin();
         it != system.layout().metaVariables.end() && next != values.end(); ++it) {
        if (!(*it)->name.startsWith('#')) {
            assign_in_range(it, context, *next++, "vars");
        }
    }
}

void refuse_dynamic_locations(const SymbolicState& state)
{
    const size_t statics = state.system->layout().processes.size();
    for (size_t k = statics; k < state.locations.size(); ++k) {
        if (state.locations[k] != nullptr) {
            throw protocol::ProtocolError(dynamic_process_location_text);
        }
    }
}

void read_symbolic_state_field(json_reader& reader, const std::string& name, SymbolicState& state)
{
    reader.read_field_name(name);
    reader.expect('{');
    reader.set_first();
    read_symbolic_state(state, reader);
    reader.expect('}');
}

void read_state_query_args(json_reader& reader, const std::string& name, state_query_args& args)
{
    reader.read_field_name(name);
    reader.expect('{');
    reader.set_first();
    read_symbolic_state_field(reader, "state", *args.state);
    reader.read_string_field("query", args.query);
    reader.expect('}');
}
