// Safe timed predecessors of a federation: the points from which some delay reaches a
// member without passing through a bad set, as the timed-game solver propagates winning
// states backwards.
//
// For one good zone Z and one convex bad zone B the predecessors are exactly
//   (past(Z) minus past(B)) u past((past(B) n Z) minus B),
// each part intersected with the invariant when one is given. Against a union of bad zones
// a point must be safe from every one of them; since Z is convex the earliest entry into Z
// then serves for all, so the per-zone results are intersected. Bad zones that do not meet
// past(Z) cannot lie on a path into Z and are skipped.
#include <optional>

#include "zones/fed.h"

namespace dbm {

namespace {

// past(z) intersected with the invariant when given; the empty form when nothing is left.
zone_t pastWithin(const zone_t& z, const raw_bound_t* invariant)
{
    zone_t p = z;
    p.past();
    if (invariant != nullptr) {
        p.intersectRaw(invariant);
    }
    return p;
}

// The federation's past, within the invariant when there is one.
void pastWithin(fed_t& f, const raw_bound_t* invariant)
{
    f.past();
    if (invariant != nullptr && !f.isEmpty()) {
        f.intersectRaw(invariant);
    }
}

// The contribution of the good zone z against the bad zone bad, whose past within the
// invariant is badPast: removes badPast from collected and adds back the past of the points
// of z that lie before bad but not in it.
void avoid(fed_t& collected, const zone_t& z, const zone_t& bad, const zone_t& badPast, const raw_bound_t* invariant)
{
    collected.subtractZone(badPast);
    zone_t before = badPast;
    if (!before.isEmpty()) {
        before.intersect(z);
    }
    fed_t escape = fed_t::fromDifference(before, bad);
    pastWithin(escape, invariant);
    collected.appendAndMerge(escape);
}

}  // namespace

void fed_t::safePredecessor(const fed_t& bad, const raw_bound_t* invariant)
{
    if (body == bad.body) {
        setEmpty();
        return;
    }
    if (bad.body->size == 1) {
        // Our own reference: the bad zone must outlive any change of this federation.
        const zone_t badZone = bad.body->head->zone;
        safePredecessorZone(badZone, invariant);
        return;
    }
    if (bad.body->size == 0) {
        pastWithin(*this, invariant);
        return;
    }
    if (body->size == 0) {
        return;
    }
    const uint32_t n = body->dim;
    fed_t result(n);
    for (const fed_node_t* good = body->head; good != nullptr; good = good->next) {
        const zone_t& z = good->zone;
        const zone_t p = pastWithin(z, invariant);
        fed_t collected(p);
        const fed_node_t* b = bad.body->head;
        if (p.intersects(b->zone)) {
            avoid(collected, z, b->zone, pastWithin(b->zone, invariant), invariant);
        }
        for (b = b->next; b != nullptr && !collected.isEmpty(); b = b->next) {
            if (!p.intersects(b->zone)) {
                continue;
            }
            fed_t safe(p);
            avoid(safe, z, b->zone, pastWithin(b->zone, invariant), invariant);
            if (safe.isEmpty()) {
                collected.setEmpty();
            } else {
                collected.intersectFed(safe);
            }
        }
        result.appendAndMerge(collected);
    }
    swap(result);
}

void fed_t::safePredecessorZone(const zone_t& bad, const raw_bound_t* invariant)
{
    if (bad.isEmpty()) {
        pastWithin(*this, invariant);
        return;
    }
    if (body->size == 0) {
        return;
    }
    const uint32_t n = body->dim;
    fed_t result(n);
    // past(bad) within the invariant, computed when first needed.
    std::optional<zone_t> badPast;
    for (const fed_node_t* good = body->head; good != nullptr; good = good->next) {
        const zone_t p = pastWithin(good->zone, invariant);
        fed_t collected(p);
        if (p.intersects(bad)) {
            if (!badPast) {
                badPast = pastWithin(bad, invariant);
            }
            avoid(collected, good->zone, bad, *badPast, invariant);
        }
        result.appendAndMerge(collected);
    }
    swap(result);
}

}  // namespace dbm
