// The walk of the model that reaches the clock constraints of invariants, guards and
// updates.
#include "model/extrapolation_info.h"

#include "model/clock_expressions.h"
#include "model/clock_value_expressions.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"

#include <algorithm>

ExtrapolationInfo::ExtrapolationInfo()
{
    // With this entry present, raise refuses a negative bound for clock 0, so neither of its
    // bounds falls below 0.
    upper[0] = 0;
    lower[0] = 0;
}

void ExtrapolationInfo::visitLocation(Location& location)
{
    // A location without an invariant leaves the record unchanged; otherwise accept leads back to
    // the visit methods below, which fill it.
    if (location.invariant()) {
        location.invariant()->accept(*this);
    }
}

void ExtrapolationInfo::visitEdge(Edge& edge)
{
    if (edge.constraintGuard) {
        edge.constraintGuard->accept(*this);
    }
    if (edge.assign) {
        edge.assign->accept(*this);
    }
}

namespace {

constexpr int32_t minusInfinity = -1073741823;
constexpr int32_t plusInfinity = 1073741823;

// Stores bound only when it exceeds the current one, reading an absent clock as minusInfinity. An
// equal or smaller bound returns false and creates no entry, so repeating a merge reports no
// change.
bool raise(std::map<uint32_t, int32_t>& bounds, uint32_t clock, int32_t bound)
{
    const auto found = bounds.find(clock);
    const int32_t current = found == bounds.end() ? minusInfinity : found->second;
    if (bound <= current) {
        return false;
    }
    bounds[clock] = bound;
    return true;
}

template <typename F>
void forEachClock(const ExpressionAnalyser::indexrange_t& clocks, F&& f)
{
    clocks.forEach([&](int32_t k) { f(static_cast<uint32_t>(k)); });
}

}  // namespace

ExtrapolationInfo::ExtrapolationInfo(const ExtrapolationInfo& source, const ExpressionAnalyser::indexrange_t& from,
                                     const ExpressionAnalyser::indexrange_t& to)
    : ExtrapolationInfo()
{
    // Several source clocks may feed one target, which ends with their maximum: bounds 5 and 8 on
    // clocks 2 and 3, carried to clock 7, give 8.
    const auto carry = [&](const std::map<uint32_t, int32_t>& bounds, std::map<uint32_t, int32_t>& target) {
        for (const auto& [k, v] : bounds) {
            if (from.contains(static_cast<int32_t>(k))) {
                const int32_t bound = v;
                forEachClock(to, [&](uint32_t t) { raise(target, t, bound); });
            }
        }
    };
    carry(source.lower, lower);
    carry(source.upper, upper);
    for (const dbm::clock_constraint_t& c : source.differences) {
        const bool fromI = from.contains(static_cast<int32_t>(c.i));
        const bool fromJ = from.contains(static_cast<int32_t>(c.j));
        // Both ends were copied, so each ordered pair of distinct targets gets the constraint:
        // (2,3,v) carried from {2,3} to {5,6} gives (5,6,v) and (6,5,v). A single target gives
        // none.
        if (fromI && fromJ) {
            forEachClock(to, [&](uint32_t g) {
                forEachClock(to, [&](uint32_t h) {
                    if (g != h) {
                        differences.insert({g, h, c.value});
                    }
                });
            });
        } else if (fromJ) {
            forEachClock(to, [&](uint32_t t) {
                // A target equal to the end that stays would compare a clock with itself, so it is
                // left out.
                if (t != c.i) {
                    differences.insert({c.i, t, c.value});
                }
            });
        } else if (fromI) {
            forEachClock(to, [&](uint32_t t) {
                if (t != c.j) {
                    differences.insert({t, c.j, c.value});
                }
            });
        }
    }
}

bool ExtrapolationInfo::updateUpper(uint32_t clock, int32_t bound)
{
    return raise(upper, clock, bound);
}

bool ExtrapolationInfo::updateLower(uint32_t clock, int32_t bound)
{
    return raise(lower, clock, bound);
}

bool ExtrapolationInfo::merge(const ExtrapolationInfo& other)
{
    return merge(other, {});
}

bool ExtrapolationInfo::merge(const ExtrapolationInfo& other, const ExpressionAnalyser::indexrange_t& excluded)
{
    bool changed = false;
    for (const auto& [k, v] : other.lower) {
        if (!excluded.contains(static_cast<int32_t>(k))) {
            // The update stands before the ||; the other way round, the first change would
            // short-circuit all later updates.
            changed = updateLower(k, v) || changed;
        }
    }
    for (const auto& [k, v] : other.upper) {
        if (!excluded.contains(static_cast<int32_t>(k))) {
            changed = updateUpper(k, v) || changed;
        }
    }
    // Insertion never removes constraints, so a different size afterwards means at least one was
    // new.
    const size_t before = differences.size();
    differences.insert(other.differences.begin(), other.differences.end());
    return changed || differences.size() != before;
}

void ExtrapolationInfo::visitClockExpr(ClockExpr& e)
{
    for (const ClockConstraint& term : e.terms) {
        const auto& a = term.leftClocks;
        const auto& b = term.rightClocks;
        const int32_t low = term.boundRange.low;
        const int32_t high = term.boundRange.high;
        // A bound range may arrive with low above high, so both extremes are taken explicitly.
        const int32_t max = std::max(low, high);
        const int32_t min = std::min(low, high);
        // With no left clocks the term reads -x_b < k or <= k, a lower bound of -k on x_b. The
        // smallest k is the strongest: the range [-7,-3] records 7. For a minimum of 0, only the
        // strict form x_b > 0 is recorded, as x_b >= 0 holds for every clock value.
        if (a.empty()) {
            if (min < 0 || term.strict) {
                forEachClock(b, [&](uint32_t k) { updateLower(k, -min); });
            }
            continue;
        }
        // With no right clocks the term bounds x_a from above, and the largest k covers the whole
        // range: [3,7] records 7.
        if (b.empty()) {
            forEachClock(a, [&](uint32_t k) { updateUpper(k, max); });
            continue;
        }
        // x_a - x_b < k (raw 2k) or <= k (2k + 1) for every k of the bound's range, or the
        // complement x_b - x_a <= -k (-2k + 1) or < -k (-2k); bounds stay far from overflow.
        const auto insertAll = [&](bool complement) {
            // Every pair of distinct clocks gets one constraint per k. For k = 3, a non-strict
            // term gives (i,j,7) and its complement (j,i,-6); a strict one gives (i,j,6) and
            // (j,i,-5).
            forEachClock(a, [&](uint32_t i) {
                forEachClock(b, [&](uint32_t j) {
                    if (i == j) {
                        return;
                    }
                    // The 64-bit counter can step past a high end of INT32_MAX, so the loop ends.
                    for (int64_t k = low; k <= high; ++k) {
                        if (complement) {
                            differences.insert({j, i, static_cast<int32_t>(-2 * k + (term.strict ? 1 : 0))});
                        } else {
                            differences.insert({i, j, static_cast<int32_t>(2 * k + (term.strict ? 0 : 1))});
                        }
                    }
                });
            });
        };
        // The sign of the bound decides which side is recorded, and a range spanning zero takes
        // both branches: [-4,2] raises the left clocks to 2 and the right clocks to 4.
        if (max >= 0) {
            forEachClock(a, [&](uint32_t k) {
                updateLower(k, max);
                updateUpper(k, max);
            });
            insertAll(false);
        }
        if (min <= 0) {
            // A non-strict minimum of 0 only orders the two clocks, so no bound is raised for the
            // right clocks here, but the complement constraints are still inserted.
            if (min < 0 || term.strict) {
                forEachClock(b, [&](uint32_t k) {
                    updateLower(k, -min);
                    updateUpper(k, -min);
                });
            }
            insertAll(true);
        }
    }
}

void ExtrapolationInfo::visitClockSupExpr(ClockSupExpr& e)
{
    forEachClock(e.clocks, [this](uint32_t k) {
        lower.try_emplace(k, plusInfinity);
        upper.try_emplace(k, plusInfinity);
    });
}

void ExtrapolationInfo::visitClockInfExpr(ClockInfExpr& e)
{
    // An infimum needs the same entries in both maps as a supremum over the same clocks.
    visitClockSupExpr(e);
}
