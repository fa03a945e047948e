// The JSON form of a successor entry.
#include "server/symbolic_successor.h"

#include "server/json_writer.h"
#include "server/symbolic_state_json.h"
#include "server/transition_json.h"

namespace {

// src, trans and dest; a missing transition or destination is written null.
void write_triple(json_writer& writer, const SymbolicState& source, const Transition* transition,
                  const SymbolicState* destination)
{
    write_symbolic_state_field(writer, "src", source);
    if (transition != nullptr) {
        write_transition_field(writer, "trans", *transition);
    } else {
        writer.write_null_field("trans");
    }
    if (destination != nullptr) {
        write_symbolic_state_field(writer, "dest", *destination);
    } else {
        writer.write_null_field("dest");
    }
}

// One triple per zone of split's federation, each written with a one-zone copy of split in
// the place that split stands (source or destination).
template <typename WriteTriple>
void write_per_zone(const SymbolicState& split, WriteTriple write)
{
    const pooled_state copy(split.cloneDiscrete());
    for (const dbm::zone_t& zone : split.zone) {
        copy->zone.setZone(zone);
        write(*copy);
    }
}

}  // namespace

void write_successor(const symbolic_successor& successor, json_writer& writer)
{
    const SymbolicState& source = *successor.source;
    const Transition* transition = &successor.transition;
    if (successor.destination != nullptr) {
        const SymbolicState& destination = *successor.destination;
        if (destination.zone.size() == 1) {
            write_triple(writer, source, transition, &destination);
        } else {
            write_per_zone(destination,
                           [&](const SymbolicState& one) { write_triple(writer, source, transition, &one); });
        }
    } else if (transition->edges[0] != nullptr) {
        write_triple(writer, source, transition, nullptr);
    } else if (source.zone.size() == 1) {
        write_triple(writer, source, nullptr, nullptr);
    } else {
        write_per_zone(source, [&](const SymbolicState& one) { write_triple(writer, one, nullptr, nullptr); });
    }
}
