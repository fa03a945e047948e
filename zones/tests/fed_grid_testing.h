// Test support for the exact federation operations: federations from readable constraint
// sets, random federations of a few members, membership of grid points, the members as
// matrices, and the brute-force oracle for safe timed predecessors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zones/fed.h"
#include "zones/tests/dbm_testing.h"
#include "zones/tests/zone_testing.h"

namespace dbm::testing {

using Constraints = std::vector<clock_constraint_t>;

// x_i - x_j <= c and < c, with 0 for the reference clock.
inline clock_constraint_t leq(uint32_t i, uint32_t j, int32_t c)
{
    return {i, j, le(c)};
}
inline clock_constraint_t lss(uint32_t i, uint32_t j, int32_t c)
{
    return {i, j, lt(c)};
}

// Clock 1 alone: lo <= x1 <= hi.
inline Constraints closedInterval(int32_t lo, int32_t hi)
{
    return {leq(0, 1, -lo), leq(1, 0, hi)};
}

// The federation whose members are the zones of the constraint sets, in the given order
// (each becomes a member of its own; contradicting sets are left out).
inline fed_t fedOf(uint32_t n, const std::vector<Constraints>& members)
{
    fed_t f(n);
    fed_data_t* data = f.makeUnique();
    fed_node_t** link = &data->head;
    for (const Constraints& cs : members) {
        zone_t z = zoneOf(n, cs);
        if (z.isEmpty()) {
            continue;
        }
        *link = fed_t::allocNode(nullptr);
        (*link)->zone = z;
        link = &(*link)->next;
        ++data->size;
    }
    return f;
}

inline fed_t fedOf(const std::vector<Dbm>& members)
{
    fed_t f(members.empty() ? 1 : members.front().n);
    fed_data_t* data = f.makeUnique();
    fed_node_t** link = &data->head;
    for (const Dbm& d : members) {
        *link = fed_t::allocNode(nullptr);
        (*link)->zone = zone_t(d.data(), d.n);
        link = &(*link)->next;
        ++data->size;
    }
    return f;
}

inline std::vector<Dbm> membersOf(const fed_t& f)
{
    std::vector<Dbm> out;
    for (const zone_t& z : f) {
        out.push_back(boundsOf(z));
    }
    return out;
}

inline bool inAny(const std::vector<Dbm>& members, const Point& p, int32_t scale)
{
    for (const Dbm& d : members) {
        if (contains(d, p, scale)) {
            return true;
        }
    }
    return false;
}

inline bool inFed(const fed_t& f, const Point& p, int32_t scale)
{
    return inAny(membersOf(f), p, scale);
}

// Structural invariants of a federation: size matches the list, every member is a non-empty
// closed zone of the federation's dimension. The first violation, or "".
inline std::string brokenInvariant(const fed_t& f)
{
    uint64_t count = 0;
    for (const fed_node_t* node = f.getData()->head; node != nullptr; node = node->next) {
        ++count;
        if (node->zone.isEmpty()) {
            return "empty member";
        }
        if (node->zone.getDimension() != f.getDimension()) {
            return "member of another dimension";
        }
        const Dbm d = boundsOf(node->zone);
        if (isEmptyDbm(d) || !isClosed(d)) {
            return "member not closed: " + text(d);
        }
    }
    return count == f.size() ? "" : "size differs from the list";
}

// A random federation of count members of dimension n (closed, non-empty zones).
inline std::vector<Dbm> randomMembers(RandomZones& random, uint32_t n, int count, int32_t maxConst, int tightenings,
                                      bool mayDelay = true)
{
    std::vector<Dbm> out;
    for (int k = 0; k < count; ++k) {
        out.push_back(random.closedZone(n, maxConst, tightenings, mayDelay));
    }
    return out;
}

// The safe timed predecessors by brute force: p qualifies when for some delay d the point
// p + d lies in a good member and in no bad member, and no point p + d' with 0 <= d' <= d
// lies in a bad member. Constraints have integer constants and p lies on the grid of
// 1 / scale, so along the delay line membership changes only at multiples of 1 / scale;
// delays are tried in steps of 1 / (2 * scale), which visits every such instant and a point
// inside every open stretch between them. Delays run until every clock is past limit.
inline bool safeByBruteForce(const std::vector<Dbm>& good, const std::vector<Dbm>& bad, const Point& p, int32_t scale,
                             int32_t limit)
{
    Point q(p.size());
    const int64_t steps = int64_t{2} * scale * (limit + 1);
    for (int64_t d = 0; d <= steps; ++d) {
        for (size_t k = 0; k < p.size(); ++k) {
            q[k] = 2 * p[k] + (k == 0 ? 0 : d);
        }
        if (inAny(bad, q, 2 * scale)) {
            return false;
        }
        if (inAny(good, q, 2 * scale)) {
            return true;
        }
    }
    return false;
}

// The grid of the federation property tests over constants up to maxConst: closure sums
// constants, so differences of clocks reach twice the largest one, and the grid goes beyond
// that for unbounded zones to show their differences (exact up to two clocks).
inline Grid propertyGrid(uint32_t n, int32_t maxConst)
{
    switch (n) {
    case 2: return {2, 6, 3 * maxConst};
    case 3: return {3, 3, 3 * maxConst};
    default: return {n, 2, 2 * maxConst + 1};
    }
}

}  // namespace dbm::testing
