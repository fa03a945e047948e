// Federation clock and time operations: each applies the zone operation to every member
// after copy on write (which reverses the members of a shared body). The constraint
// operations remove the members that become empty.
#include <algorithm>

#include "zones/extrapolation.h"
#include "zones/fed.h"

namespace dbm {

namespace {

// Applies op to every member of a private body.
template <class Op>
void forEachMember(fed_data_t* data, Op&& op)
{
    for (fed_node_t* node = data->head; node != nullptr; node = node->next) {
        op(node->zone);
    }
}

// Applies a constraining op (false when the zone became empty) to every member of a
// private body and removes the emptied ones; false when none is left.
template <class Op>
bool constrainMembers(fed_data_t* data, Op&& op)
{
    fed_node_t* prev = nullptr;
    fed_node_t* node = data->head;
    while (node != nullptr) {
        if (!op(node->zone)) {
            node = data->removeAfter(prev);
            continue;
        }
        prev = node;
        node = node->next;
    }
    return data->size != 0;
}

}  // namespace

// --- member-wise transformations ---------------------------------------------------------

void fed_t::delay()
{
    forEachMember(makeUnique(), [](zone_t& z) { z.delay(); });
}

bool fed_t::delayWithin(const clock_constraint_t* ceilings, size_t count)
{
    return constrainMembers(makeUnique(), [ceilings, count](zone_t& z) { return z.delayWithin(ceilings, count); });
}

void fed_t::delayStopped(const uint32_t* stopped)
{
    if (stopped == nullptr) {
        delay();
        return;
    }
    forEachMember(makeUnique(), [stopped](zone_t& z) { z.delayStopped(stopped); });
}

void fed_t::past()
{
    forEachMember(makeUnique(), [](zone_t& z) { z.past(); });
}

void fed_t::pastStopped(const uint32_t* stopped)
{
    if (stopped == nullptr) {
        past();
        return;
    }
    forEachMember(makeUnique(), [stopped](zone_t& z) { z.pastStopped(stopped); });
}

void fed_t::releaseClock(uint32_t k)
{
    forEachMember(makeUnique(), [k](zone_t& z) { z.releaseClock(k); });
}

void fed_t::assignValue(uint32_t k, int32_t v)
{
    forEachMember(makeUnique(), [k, v](zone_t& z) { z.assignValue(k, v); });
}

void fed_t::assignClock(uint32_t k, uint32_t j)
{
    if (k == j) {
        return;
    }
    forEachMember(makeUnique(), [k, j](zone_t& z) { z.assignClock(k, j); });
}

void fed_t::weakenLower(uint32_t k)
{
    forEachMember(makeUnique(), [k](zone_t& z) { z.weakenLower(k); });
}

void fed_t::swapClocks(uint32_t a, uint32_t b)
{
    forEachMember(makeUnique(), [a, b](zone_t& z) { z.swapClocks(a, b); });
}

void fed_t::extrapolateDiagMax(const int32_t* max)
{
    fed_data_t* data = makeUnique();
    const uint32_t n = data->dim;
    forEachMember(data, [n, max](zone_t& z) { dbm_extrapolate_diag_max(z.mutableRaws(), n, max); });
}

void fed_t::extrapolateDiagLU(const int32_t* lower, const int32_t* upper)
{
    fed_data_t* data = makeUnique();
    const uint32_t n = data->dim;
    forEachMember(data, [n, lower, upper](zone_t& z) { dbm_extrapolate_diag_lu(z.mutableRaws(), n, lower, upper); });
}

// --- constraining ------------------------------------------------------------------------

bool fed_t::constrain(uint32_t i, uint32_t j, raw_bound_t b)
{
    return constrainMembers(makeUnique(), [i, j, b](zone_t& z) { return z.constrain(i, j, b); });
}

bool fed_t::constrainToValue(uint32_t k, int32_t v)
{
    return constrainMembers(makeUnique(), [k, v](zone_t& z) { return z.constrainToValue(k, v); });
}

bool fed_t::constrainN(const clock_constraint_t* constraints, size_t count)
{
    if (count == 1) {
        return constrain(constraints[0].i, constraints[0].j, constraints[0].value);
    }
    return constrainMembers(makeUnique(), [constraints, count](zone_t& z) { return z.constrainN(constraints, count); });
}

int32_t fed_t::maxOnClockAxis(uint32_t k)
{
    int32_t largest = 0;
    const uint32_t n = body->dim;
    constrainMembers(makeUnique(), [k, n, &largest](zone_t& z) {
        if (!z.intersectClockAxis(k)) {
            return false;
        }
        largest = std::max(largest, constantOf(z.getRaws()[size_t{k} * n]));
        return true;
    });
    return largest;
}

}  // namespace dbm
