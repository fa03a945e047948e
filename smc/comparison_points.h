// The two sequential tests that decide a comparison Pr[b1](p1) >= Pr[b2](p2) from pairs of
// runs, kept per comparison point (a bound value at which the comparison is decided).
//
// Each pair gives two outcomes at a point: whether the first and the second formula held.
// The agreement test (Wald's test between the agreement rates q0 = 1 - upperDelta and
// q1 = q0 - lowerDelta) decides that the outcomes agree so often that the probabilities count
// as equal; once it has rejected that, only the comparison test can decide the point. The
// comparison test is Wald's test on the odds ratio of the discordant pairs with the
// indifference region [u0, u1]: both its limits move by `slope` with every discordant pair,
// and the wins (the first formula alone held) decide when they leave the band.
#pragma once

#include "base/options.h"

#include <cstdint>

namespace smc {

// What a point's tests have decided.
enum ComparisonState : int32_t {
    UNDECIDED = 0,
    // The agreement test rejected equality; the comparison test goes on.
    DISAGREEING = 1,
    EQUAL = 2,
    FIRST_GREATER = 3,
    FIRST_NOT_GREATER = 4,
};

// The tallies of one comparison point.
struct ComparisonPoint
{
    // Pairs whose outcomes differ; of them those in which only the first formula held.
    uint64_t discordant = 0;
    uint64_t wins = 0;
    uint64_t concordant = 0;
    // The comparison test's acceptance and rejection limits.
    double lower = 0;
    double upper = 0;
    // The agreement test's log-likelihood ratio.
    double agreement = 0;
    int32_t state = UNDECIDED;

    // Equal, first greater or first not greater.
    bool decided() const { return state >= EQUAL; }
};

// The constants of both tests, from the statistical options.
class ComparisonTests
{
public:
    // The agreement test's increments for an agreeing and a disagreeing pair, and its limits.
    double agreeing;
    double disagreeing;
    double acceptBelow;
    double rejectAbove;
    // What both limits of the comparison test grow by with each discordant pair.
    double slope;
    // The comparison test's limits before any pair.
    double lowerStart;
    double upperStart;

    // RuntimeException, checked in this order: 1 - upperDelta outside (0, 1) ("Invalid
    // theta+delta = %g"), that minus lowerDelta outside (0, 1) ("Invalid theta-delta = %g"),
    // u0 <= 0, u1 <= 0, u0 >= u1.
    explicit ComparisonTests(const Options& options);

    // A point with no pair yet.
    ComparisonPoint start() const;

    // The outcomes of one pair at an undecided point (state 0 or 1): the first formula held
    // (first), the second did (second).
    void add(ComparisonPoint& point, bool first, bool second) const;
};

}  // namespace smc
