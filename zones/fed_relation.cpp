// Member-wise tests between federations and zones: intersection, inclusion in a single
// member and the member-wise relation codes. Exact inclusion is built on subtraction.
#include <algorithm>

#include "zones/dbm.h"
#include "zones/fed.h"
#include "zones/internal/small_buffer.h"

namespace dbm {

bool fed_t::intersects(const fed_t& other) const
{
    if (other.isEmpty()) {
        return false;
    }
    if (body == other.body) {
        return true;
    }
    const uint32_t n = body->dim;
    internal::small_buffer<const raw_bound_t*, 32> others(other.body->size);
    size_t count = 0;
    for (const fed_node_t* g = other.body->head; g != nullptr; g = g->next) {
        others[count++] = g->zone.getRaws();
    }
    for (const fed_node_t* f = body->head; f != nullptr; f = f->next) {
        const raw_bound_t* a = f->zone.getRaws();
        for (size_t k = 0; k < count; ++k) {
            if (dbm_have_intersection(a, others[k], n)) {
                return true;
            }
        }
    }
    return false;
}

bool fed_t::memberContains(const zone_t& z) const
{
    if (z.isEmpty()) {
        return true;
    }
    const uint32_t n = body->dim;
    for (const fed_node_t* m = body->head; m != nullptr; m = m->next) {
        if (dbm_is_subset(z.getRaws(), m->zone.getRaws(), n)) {
            return true;
        }
    }
    return false;
}

relation_t fed_t::relationRaw(const raw_bound_t* dbm, uint32_t n) const
{
    const fed_node_t* m = body->head;
    if (m == nullptr) {
        return relation_subset;
    }
    if (m->next == nullptr) {
        return dbm_relation(m->zone.getRaws(), dbm, n);
    }
    // Included only when every member is; including when some member does.
    relation_t subset = relation_subset;
    relation_t superset = 0;
    for (; m != nullptr; m = m->next) {
        const relation_t r = dbm_relation(m->zone.getRaws(), dbm, n);
        subset &= r;
        superset |= r & relation_superset;
    }
    return subset | superset;
}

relation_t fed_t::relation(const fed_t& other) const
{
    if (body == other.body) {
        return relation_equal;
    }
    if (body->dim != other.body->dim) {
        return relation_different;
    }
    if (isEmpty()) {
        return other.isEmpty() ? relation_equal : relation_subset;
    }
    if (other.isEmpty()) {
        return relation_superset;
    }
    const uint32_t n = body->dim;
    if (other.body->size == 1) {
        return relationRaw(other.body->head->zone.getRaws(), n);
    }
    // Word i: bit 1 when member i of this federation lies in some member of other; word j:
    // bit 0 when member j of other lies in some member of this one.
    const size_t words = std::max(body->size, other.body->size);
    internal::small_buffer<uint32_t, 64> flags(words);
    std::fill(flags.data(), flags.data() + words, 0u);
    size_t i = 0;
    for (const fed_node_t* f = body->head; f != nullptr; f = f->next, ++i) {
        size_t j = 0;
        for (const fed_node_t* g = other.body->head; g != nullptr; g = g->next, ++j) {
            if ((flags[i] & relation_subset) != 0 && (flags[j] & relation_superset) != 0) {
                continue;
            }
            const relation_t r = dbm_relation(f->zone.getRaws(), g->zone.getRaws(), n);
            flags[i] |= r & relation_subset;
            flags[j] |= r & relation_superset;
        }
    }
    relation_t subset = relation_subset;
    for (size_t k = 0; k < body->size; ++k) {
        subset &= flags[k];
    }
    relation_t superset = relation_superset;
    for (size_t k = 0; k < other.body->size; ++k) {
        superset &= flags[k];
    }
    return subset | superset;
}

}  // namespace dbm
