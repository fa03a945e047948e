// Run filters: which samples the heap and sweep filters keep, in which order, with which
// values; NaN points and values; a capacity of 0.
#include "learning/run_filters.h"
#include "learning/state_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

namespace {

using learning::FilterSample;
using learning::HeapFilter;
using learning::StateKey;
using learning::SweepFilter;

const double NaN = std::numeric_limits<double>::quiet_NaN();

StateKey pointOf(std::initializer_list<double> values)
{
    StateKey key{values.size() == 0 ? nullptr : std::make_shared<double[]>(values.size()), values.size()};
    size_t i = 0;
    for (const double v : values) {
        key.values[i++] = v;
    }
    return key;
}

// Distinct action identities; never dereferenced.
Edge* action(int n)
{
    static char edges[8];
    return reinterpret_cast<Edge*>(&edges[n]);
}

std::vector<double> valuesOf(const learning::FilterBase& filter)
{
    std::vector<double> out;
    for (const FilterSample& s : filter.samples()) {
        out.push_back(s.value);
    }
    return out;
}

TEST(HeapFilterTest, KeepsTheBestUpToCapacityNewestFirstAmongEquals)
{
    HeapFilter filter;
    const StateKey p = pointOf({1.0});
    filter.add(p, action(0), 2, true, 5.0);
    filter.add(p, action(1), 2, true, 3.0);
    filter.add(p, action(2), 2, true, 4.0);
    EXPECT_EQ(valuesOf(filter), (std::vector<double>{3.0, 4.0}));
    EXPECT_EQ(filter.samples()[1].action, action(2));

    // An equal value replaces the worst one.
    filter.add(p, action(3), 2, true, 4.0);
    EXPECT_EQ(valuesOf(filter), (std::vector<double>{3.0, 4.0}));
    EXPECT_EQ(filter.samples()[1].action, action(3));

    filter.add(p, action(4), 2, true, 9.0);
    EXPECT_EQ(valuesOf(filter), (std::vector<double>{3.0, 4.0}));
    EXPECT_EQ(filter.offered, 5u);
    // The sample shares the caller's point array.
    EXPECT_EQ(filter.samples()[0].point.get(), p.values.get());
    EXPECT_EQ(filter.samples()[0].length, 1u);

    filter.finish(2, true);
    EXPECT_EQ(valuesOf(filter), (std::vector<double>{3.0, 4.0}));
    EXPECT_EQ(filter.offered, 5u);
}

TEST(HeapFilterTest, EqualValuesNewestFirstBelowCapacity)
{
    HeapFilter filter;
    for (int n = 0; n < 3; ++n) {
        filter.add(pointOf({}), action(n), 10, false, 1.0);
    }
    ASSERT_EQ(filter.samples().size(), 3u);
    EXPECT_EQ(filter.samples()[0].action, action(2));
    EXPECT_EQ(filter.samples()[2].action, action(0));
}

TEST(HeapFilterTest, MaximiseFinishKeepsTheBetterHalfOfWhatWasOffered)
{
    HeapFilter filter;
    for (const double v : {2.0, 8.0, 5.0}) {
        filter.add(pointOf({}), nullptr, 100, false, v);
    }
    EXPECT_EQ(valuesOf(filter), (std::vector<double>{8.0, 5.0, 2.0}));
    filter.finish(100, false);
    EXPECT_EQ(valuesOf(filter), (std::vector<double>{8.0}));
    EXPECT_EQ(filter.offered, 3u);
}

TEST(HeapFilterTest, NaNIsNeverDroppedAndGoesFirst)
{
    HeapFilter filter;
    filter.add(pointOf({}), nullptr, 2, true, 1.0);
    filter.add(pointOf({}), nullptr, 2, true, 2.0);
    filter.add(pointOf({}), action(1), 2, true, NaN);
    ASSERT_EQ(filter.samples().size(), 2u);
    EXPECT_TRUE(std::isnan(filter.samples()[0].value));
    EXPECT_EQ(filter.samples()[1].value, 1.0);
}

TEST(RunFilterTest, CapacityZeroKeepsNothing)
{
    HeapFilter heap;
    SweepFilter sweep;
    for (const double v : {3.0, 1.0, 2.0}) {
        heap.add(pointOf({v}), nullptr, 0, true, v);
        sweep.add(pointOf({v}), nullptr, 0, true, v);
    }
    EXPECT_TRUE(heap.samples().empty());
    EXPECT_EQ(heap.offered, 3u);
    heap.finish(0, true);
    sweep.finish(0, true);
    EXPECT_TRUE(heap.samples().empty());
    EXPECT_TRUE(sweep.samples().empty());
}

TEST(SweepFilterTest, ValuesBecomeDistancesToTheBestEarlierDominator)
{
    struct Case
    {
        bool minimize;
        std::vector<double> values;  // of points (1), (2), (3)
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        // (2) is dominated by (1): 7 - min(7, 10) = 0; (3) only by (1): 12 - 10 = 2.
        {true, {10.0, 7.0, 12.0}, {0.0, 0.0, 2.0}},
        // Maximise: (2) gets 3 - max(3, 10) = -7, (3) 12 - max(12, 10) = 0.
        {false, {10.0, 3.0, 12.0}, {0.0, 0.0, -7.0}},
    };
    for (const Case& c : cases) {
        SweepFilter filter;
        // Added out of order: the sort by point comes first.
        filter.add(pointOf({3.0}), action(3), 10, c.minimize, c.values[2]);
        filter.add(pointOf({1.0}), action(1), 10, c.minimize, c.values[0]);
        filter.add(pointOf({2.0}), action(2), 10, c.minimize, c.values[1]);
        filter.finish(10, c.minimize);
        EXPECT_EQ(valuesOf(filter), c.expected) << "minimize " << c.minimize;
        for (const FilterSample& s : filter.samples()) {
            EXPECT_TRUE(c.minimize ? s.value >= 0.0 : s.value <= 0.0);
        }
    }
}

TEST(SweepFilterTest, CutsToCapacityAfterSortingByValue)
{
    SweepFilter filter;
    // Two-dimensional, incomparable points (1, 5) and (5, 1) both join the frontier;
    // (6, 6) is dominated by both: 9 - min(9, 4, 2) = 7.
    filter.add(pointOf({6.0, 6.0}), action(3), 2, true, 9.0);
    filter.add(pointOf({1.0, 5.0}), action(1), 2, true, 4.0);
    filter.add(pointOf({5.0, 1.0}), action(2), 2, true, 2.0);
    filter.finish(2, true);
    EXPECT_EQ(valuesOf(filter), (std::vector<double>{0.0, 0.0}));
    for (const FilterSample& s : filter.samples()) {
        EXPECT_NE(s.action, action(3));
    }
}

TEST(SweepFilterTest, SampleWithoutPointValuesIsDominatedByEveryFrontierSample)
{
    SweepFilter filter;
    filter.add(pointOf({}), action(1), 10, true, 5.0);
    filter.add(pointOf({}), action(2), 10, true, 8.0);
    filter.finish(10, true);
    // The first in sorted order (the better value) joins the frontier; the second is
    // dominated by it: 8 - 5 = 3.
    EXPECT_EQ(valuesOf(filter), (std::vector<double>{0.0, 3.0}));
    EXPECT_EQ(filter.samples()[1].action, action(2));
}

TEST(SweepFilterTest, NaNPointsSortAfterNumbers)
{
    SweepFilter filter;
    std::vector<StateKey> points;
    for (int copy = 0; copy < 10000; ++copy) {
        points.push_back(pointOf({NaN}));
        points.push_back(pointOf({2.0}));
        points.push_back(pointOf({1.0}));
    }
    std::mt19937_64 random(92);
    std::shuffle(points.begin(), points.end(), random);
    for (const StateKey& p : points) {
        // Value 1 for the point (1), so that it must be the frontier sample.
        filter.add(p, p.values[0] == 1.0 ? action(1) : action(2), points.size(), true, p.values[0] == 1.0 ? 1.0 : 5.0);
    }
    filter.finish(points.size(), true);
    ASSERT_EQ(filter.samples().size(), points.size());
    // Only (1) samples join the frontier (they sort first and dominate (2) and (NaN)), so
    // every other sample ends with 5 - 1 = 4 after the zeros.
    size_t zeros = 0;
    for (const FilterSample& s : filter.samples()) {
        if (s.value == 0.0) {
            ++zeros;
            EXPECT_EQ(s.action, action(1));
        } else {
            EXPECT_EQ(s.value, 4.0);
        }
    }
    EXPECT_EQ(zeros, 10000u);
}

}  // namespace
