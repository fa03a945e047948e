// Test support for the zone kernel: an owning matrix type, builders from readable
// constraints, random closed DBMs (closed with the scalar reference, not the kernel), and a
// brute-force oracle that evaluates constraint sets on a grid of clock valuations.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "zones/bound.h"
#include "zones/constraint.h"
#include "zones/dbm.h"
#include "zones/tests/reference_kernel.h"

namespace dbm::testing {

struct Dbm
{
    uint32_t n = 0;
    std::vector<raw_bound_t> b;

    explicit Dbm(uint32_t dim) : n(dim), b(size_t{dim} * dim) { dbm_init(b.data(), n); }
    raw_bound_t& operator()(uint32_t i, uint32_t j) { return b[size_t{i} * n + j]; }
    raw_bound_t operator()(uint32_t i, uint32_t j) const { return b[size_t{i} * n + j]; }
    raw_bound_t* data() { return b.data(); }
    const raw_bound_t* data() const { return b.data(); }
    bool operator==(const Dbm&) const = default;
};

inline constexpr raw_bound_t le(int32_t c)
{
    return boundLE(c);
}
inline constexpr raw_bound_t lt(int32_t c)
{
    return boundLS(c);
}

inline std::string boundText(raw_bound_t b)
{
    if (isInfinite(b)) {
        return b == kInfinity ? "inf" : "inf(" + std::to_string(b) + ")";
    }
    return (isStrict(b) ? "<" : "<=") + std::to_string(constantOf(b));
}

inline std::string text(const Dbm& d)
{
    std::ostringstream out;
    for (uint32_t i = 0; i < d.n; ++i) {
        for (uint32_t j = 0; j < d.n; ++j) {
            out << (j ? " " : "") << boundText(d(i, j));
        }
        out << (i + 1 < d.n ? " / " : "");
    }
    return out.str();
}

// The unconstrained DBM tightened by the given bounds, closed by the scalar reference.
inline Dbm closedFrom(uint32_t n, const std::vector<clock_constraint_t>& constraints)
{
    Dbm d(n);
    for (const auto& c : constraints) {
        if (c.value < d(c.i, c.j)) {
            d(c.i, c.j) = c.value;
        }
    }
    reference::closeAll(d.data(), n);
    return d;
}

inline bool isEmptyDbm(const Dbm& d)
{
    for (uint32_t i = 0; i < d.n; ++i) {
        if (d(i, i) < kLeZero) {
            return true;
        }
    }
    return false;
}

// True when d is closed and non-empty (the kernel's own contract check).
inline bool isClosed(const Dbm& d)
{
    return dbm_is_closed(d.data(), d.n);
}

struct RandomZones
{
    std::mt19937 rng;
    explicit RandomZones(uint32_t seed) : rng(seed) {}

    int32_t uniform(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }

    // A random constraint x_i - x_j ~ c with |c| <= maxConst (lower bounds of clocks at
    // most 0 are kept so that they say something).
    clock_constraint_t constraint(uint32_t n, int32_t maxConst)
    {
        uint32_t i = static_cast<uint32_t>(uniform(0, static_cast<int32_t>(n) - 1));
        uint32_t j = static_cast<uint32_t>(uniform(0, static_cast<int32_t>(n) - 2));
        if (j >= i) {
            ++j;
        }
        int32_t c = uniform(-maxConst, maxConst);
        if (i == 0) {
            c = -std::abs(c);
        } else if (j == 0) {
            c = std::abs(c);
        }
        return {i, j, chance(0.5) ? le(c) : lt(c)};
    }

    std::vector<clock_constraint_t> constraints(uint32_t n, int32_t maxConst, int count)
    {
        std::vector<clock_constraint_t> out;
        for (int k = 0; k < count && n > 1; ++k) {
            out.push_back(constraint(n, maxConst));
            // Equalities make zero cycles, the interesting case for minimal graphs.
            if (chance(0.15)) {
                out.back().value |= 1;
                const clock_constraint_t c = out.back();
                out.push_back({c.j, c.i, le(-constantOf(c.value))});
            }
        }
        return out;
    }

    // A closed, non-empty DBM: random constraints, each kept only when the zone stays
    // non-empty. With mayDelay some zones lose their upper bounds.
    Dbm closedZone(uint32_t n, int32_t maxConst, int tightenings, bool mayDelay = true)
    {
        Dbm d(n);
        for (int k = 0; k < tightenings && n > 1; ++k) {
            const clock_constraint_t c = constraint(n, maxConst);
            if (c.value >= d(c.i, c.j)) {
                continue;
            }
            Dbm next = d;
            next(c.i, c.j) = c.value;
            if (reference::closeAll(next.data(), n) && !isEmptyDbm(next)) {
                d = next;
            }
        }
        if (mayDelay && chance(0.2)) {
            for (uint32_t i = 1; i < n; ++i) {
                d(i, 0) = kInfinity;
            }
            reference::closeAll(d.data(), n);
        }
        return d;
    }
};

// Clock valuations on a grid: coordinates are integers in units of 1/scale, from 0 to
// range * scale; entry 0 is the reference clock, always 0.
struct Grid
{
    uint32_t n;     // dimension
    int32_t scale;  // points per unit
    int32_t range;  // largest coordinate in units
};

using Point = std::vector<int64_t>;

template <class F>
void forEachPoint(const Grid& grid, F&& f)
{
    Point p(grid.n, 0);
    const int64_t top = int64_t{grid.range} * grid.scale;
    if (grid.n <= 1) {
        f(p);
        return;
    }
    while (true) {
        f(p);
        uint32_t k = 1;
        while (k < grid.n && p[k] == top) {
            p[k++] = 0;
        }
        if (k == grid.n) {
            return;
        }
        ++p[k];
    }
}

// diff (in grid units) satisfies raw bound b scaled by scale.
inline bool satisfies(int64_t diff, raw_bound_t b, int32_t scale)
{
    if (isInfinite(b)) {
        return true;
    }
    const int64_t c = int64_t{constantOf(b)} * scale;
    return isStrict(b) ? diff < c : diff <= c;
}

// p lies in the set of valuations that satisfy every bound of d (diagonal left out).
inline bool contains(const Dbm& d, const Point& p, int32_t scale)
{
    for (uint32_t i = 0; i < d.n; ++i) {
        for (uint32_t j = 0; j < d.n; ++j) {
            if (i != j && !satisfies(p[i] - p[j], d(i, j), scale)) {
                return false;
            }
        }
    }
    return true;
}

inline bool satisfiesAll(const std::vector<clock_constraint_t>& cs, const Point& p, int32_t scale)
{
    for (const auto& c : cs) {
        if (!satisfies(p[c.i] - p[c.j], c.value, scale)) {
            return false;
        }
    }
    return true;
}

// An interval of reals in grid units with open or closed ends; empty when lo > hi or they
// meet at an open end.
struct Interval
{
    int64_t lo = INT64_MIN / 4;
    bool loOpen = false;
    int64_t hi = INT64_MAX / 4;
    bool hiOpen = false;

    void atLeast(int64_t v, bool open)
    {
        if (v > lo || (v == lo && open)) {
            lo = v;
            loOpen = open;
        }
    }
    void atMost(int64_t v, bool open)
    {
        if (v < hi || (v == hi && open)) {
            hi = v;
            hiOpen = open;
        }
    }
    bool empty() const { return lo > hi || (lo == hi && (loOpen || hiOpen)); }
};

// Some real t >= 0 moves p into d when every clock not in stopped (x_0 never moves) goes
// by direction * t: direction -1 asks whether p is a time successor of a point of d, +1
// whether it is a time predecessor.
inline bool reachableByTime(const Dbm& d, const Point& p, int direction, int32_t scale,
                            const std::vector<bool>& stopped = {})
{
    auto moves = [&](uint32_t k) { return k != 0 && (k >= stopped.size() || !stopped[k]); };
    Interval t;
    t.atLeast(0, false);
    for (uint32_t i = 0; i < d.n; ++i) {
        for (uint32_t j = 0; j < d.n; ++j) {
            const raw_bound_t b = d(i, j);
            if (i == j || isInfinite(b)) {
                continue;
            }
            // (p_i - p_j) + a * t ~ c
            const int a = direction * ((moves(i) ? 1 : 0) - (moves(j) ? 1 : 0));
            const int64_t c = int64_t{constantOf(b)} * scale;
            const int64_t diff = p[i] - p[j];
            if (a == 0) {
                if (!satisfies(diff, b, scale)) {
                    return false;
                }
            } else if (a > 0) {
                t.atMost(c - diff, isStrict(b));
            } else {
                t.atLeast(diff - c, isStrict(b));
            }
        }
    }
    return !t.empty();
}

// Some real value y for clock k puts p[k := y] into d.
inline bool someValueFor(const Dbm& d, const Point& p, uint32_t k, int32_t scale)
{
    Interval y;
    for (uint32_t i = 0; i < d.n; ++i) {
        for (uint32_t j = 0; j < d.n; ++j) {
            const raw_bound_t b = d(i, j);
            if (i == j || isInfinite(b)) {
                continue;
            }
            const int64_t c = int64_t{constantOf(b)} * scale;
            if (i == k) {
                y.atMost(c + p[j], isStrict(b));
            } else if (j == k) {
                y.atLeast(p[i] - c, isStrict(b));
            } else if (!satisfies(p[i] - p[j], b, scale)) {
                return false;
            }
        }
    }
    return !y.empty();
}

inline std::string pointText(const Point& p, int32_t scale)
{
    std::ostringstream out;
    out << "(";
    for (size_t k = 1; k < p.size(); ++k) {
        out << (k > 1 ? ", " : "") << static_cast<double>(p[k]) / scale;
    }
    out << ")";
    return out.str();
}

// Compares a membership test with its oracle on every grid point; the first point where
// they disagree, described, or nothing.
template <class Predicate>
bool anyPoint(const Grid& grid, Predicate&& predicate)
{
    bool found = false;
    forEachPoint(grid, [&](const Point& p) { found = found || predicate(p); });
    return found;
}

template <class Actual, class Expected>
std::optional<std::string> firstDisagreement(const Grid& grid, Actual&& actual, Expected&& expected)
{
    std::optional<std::string> found;
    forEachPoint(grid, [&](const Point& p) {
        if (found) {
            return;
        }
        const bool a = actual(p);
        const bool e = expected(p);
        if (a != e) {
            found = "at " + pointText(p, grid.scale) + ": kernel " + (a ? "contains" : "excludes") + ", oracle " +
                    (e ? "contains" : "excludes");
        }
    });
    return found;
}

}  // namespace dbm::testing
