// Writer and reader of the concrete state form, and the collector of the admissible delay.
#include "server/concrete_state_json.h"

#include "model/concrete_state.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "model/variable.h"
#include "model/variable_list.h"
#include "server/json_arrays.h"
#include "server/json_fields.h"
#include "server/protocol_errors.h"
#include "server/state_values.h"
#include "server/symbolic_state_json.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <istream>
#include <ostream>
#include <span>
#include <stdexcept>
#include <vector>

const char* const invariant_not_satisfied_text =
    "The invariant of the concrete state being serialized was not satisfied. Failed invariant: ";
const char* const wrong_location_count_text = "Wrong number of process locations";
const char* const wrong_variable_count_text = "Wrong number of state variable values";
const char* const wrong_fp_variable_count_text = "Wrong number of fp variable values";
const char* const wrong_clock_count_text = "Wrong number of clock values";
const char* const expected_boolean_text = "Expected 'true' or 'false'";

namespace protocol {

bool InvCollectorCtx::tighten(const dbm::clock_constraint_t* constraints, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        const dbm::clock_constraint_t& c = constraints[k];
        // The bound's arithmetic shift keeps the sign of negative bounds.
        if (!collect(c.i, c.j, (c.value & 1) == 0, static_cast<double>(c.value >> 1))) {
            return false;
        }
    }
    return leavesDelay();
}

bool InvCollectorCtx::tightenDouble(uint32_t i, uint32_t j, bool strict, const QORL::position_t*, double bound)
{
    return collect(i, j, strict, bound) && leavesDelay();
}

bool InvCollectorCtx::collect(uint32_t i, uint32_t j, bool strict, double bound)
{
    const double* values = getConcreteState()->getClockValuesConst().first;
    if (i != 0) {
        const double difference = values[i] - values[j];
        // A non-strict bound on a difference of clocks that the state's rounding puts on its
        // bound holds, as the runs that reached the state read it.
        if (difference >= bound && (strict || difference > bound) &&
            (strict || j == 0 || !ConcreteState::differenceRoundsOnto(difference, bound, values[i]))) {
            return false;
        }
        if (j == 0) {
            // An upper bound on clock i: time may pass until the clock reaches it.
            const double remaining = bound - values[i];
            if (upper > remaining) {
                upper = remaining;
                upperStrict = strict;
            } else if (upper == remaining) {
                upperStrict = upperStrict || strict;
            }
        }
        return true;
    }
    // A lower bound -bound on clock j: time must pass until the clock reaches it.
    const double needed = -bound - values[j];
    if (lower < needed) {
        lower = needed;
        lowerStrict = strict;
    } else if (lower == needed) {
        lowerStrict = lowerStrict || strict;
    }
    return true;
}

bool InvCollectorCtx::leavesDelay() const
{
    return lower < upper || (lower == upper && !lowerStrict && !upperStrict);
}

}  // namespace protocol

namespace {

// Whether the variable an iterator reaches is left out of the form. Read without building the
// name, and for a cell of an array from its block, without making the cell's object: a
// state's reply asks it of every variable, and a model may have millions of cells.
template <typename Iterator>
bool hidden(const Iterator& it)
{
    return nameStartsWithAt(it, '#');
}

template <typename Variables>
std::size_t visible_count(const Variables& variables)
{
    std::size_t count = 0;
    for (auto it = variables.begin(); it != variables.end(); ++it) {
        count += hidden(it) ? 0 : 1;
    }
    return count;
}

// The position of the k-th clock's value: its clock number, when that fits the state.
std::size_t clock_position(const System& system, std::size_t k, std::size_t value_count)
{
    const ClockVariable* clock = system.findClock(k);
    if (clock != nullptr && clock->number >= 0 && static_cast<std::size_t>(clock->number) < value_count) {
        return static_cast<std::size_t>(clock->number);
    }
    return k;
}

// The slots [first, end) of the variables of the processes spawned so far, as far as the
// state has them.
struct SpawnedSlots
{
    std::size_t first;
    std::size_t end;
};

SpawnedSlots spawned_ints(const System& system, const ConcreteState& state)
{
    const std::size_t first = system.layout().intSlots;
    return {first,
            std::max(first, std::min<std::size_t>(state.intValues.size(), first + system.dynamicParts().intSlots))};
}

SpawnedSlots spawned_doubles(const System& system, const ConcreteState& state)
{
    const std::size_t first = system.layout().doubleSlots;
    return {first, std::max(first, std::min<std::size_t>(state.doubleValues.size(),
                                                         first + system.dynamicParts().doubleSlots))};
}

// [value, value, ...] of the variables whose names do not begin with "#", then of the slots
// of the variables of spawned processes.
template <typename Variables, typename T, typename WriteValue, typename WriteSlot>
void write_visible(std::ostream& out, const Variables& variables, WriteValue&& write_value, const std::vector<T>& slots,
                   SpawnedSlots spawned, WriteSlot&& write_slot)
{
    out.put('[');
    bool first = true;
    const auto comma = [&] {
        if (!first) {
            out.put(',');
        }
        first = false;
    };
    for (auto it = variables.begin(); it != variables.end(); ++it) {
        if (!hidden(it)) {
            comma();
            write_value(it);
        }
    }
    for (std::size_t slot = spawned.first; slot < spawned.end; ++slot) {
        comma();
        write_slot(slots[slot]);
    }
    out.put(']');
}

// "lim": how long the state may let time pass. Throws for an invariant that does not hold.
void write_delay_limit(const ConcreteState& state, json_writer& writer)
{
    ConcreteState copy(state);
    protocol::InvCollectorCtx collector(&copy);
    uint32_t failing = 0;
    if (!copy.system->checkInvariants(collector, &failing)) {
        const Location* location = copy.getLocation(failing);
        throw std::logic_error(std::string(invariant_not_satisfied_text) + location->writtenInvariant());
    }
    if (!copy.canDelay(nullptr)) {
        collector.upper = 0.0;
        collector.upperStrict = false;
    }
    std::ostream& out = writer.stream();
    writer.write_key("lim");
    writer.open_object();
    writer.write_key("max");
    write_double(out, collector.upper);
    writer.write_key("strict");
    write_bool(out, collector.upperStrict);
    writer.close_object();
}

// The k-th integer slot of the processes spawned so far belongs to the k-th dynamic integer
// variable; a value outside its range is refused as a static one is. Values past those
// variables belong to processes gone and are dropped.
void refuse_spawned_out_of_range(const System& system, std::span<const int32_t> values)
{
    const std::size_t count = std::min(values.size(), system.dynamicParts().intVariables.size());
    for (std::size_t k = 0; k < count; ++k) {
        const Variable* variable = system.dynamicParts().intVariables[k];
        assert(dynamic_cast<const StateVariable*>(variable) != nullptr &&
               static_cast<const StateVariable*>(variable)->slot == system.layout().intSlots + k);
        const ValueRange range{variable->min, variable->max};
        if (!range.contains(values[k])) {
            refuse_value_out_of_range("vars", variable->getName(), values[k], range);
        }
    }
}

template <typename T>
void read_spawned_slots(std::span<const T> values, std::vector<T>& slots, SpawnedSlots spawned)
{
    for (std::size_t k = 0; k < values.size() && spawned.first + k < spawned.end; ++k) {
        slots[spawned.first + k] = values[k];
    }
}

bool read_boolean(json_reader& reader)
{
    std::istream& in = reader.stream();
    in >> std::ws;
    // Only a word can be true or false; a number or a quote is not read as an identifier.
    if (std::isalpha(in.peek()) != 0) {
        const std::string word = read_identifier(in);
        if (word == "true") {
            return true;
        }
        if (word == "false") {
            return false;
        }
    }
    throw json_reader::ParseError(expected_boolean_text);
}

}  // namespace

void write_concrete_state(const ConcreteState& state, json_writer& writer)
{
    const System& system = *state.system;
    std::ostream& out = writer.stream();
    // Reading through a context changes nothing; the context only wants a mutable state.
    ConcreteEvalContext context(const_cast<ConcreteState*>(&state));

    writer.write_key("locs");
    write_array(writer, state.locations, [&out](const Location* location) {
        out << (location != nullptr ? static_cast<uint64_t>(location->number) : empty_slot_location);
    });

    writer.write_key("vars");
    // The model's own: the helpers that queries add later would change the count. Then the
    // slots of the processes spawned so far.
    write_visible(
        out, system.declaredInts(), [&](const auto& it) { out << valueAt(it, context); }, state.intValues,
        spawned_ints(system, state), [&out](int32_t value) { out << value; });
    writer.write_key("fpvars");
    write_visible(
        out, system.layout().fpVariables,
        [&](const auto& it) { write_double(out, (*it)->getDoubleValue(context, nullptr)); }, state.doubleValues,
        spawned_doubles(system, state), [&out](double value) { write_double(out, value); });

    writer.write_key("clocks");
    const auto [values, value_count] = state.getClockValuesConst();
    out.put('[');
    for (std::size_t k = 0; k < value_count; ++k) {
        if (k != 0) {
            out.put(',');
        }
        write_double(out, values[clock_position(system, k, value_count)]);
    }
    out.put(']');

    write_delay_limit(state, writer);
}

void write_concrete_state_field(json_writer& writer, std::string_view name, const ConcreteState& state)
{
    writer.write_key(name);
    writer.open_object();
    write_concrete_state(state, writer);
    writer.close_object();
}

void read_concrete_state(ConcreteState& state, json_reader& reader)
{
    const System& system = *state.system;
    std::vector<uint64_t> locations;
    std::vector<int32_t> integers;
    std::vector<double> doubles;
    std::vector<double> clocks;
    read_uint_array_field(reader, "locs", locations);
    read_int_array_field(reader, "vars", integers);
    read_double_array_field(reader, "fpvars", doubles);
    read_double_array_field(reader, "clocks", clocks);

    // Spawned processes make the counts of the server's own states vary: a state holds the
    // slots and clocks of the processes there were when it was made, and the system may have
    // grown since (a spawn in another state) or lost them (a query ran). Below the static
    // counts, or past them in a model that spawns nothing, no state fits this system.
    const bool spawns = !system.dynamicParts().templates.empty();
    const auto fits = [spawns](std::size_t count, std::size_t statics) {
        return spawns ? count >= statics : count == statics;
    };
    if (!fits(locations.size(), system.layout().processes.size())) {
        throw FatalError(wrong_location_count_text);
    }
    const std::size_t static_integers = visible_count(system.declaredInts());
    if (!fits(integers.size(), static_integers)) {
        throw FatalError(wrong_variable_count_text);
    }
    const std::size_t static_doubles = visible_count(system.layout().fpVariables);
    if (!fits(doubles.size(), static_doubles)) {
        throw FatalError(wrong_fp_variable_count_text);
    }
    const std::size_t static_clocks = system.layout().clocks.size() + system.layout().hybridClocks.size();
    if (!fits(clocks.size(), static_clocks)) {
        throw FatalError(wrong_clock_count_text);
    }

    for (std::size_t slot = 0; slot < locations.size(); ++slot) {
        const uint64_t value = locations[slot];
        // Only a process created at run time can have ended; a static one is always somewhere.
        // A slot the system no longer has must be empty: its process is gone.
        if (value == empty_slot_location && slot >= system.layout().processes.size()) {
            if (slot < state.locations.size()) {
                state.setLocation(static_cast<uint32_t>(slot), nullptr);
            }
            continue;
        }
        const Process* process = slot < state.locations.size() ? process_of_slot(system, slot) : nullptr;
        // Checked before indexing: the client's number may lie past the location list.
        if (process == nullptr || value >= process->locations.size()) {
            throw protocol::ProtocolError(state_inconsistent_text);
        }
        state.setLocation(static_cast<uint32_t>(slot), process->locations[value]);
    }

    // Every clock is read against the reference clock: one that is not 0 is no state. (Other
    // clocks may hold any value: a rate may take a clock below 0.)
    if (!clocks.empty() && clocks[0] != 0.0) {
        refuse_reference_clock(system.layout().clocks.front()->getName(), clocks[0]);
    }

    // The model's meta variables are no part of the form: a state read starts them afresh.
    system.initialiseMetaSlots(state);
    ConcreteEvalContext context(&state);
    auto next_integer = integers.begin();
    const VariableList::Range ints = system.declaredInts();
    for (auto it = ints.begin(); it != ints.end(); ++it) {
        if (!hidden(it)) {
            assign_in_range(it, context, *next_integer++, "vars");
        }
    }
    auto next_double = doubles.begin();
    for (auto it = system.layout().fpVariables.begin(); it != system.layout().fpVariables.end(); ++it) {
        if (!hidden(it)) {
            (*it)->setDoubleValue(context, nullptr, *next_double++);
        }
    }
    // The variables of spawned processes as their slots were written; like their clocks,
    // those of processes spawned since start at 0 and those of processes gone are dropped.
    const std::span<const int32_t> spawned_integers = std::span<const int32_t>(integers).subspan(static_integers);
    refuse_spawned_out_of_range(system, spawned_integers);
    read_spawned_slots(spawned_integers, state.intValues, spawned_ints(system, state));
    read_spawned_slots(std::span<const double>(doubles).subspan(static_doubles), state.doubleValues,
                       spawned_doubles(system, state));
    // The clocks of processes spawned since the state was made start at 0; those of
    // processes gone belong to empty slots and are dropped.
    const std::size_t value_count = state.getClockValuesConst().second;
    for (std::size_t k = 0; k < std::min(clocks.size(), value_count); ++k) {
        state.assignValueDouble(static_cast<uint32_t>(clock_position(system, k, value_count)), nullptr, clocks[k]);
    }

    protocol::InvCollectorCtx scratch(&state);
    read_bound_field(reader, "lim", scratch);
}

void read_concrete_state_field(json_reader& reader, const std::string& name, ConcreteState& state)
{
    reader.read_field_name(name);
    reader.expect('{');
    reader.set_first();
    read_concrete_state(state, reader);
    reader.expect('}');
}

void read_bound_field(json_reader& reader, const std::string& name, protocol::InvCollectorCtx& collector)
{
    reader.read_field_name(name);
    reader.expect('{');
    reader.set_first();
    reader.read_double_field("max", collector.upper);
    reader.read_field_name("strict");
    collector.upperStrict = read_boolean(reader);
    reader.expect('}');
}
