// Exact inclusion between federations: the member-wise tests answer when they can, and a
// subtraction decides the rest (a set is included in another exactly when nothing is left
// after subtracting the other).
#include "zones/dbm.h"
#include "zones/fed.h"

namespace dbm {

bool fed_t::zoneIncludedIn(const zone_t& z, const fed_t& g)
{
    if (z.isEmpty()) {
        return true;
    }
    if (g.isEmpty()) {
        return false;
    }
    if (g.memberContains(z)) {
        return true;
    }
    if (g.size() > 1) {
        fed_t rest = fed_t::fromZone(z);
        rest.subtractFed(g);
        return rest.isEmpty();
    }
    return false;
}

bool fed_t::isSubsetOf(const fed_t& other) const
{
    if (body->size == 0 || body == other.body) {
        return true;
    }
    if (other.body->size == 0) {
        return false;
    }
    if (body->size == 1) {
        return zoneIncludedIn(body->head->zone, other);
    }
    const uint32_t n = body->dim;
    const raw_bound_t* first = other.body->head->zone.getRaws();
    bool inFirst = true;
    for (const fed_node_t* m = body->head; m != nullptr && inFirst; m = m->next) {
        inFirst = (dbm_relation(m->zone.getRaws(), first, n) & relation_subset) != 0;
    }
    if (inFirst) {
        return true;
    }
    if (other.body->size > 1) {
        fed_t rest = *this;
        rest.subtractFed(other);
        return rest.isEmpty();
    }
    return false;
}

relation_t fed_t::exactRelation(const fed_t& other) const
{
    if (body == other.body) {
        return relation_equal;
    }
    if (body->dim != other.body->dim) {
        return relation_different;
    }
    return (isSubsetOf(other) ? relation_subset : 0) | (other.isSubsetOf(*this) ? relation_superset : 0);
}

}  // namespace dbm
