// The bounded sample: the same figures as a plain vector while every value is kept, memory
// that stops growing past the limit, and a summary whose figures stay close to the exact
// ones (exact counts for whole numbers over a narrow range).
#include "base/frequency_data.h"
#include "base/sample_store.h"
#include "base/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// The values of a run of n: a noisy line of reals, or whole numbers in [0, 40).
std::vector<double> series(std::size_t n, bool whole, uint32_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> noise(0, 10);
    std::vector<double> values;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = 3 + 0.001 * static_cast<double>(i) + noise(random);
        values.push_back(whole ? std::floor(v * 2) : v);
    }
    return values;
}

SampleStore storeOf(const std::vector<double>& values, uint64_t limit)
{
    SampleStore store(limit);
    for (const double v : values) {
        store.add(v);
    }
    return store;
}

TEST(SampleStore, WhileEveryValueIsKeptItsHistogramIsTheVectorsOwn)
{
    for (const bool whole : {false, true}) {
        const std::vector<double> values = series(5000, whole, 3);
        const SampleStore store = storeOf(values, 5000);
        ASSERT_FALSE(store.summarized());
        EXPECT_EQ(values, store.kept());
        EXPECT_EQ(sampleMeanVariance(values), store.meanVariance());
        EXPECT_EQ(studentTInterval(values, 0.05).upper, studentTInterval(store, 0.05).upper);

        FrequencyData fromVector;
        fromVector.build(!whole, 0, values, 6000, "time", 0);
        FrequencyData fromStore;
        fromStore.build(!whole, 0, store, 6000, "time", 0);
        EXPECT_EQ(fromVector.counts, fromStore.counts);
        EXPECT_EQ(fromVector.describe(0.05, 0.01), fromStore.describe(0.05, 0.01));
        EXPECT_EQ(fromVector.mean, fromStore.mean);
    }
}

TEST(SampleStore, PastTheLimitMemoryStopsGrowingAndTheFiguresStayClose)
{
    // Kept: 1000 of 200000 values; the grid's cells are the only other memory, so the
    // store holds as much after half of the values as after all of them.
    const std::vector<double> values = series(200000, false, 5);
    SampleStore store(1000);
    for (std::size_t i = 0; i < 100000; ++i) store.add(values[i]);
    const std::size_t halfway = store.kept().capacity();
    for (std::size_t i = 100000; i < values.size(); ++i) store.add(values[i]);
    ASSERT_TRUE(store.summarized());
    EXPECT_EQ(1000u, store.kept().size());
    EXPECT_EQ(halfway, store.kept().capacity());
    EXPECT_LT(halfway, 2000u);
    EXPECT_EQ(200000u, store.size());

    // Extremes and the mean exact (the mean's sum runs over every value in order), the
    // variance to many digits.
    EXPECT_EQ(sampleMinimum(values), store.minimum());
    EXPECT_EQ(sampleMaximum(values), store.maximum());
    const auto [mean, variance] = sampleMeanVariance(values);
    EXPECT_EQ(mean, store.mean());
    EXPECT_NEAR(variance, store.meanVariance().second, 1e-9 * variance);

    // The histogram's buckets are those of the vector; each count is off by at most the
    // values of the cells at its edges.
    FrequencyData exact;
    exact.build(true, 0, values, 200000, "time", 0);
    FrequencyData bounded;
    bounded.build(true, 0, store, 200000, "time", 0);
    ASSERT_EQ(exact.bucketCount, bounded.bucketCount);
    EXPECT_EQ(exact.bucketWidth, bounded.bucketWidth);
    double total = 0;
    for (std::size_t i = 0; i < exact.counts.size(); ++i) {
        EXPECT_NEAR(exact.counts[i], bounded.counts[i], 0.02 * exact.counts[i] + 2) << i;
        total += bounded.counts[i];
    }
    EXPECT_EQ(200000, total);
    EXPECT_EQ(exact.describe(0, 0).substr(0, 40), bounded.describe(0, 0).substr(0, 40));
}

TEST(SampleStore, WholeNumbersOverANarrowRangeCountExactlyPastTheLimit)
{
    // Values far below and above the kept ones move the grid both ways.
    std::vector<double> values = series(30000, true, 7);
    values.push_back(-500);
    values.push_back(60000);
    const SampleStore store = storeOf(values, 100);
    for (const bool continuous : {false, true}) {
        FrequencyData exact;
        exact.build(continuous, 0, values, values.size(), "steps", 0);
        FrequencyData bounded;
        bounded.build(continuous, 0, store, values.size(), "steps", 0);
        ASSERT_EQ(exact.bucketCount, bounded.bucketCount);
        if (!continuous) {
            EXPECT_EQ(exact.counts, bounded.counts);
        }
        double total = 0;
        for (const double c : bounded.counts) total += c;
        EXPECT_EQ(static_cast<double>(values.size()), total);
    }

    // The same figures from any limit while the range fits the grid: whole numbers are exact.
    const std::vector<double> narrow = series(20000, true, 9);
    FrequencyData all;
    all.build(false, 0, narrow, 20000, "steps", 0);
    for (const uint64_t limit : {0, 1, 2, 1000}) {
        FrequencyData bounded;
        bounded.build(false, 0, storeOf(narrow, limit), 20000, "steps", 0);
        EXPECT_EQ(all.counts, bounded.counts) << limit;
        EXPECT_EQ(all.min, bounded.min) << limit;
        EXPECT_EQ(all.max, bounded.max) << limit;
    }
}

TEST(SampleStore, ValuesThatAreNotFiniteLeaveNoHistogramWhereverTheyCome)
{
    for (const uint64_t limit : {1, 10}) {
        SampleStore store(limit);
        for (int i = 0; i < 5; ++i) store.add(i);
        store.add(std::numeric_limits<double>::infinity());
        store.add(2);
        EXPECT_FALSE(store.finite());
        FrequencyData data;
        data.build(true, 0, store, 7, "time", 0);
        EXPECT_FALSE(data.plottable()) << limit;
        EXPECT_EQ(std::numeric_limits<double>::infinity(), data.max);
    }
}

}  // namespace
