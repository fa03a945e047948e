// The lower facets of a federation: for every member and every clock with a non-strict
// lower bound, the face where the clock equals that bound; faces that lie inside another
// member (with its lower bounds made strict, so that faces shared by touching members stay)
// are taken out. A clock that nothing bounds from below in the model (the global time of a
// game) can be left out: its faces are no borders, and its bounds stay in the interiors.
#include "zones/fed.h"

namespace dbm {

fed_t fed_t::lowerFacets(uint32_t ignoredClock) const
{
    const uint32_t n = body->dim;
    if (body->size == 0 || n <= 1) {
        return *this;
    }
    fed_t result(n);
    for (const fed_node_t* m = body->head; m != nullptr; m = m->next) {
        const zone_t& z = m->zone;
        fed_data_t facets{0, nullptr, 0, n};
        for (uint32_t i = 1; i < n; ++i) {
            const raw_bound_t lower = z(0, i);
            if (i == ignoredClock || isStrict(lower)) {
                continue;
            }
            // x_i <= its lower bound: "<= -c" on x_0 - x_i becomes "<= c" on x_i - x_0.
            zone_t face = z;
            if (face.constrain(i, 0, clampRaw(2 - int64_t{lower}))) {
                facets.head = allocNode(facets.head);
                facets.head->zone = std::move(face);
                ++facets.size;
            }
        }
        fed_data_t* data = result.makeUnique();
        const uint64_t before = data->size;
        data->appendAfter(facets);
        data->mergeByHull(n, before, 0);
    }
    if (body->size > 1) {
        for (const fed_node_t* m = body->head; m != nullptr && !result.isEmpty(); m = m->next) {
            zone_t interior = m->zone;
            if (interior.strictLowerBounds()) {
                if (ignoredClock != 0 && ignoredClock < n) interior.weakenLower(ignoredClock);
                result.subtractZone(interior);
            }
        }
    }
    return result;
}

}  // namespace dbm
