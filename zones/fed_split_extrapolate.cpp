// Extrapolation of a federation by maximal constants for models with diagonal constraints:
// members are first split so that each lies on one side of every diagonal constraint, then
// extrapolated, and then cut back to their side, so that the extrapolation never lets a
// member cross a diagonal guard.
#include "zones/extrapolation.h"
#include "zones/fed.h"
#include "zones/internal/small_buffer.h"

namespace dbm {

void fed_t::splitExtrapolateMax(std::span<const clock_constraint_t> constraints, const int32_t* max)
{
    fed_data_t* data = makeUnique();
    const uint32_t n = data->dim;
    for (const clock_constraint_t& c : constraints) {
        if (data->size == 0) {
            data->reduce(n);
            return;
        }
        fed_node_t* node = data->head;
        while (node != nullptr) {
            const zone_t& z = node->zone;
            if (c.value >= z(c.i, c.j) || contradicts(c.value, z(c.j, c.i))) {
                node = node->next;
                continue;
            }
            // The zone meets both sides, so neither half is empty.
            fed_node_t* inside = allocNode(node->next);
            inside->zone = z;
            inside->zone.constrain(c.i, c.j, c.value);
            node->next = inside;
            node->zone.constrain(c.j, c.i, clampRaw(1 - int64_t{c.value}));
            ++data->size;
            node = inside->next;
        }
    }

    internal::small_buffer<clock_constraint_t, 16> sides(constraints.size());
    fed_node_t* prev = nullptr;
    fed_node_t* node = data->head;
    while (node != nullptr) {
        zone_t& z = node->zone;
        for (size_t k = 0; k < constraints.size(); ++k) {
            sides[k] = z.sideOfConstraint(constraints[k]);
        }
        dbm_extrapolate_max(z.mutableRaws(), n, max);
        bool kept = true;
        for (size_t k = constraints.size(); k-- > 0 && kept;) {
            kept = z.constrain(sides[k]);
        }
        // Each member lies on one side of every constraint, so its sides keep it non-empty;
        // should that ever fail the member goes rather than break the members' invariant.
        if (kept) {
            prev = node;
            node = node->next;
        } else {
            node = data->removeAfter(prev);
        }
    }
    data->reduce(n);
}

}  // namespace dbm
