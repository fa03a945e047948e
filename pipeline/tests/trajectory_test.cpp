// Trajectories of simulate queries: the point simplification offered point by point as a
// recorder offers them, its overflow refusal, and the cleaning of NaN from a job's output.
#include "pipeline/simulation_job.h"
#include "pipeline/trajectory.h"

#include "model/exceptions.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<double, double>>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct Offer
{
    double x;
    double y;
    double resolution;
};

// Offers the points in order as a recorder does, storing {result, x, y} after each call;
// the results in order.
std::vector<bool> offer(Trajectory& t, PendingPoint& pending, const std::vector<Offer>& offers)
{
    std::vector<bool> results;
    for (const Offer& o : offers) {
        const bool stored = t.addPoint(pending, "v", QORL::position_t(3, 4), o.x, o.y, o.resolution);
        pending = {stored, o.x, o.y};
        results.push_back(stored);
    }
    return results;
}

TEST(Trajectory, AddPointSimplifiesAsItGoes)
{
    struct Case
    {
        const char* name;
        std::vector<Offer> offers;
        Points kept;
        std::vector<bool> results;
    };
    const std::vector<Case> cases = {
        {"collinear points shrink to their ends",
         {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}},
         {{0, 0}, {2, 2}},
         {true, true, true}},
        {"a corner at resolution 0 stays",
         {{0, 0, 0}, {1, 0, 0}, {1, 5, 0}},
         {{0, 0}, {1, 0}, {1, 5}},
         {true, true, true}},
        {"points within the resolution collapse into the farthest",
         {{0, 0, 0.1}, {0.05, 1, 0.1}, {0.08, 3, 0.1}},
         {{0, 0}, {0.08, 3}},
         {true, true, true}},
        {"a point equal to the last within 1e-9 is not stored",
         {{0, 0, 0}, {1, 1, 0}, {1 + 1e-10, 1, 0}},
         {{0, 0}, {1, 1}},
         {true, true, false}},
        // The pending point (1, 1) equals the last point exactly: it is not written again.
        {"an equal pending point is not written twice",
         {{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {2, 0, 0}},
         {{0, 0}, {1, 1}, {2, 0}},
         {true, true, false, true}},
        // (1, 1) lies between (0, 0) and (2, 2): swallowed, then written out before (3, 0).
        {"a swallowed point is written out before the next different one",
         {{0, 0, 0}, {2, 2, 0}, {1, 1, 0}, {3, 0, 0}},
         {{0, 0}, {2, 2}, {1, 1}, {3, 0}},
         {true, true, false, true}},
        // Q, P, L and the new point within one resolution step of Q: P gives way.
        {"a turn back within the resolution of the point before",
         {{0, 0, 0.1}, {0.02, 5, 0.1}, {0.04, -5, 0.1}, {0.05, 8, 0.1}},
         {{0, 0}, {0.04, -5}, {0.05, 8}},
         {true, true, true, true}},
        // A location left at 4 (its series steps from 1 to 0 there), then the end of a delay
        // within the resolution: the step stays at 4, where the edge was taken; the swallowed
        // point is written out before the next one.
        {"the foot of a vertical step stays where the step is",
         {{0, 1, 0.1}, {4, 1, 0.1}, {4, 0, 0}, {4.0002, 0, 0.1}, {5, 0, 0.1}},
         {{0, 1}, {4, 1}, {4, 0}, {4.0002, 0}, {5, 0}},
         {true, true, true, false, true}},
        {"a turn back farther than the resolution is appended",
         {{0, 0, 0.01}, {0.02, 5, 0.01}, {0.04, -5, 0.01}, {0.05, 8, 0.01}},
         {{0, 0}, {0.02, 5}, {0.04, -5}, {0.05, 8}},
         {true, true, true, true}},
    };
    for (const Case& c : cases) {
        Trajectory t;
        PendingPoint pending;
        EXPECT_EQ(offer(t, pending, c.offers), c.results) << c.name;
        EXPECT_EQ(t.points, c.kept) << c.name;
    }
}

TEST(Trajectory, NonFiniteValuesAreRefusedWithTheSeriesName)
{
    for (const double y : {inf, -inf, nan}) {
        Trajectory t;
        PendingPoint pending{false, 0.5, 7};
        t.points = {{0, 1}};
        try {
            t.addPoint(pending, "x > 1", QORL::position_t(5, 10), 1.0, y, 0.0);
            FAIL() << y;
        } catch (const CannotEvaluateExpression& e) {
            EXPECT_EQ(std::string(e.what()), "Overflow on observed variable: x > 1");
            EXPECT_EQ(e.getPosition().start, 5U);
            EXPECT_EQ(e.getPosition().end, 10U);
        }
        EXPECT_EQ(t.points, (Points{{0, 1}}));
    }
}

TEST(SimulationJob, DropNaNRemovesNaNPointsEmptyRunsAndEmptySeries)
{
    const auto trajectory = [](Points points) {
        Trajectory t;
        t.points = std::move(points);
        return t;
    };
    const auto series = [](const char* name, bool clock, std::vector<Trajectory> runs) {
        ObservedSeries s(name, nullptr, clock);
        s.runs = std::move(runs);
        return s;
    };
    SimulationJob job;
    job.series = {
        series("only NaN", false, {trajectory({{0, nan}})}),
        series("one empty run", true, {trajectory({}), trajectory({{0, 1}, {1, nan}, {2, 3}})}),
        series("nothing at all", false, {}),
        series("kept", false, {trajectory({{0, 4}}), trajectory({{1, nan}}), trajectory({{2, 5}})}),
    };
    job.dropNaN();
    ASSERT_EQ(job.series.size(), 2U);
    EXPECT_EQ(job.series[0].name, "one empty run");
    EXPECT_TRUE(job.series[0].clock);
    ASSERT_EQ(job.series[0].runs.size(), 1U);
    EXPECT_EQ(job.series[0].runs[0].points, (Points{{0, 1}, {2, 3}}));
    EXPECT_EQ(job.series[1].name, "kept");
    ASSERT_EQ(job.series[1].runs.size(), 2U);
    EXPECT_EQ(job.series[1].runs[0].points, (Points{{0, 4}}));
    EXPECT_EQ(job.series[1].runs[1].points, (Points{{2, 5}}));
}

}  // namespace
