// Merging of federation members by convex hull, and the intersections that end by merging.
//
// A merge replaces two members A and B by their convex hull H when H adds no point outside
// what the federation covers (level 0: H = A u B). Members are first compared bound by bound
// in one pass over the lower triangle, so that a hull is computed only for pairs that are
// neither separated nor included in each other and that agree on enough rows.
#include <utility>

#include "zones/dbm.h"
#include "zones/fed.h"

namespace dbm {

namespace {

// Bound a on x_r - x_c and bound b on x_c - x_r leave no valuation between them: both are
// finite and their constants add up to less than 0, or to 0 with both bounds strict.
bool separates(raw_bound_t a, raw_bound_t b)
{
    return isFinite(a) && isFinite(b) && int64_t{a} + int64_t{b} - (a & b & 1) <= 0;
}

struct Comparison
{
    bool separated = false;
    bool aInB = true;
    bool bInA = true;
    uint32_t equalRows = 0;
};

Comparison compare(const raw_bound_t* a, const raw_bound_t* b, uint32_t n)
{
    Comparison result;
    for (uint32_t r = 1; r < n; ++r) {
        bool rowEqual = false;
        for (uint32_t c = 0; c < r; ++c) {
            const raw_bound_t arc = a[size_t{r} * n + c];
            const raw_bound_t acr = a[size_t{c} * n + r];
            const raw_bound_t brc = b[size_t{r} * n + c];
            const raw_bound_t bcr = b[size_t{c} * n + r];
            if (separates(arc, bcr) || separates(acr, brc)) {
                result.separated = true;
                return result;
            }
            result.aInB = result.aInB && arc <= brc && acr <= bcr;
            result.bInA = result.bInA && brc <= arc && bcr <= acr;
            rowEqual = rowEqual || (arc == brc && acr == bcr);
        }
        result.equalRows += rowEqual ? 1 : 0;
    }
    return result;
}

// True when the hull h of a and b adds nothing that the level does not allow; the list is
// the one that holds a and b.
bool hullAccepted(const zone_t& h, const fed_node_t* a, const fed_node_t* b, const fed_node_t* list, uint32_t n,
                  int level)
{
    fed_t rest = fed_t::fromZone(h);
    rest.subtractZone(a->zone);
    bool inB = true;
    for (const zone_t& piece : rest) {
        if (!dbm_is_subset(piece.getRaws(), b->zone.getRaws(), n)) {
            inB = false;
            break;
        }
    }
    if (inB) {
        return true;
    }
    if (level == 0) {
        return false;
    }
    rest.subtractZone(b->zone);
    for (const fed_node_t* m = list; m != nullptr; m = m->next) {
        if (rest.isEmpty()) {
            return true;
        }
        if (m == a || m == b) {
            continue;
        }
        if (level == 1) {
            rest.dropIncludedIn(m->zone.getRaws(), n);
        } else {
            rest.subtractZone(m->zone);
        }
    }
    return rest.isEmpty();
}

}  // namespace

void fed_data_t::mergeByHull(uint32_t n, uint64_t start, int level)
{
    if (size <= 1 || size <= start) {
        return;
    }
    // aLink is the link that holds the candidate A; the first member has nothing before it.
    fed_node_t** aLink = &head->next;
    for (uint64_t k = 1; k < start; ++k) {
        aLink = &(*aLink)->next;
    }
    const uint32_t rowsNeeded = level == 0 ? (n > 2 ? n - 2 : 0) : 1;
    while (*aLink != nullptr) {
        fed_node_t* a = *aLink;
        bool aRemoved = false;
        fed_node_t** bLink = &head;
        while (*bLink != a) {
            fed_node_t* b = *bLink;
            if (n <= 1) {
                aRemoved = true;
                break;
            }
            const Comparison cmp = compare(a->zone.getRaws(), b->zone.getRaws(), n);
            if (cmp.separated) {
                bLink = &b->next;
                continue;
            }
            if (cmp.aInB) {
                aRemoved = true;
                break;
            }
            bool removeB = cmp.bInA;
            if (!removeB && cmp.equalRows + (n <= 2 ? 1u : 0u) >= rowsNeeded) {
                zone_t hull = a->zone;
                hull.convexUnion(b->zone);
                if (hullAccepted(hull, a, b, head, n, level)) {
                    a->zone = std::move(hull);
                    removeB = true;
                }
            }
            if (!removeB) {
                bLink = &b->next;
                continue;
            }
            // B goes; when it was A's predecessor, A's link is now B's.
            *bLink = b->next;
            if (aLink == &b->next) {
                aLink = bLink;
            }
            fed_t::freeNode(b);
            --size;
            if (!cmp.bInA) {
                // A grew: compare it with every earlier member again.
                bLink = &head;
            }
        }
        if (aRemoved) {
            *aLink = a->next;
            fed_t::freeNode(a);
            --size;
        } else {
            aLink = &a->next;
        }
    }
}

void fed_t::appendAndMerge(fed_t& other)
{
    const uint64_t old = body->size;
    moveAppendAfter(other);
    body->mergeByHull(body->dim, old, 0);
}

void fed_t::intersectZone(const zone_t& z)
{
    if (z.isEmpty()) {
        setEmpty();
        return;
    }
    if (body->size == 0) {
        return;
    }
    fed_data_t* data = makeUnique();
    data->intersectZone(z, data->dim);
    data->reduce(data->dim);
}

void fed_t::intersectRaw(const raw_bound_t* dbm)
{
    if (body->size == 0) {
        return;
    }
    fed_data_t* data = makeUnique();
    data->intersectRaw(dbm, data->dim);
    data->reduce(data->dim);
}

void fed_t::intersectFed(const fed_t& other)
{
    if (body == other.body) {
        return;
    }
    if (other.body->size == 0) {
        setEmpty();
        return;
    }
    if (body->size == 0) {
        return;
    }
    fed_data_t* data = makeUnique();
    const uint32_t n = data->dim;
    // The intersections with the second and later members of other are collected here,
    // merged as they arrive; this list then takes the one with the first member.
    fed_data_t collected{0, nullptr, 0, n};
    const fed_node_t* first = other.body->head;
    for (const fed_node_t* g = first->next; g != nullptr; g = g->next) {
        fed_data_t copy{data->size, copyNodes(data->head, nullptr), 0, n};
        copy.intersectZone(g->zone, n);
        const uint64_t before = collected.size;
        collected.appendAfter(copy);
        collected.mergeByHull(n, before, 0);
    }
    data->intersectZone(first->zone, n);
    const uint64_t count = collected.size;
    if (count != 0) {
        fed_node_t* last = collected.head;
        while (last->next != nullptr) {
            last = last->next;
        }
        last->next = data->head;
        data->head = collected.head;
        data->size += count;
    }
    data->mergeByHull(n, count, 0);
}

}  // namespace dbm
