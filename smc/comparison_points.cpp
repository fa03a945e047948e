// The comparison's two sequential tests: their constants and one pair at one point.
#include "smc/comparison_points.h"

#include "pipeline/errors.h"
#include "smc/statistical_checker.h"

#include <cassert>
#include <cmath>

namespace smc {

ComparisonTests::ComparisonTests(const Options& options)
{
    const double q0 = 1 - options.upperDelta;
    const double q1 = q0 - options.lowerDelta;
    // Both probabilities must lie strictly between 0 and 1, because the logarithms below divide by
    // q0 and 1 - q0 and take q1 and 1 - q1.
    if (q0 <= 0 || q0 >= 1) {
        throw pipeline::QueryError(invalidUpperText(q0));
    }
    if (q1 <= 0 || q1 >= 1) {
        throw pipeline::QueryError(invalidLowerText(q1));
    }
    if (options.u0 <= 0) {
        throw pipeline::QueryError("u0 must be > 0");
    }
    if (options.u1 <= 0) {
        throw pipeline::QueryError("u1 must be > 0");
    }
    // With u0 < u1 the log odds below are positive, so dividing by them keeps the lower start and
    // the upper start in order.
    if (options.u0 >= options.u1) {
        throw pipeline::QueryError("u0 and u1 must respect u0 < u1");
    }
    agreeing = std::log(q1 / q0);
    disagreeing = std::log((1 - q1) / (1 - q0));
    // With alpha and beta 0.05 the thresholds are about -2.94 and 2.94. With q0 0.95 and q1 0.85
    // an agreeing pair adds about -0.11 and a disagreeing one 1.10.
    acceptBelow = std::log(options.beta / (1 - options.alpha));
    rejectAbove = std::log((1 - options.beta) / options.alpha);
    const double odds = std::log(options.u1 / options.u0);
    slope = std::log((1 + options.u1) / (1 + options.u0)) / odds;
    lowerStart = acceptBelow / odds;
    upperStart = rejectAbove / odds;
}

ComparisonPoint ComparisonTests::start() const
{
    ComparisonPoint point;
    point.lower = lowerStart;
    point.upper = upperStart;
    return point;
}

void ComparisonTests::add(ComparisonPoint& point, bool first, bool second) const
{
    assert(!point.decided());
    const bool agree = first == second;
    if (agree) {
        ++point.concordant;
    } else {
        ++point.discordant;
    }
    // Once this test has ended in DISAGREEING it is not run again, while the second test goes on
    // with the discordant pairs.
    if (point.state == UNDECIDED) {
        point.agreement += agree ? agreeing : disagreeing;
        if (acceptBelow >= point.agreement) {
            point.state = EQUAL;
            return;
        }
        if (point.agreement >= rejectAbove) {
            point.state = DISAGREEING;
        }
    }
    if (agree) {
        return;
    }
    point.wins += first ? 1 : 0;
    // Both limits climb by slope per discordant pair and wins by 0 or 1. With u0 0.5, u1 2 and the
    // thresholds at 2.94 either way, slope is 0.5 and the limits start near -2.12 and 2.12: five
    // losses in a row lift the lower one to 0.38, above 0 wins.
    point.lower += slope;
    point.upper += slope;
    if (point.lower >= static_cast<double>(point.wins)) {
        point.state = FIRST_NOT_GREATER;
    } else if (static_cast<double>(point.wins) >= point.upper) {
        point.state = FIRST_GREATER;
    }
}

}  // namespace smc
