// Test support for the decision diagrams: start-up with enough clocks, membership of grid
// points by walking a diagram, structural checks of the canonical form, the paths of a
// diagram as constraint sets, and random unions of zones (from the kernel's test support).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zones/cdd/cdd.h"
#include "zones/tests/dbm_testing.h"
#include "zones/tests/reference_kernel.h"

namespace cdd_testing {

using dbm::testing::Dbm;
using dbm::testing::Grid;
using dbm::testing::Point;

// Starts the package (once per process) and makes sure it knows n clocks.
inline void useClocks(uint32_t n)
{
    cdd_init_quiet();
    if (cdd_clock_count() < n) {
        cdd_add_clocks(static_cast<int>(n - cdd_clock_count()));
    }
}

// p (in units of 1/scale) lies in the set of v: the walk takes, at every node, the first
// interval that contains the node's clock difference.
inline bool member(cdd_value v, const Point& p, int32_t scale)
{
    while (!cdd_is_terminal(v)) {
        const cdd_level_info level = cdd_level(cdd_node_level(v));
        const int64_t d = p[level.clock1] - p[level.clock2];
        const cdd_value mark = v & 1u;
        const uint32_t k = cdd_node_entry_count(v);
        for (uint32_t m = 0; m < k; ++m) {
            const cdd_entry e = cdd_node_entry(v, m);
            if (dbm::testing::satisfies(d, e.bound, scale)) {
                v = e.child ^ mark;
                break;
            }
        }
    }
    return v == cdd_true;
}

inline bool memberOfAny(const std::vector<Dbm>& zones, const Point& p, int32_t scale)
{
    for (const Dbm& z : zones) {
        if (dbm::testing::contains(z, p, scale)) {
            return true;
        }
    }
    return false;
}

// Every node reachable from v obeys the canonical form; the first violation, or "".
inline std::string canonicalViolation(cdd_value v)
{
    if (cdd_is_terminal(v)) {
        return "";
    }
    const uint32_t level = cdd_node_level(v);
    const uint32_t k = cdd_node_entry_count(v);
    if (k < 2) {
        return "node with fewer than two entries";
    }
    for (uint32_t m = 0; m < k; ++m) {
        const cdd_entry e = cdd_node_entry(v, m);
        if (m == 0 && cdd_is_marked(e.child)) {
            return "first child marked";
        }
        if (m > 0 && cdd_node_entry(v, m - 1).child == e.child) {
            return "adjacent children equal";
        }
        if (m > 0 && cdd_node_entry(v, m - 1).bound >= e.bound) {
            return "bounds not increasing";
        }
        if (m + 1 == k && e.bound != dbm::kInfinity) {
            return "last bound not infinity";
        }
        if (e.filler != 0) {
            return "filler not zero";
        }
        if (cdd_node_level(e.child) <= level) {
            return "child not on a greater level";
        }
        const std::string below = canonicalViolation(e.child);
        if (!below.empty()) {
            return below;
        }
    }
    return "";
}

// One bound x_i - x_j ~ b of a path.
struct PathBound
{
    uint32_t i;
    uint32_t j;
    int64_t raw;
};

// Calls f with the bounds of every path from v to cdd_true.
inline void forEachTruePath(cdd_value v, std::vector<PathBound>& path,
                            const std::function<void(const std::vector<PathBound>&)>& f)
{
    if (cdd_is_terminal(v)) {
        if (v == cdd_true) {
            f(path);
        }
        return;
    }
    const cdd_level_info level = cdd_level(cdd_node_level(v));
    const uint32_t k = cdd_node_entry_count(v);
    for (uint32_t m = 0; m < k; ++m) {
        const cdd_entry e = cdd_node_entry(v, m);
        const size_t size = path.size();
        if (e.bound != dbm::kInfinity) {
            path.push_back({level.clock1, level.clock2, e.bound});
        }
        if (m > 0) {
            path.push_back({level.clock2, level.clock1, 1 - int64_t{cdd_node_entry(v, m - 1).bound}});
        }
        forEachTruePath(e.child ^ (v & 1u), path, f);
        path.resize(size);
    }
}

// Some real valuation (negative values allowed) satisfies all bounds: closure of a matrix
// that starts without any bound, not even x_i >= 0.
inline bool satisfiableOverReals(const std::vector<PathBound>& bounds, uint32_t n)
{
    Dbm d(n);
    for (uint32_t j = 1; j < n; ++j) {
        d(0, j) = dbm::kInfinity;
    }
    for (const PathBound& b : bounds) {
        if (b.raw <= INT32_MIN / 2) {
            return false;
        }
        const auto raw = static_cast<dbm::raw_bound_t>(b.raw);
        if (raw < d(b.i, b.j)) {
            d(b.i, b.j) = raw;
        }
    }
    return dbm::reference::closeAll(d.data(), n) && !dbm::testing::isEmptyDbm(d);
}

// A random union of count closed, non-empty zones of dimension n.
inline std::vector<Dbm> randomUnion(dbm::testing::RandomZones& random, uint32_t n, int count, int32_t maxConst)
{
    std::vector<Dbm> zones;
    for (int k = 0; k < count; ++k) {
        zones.push_back(random.closedZone(n, maxConst, 2 + random.uniform(0, 3)));
    }
    return zones;
}

inline cdd_handle diagramOf(const std::vector<Dbm>& zones, uint32_t n)
{
    std::vector<dbm::raw_bound_t> all;
    for (const Dbm& z : zones) {
        all.insert(all.end(), z.b.begin(), z.b.end());
    }
    return cdd_from_dbms(all.data(), zones.size(), n);
}

}  // namespace cdd_testing
