// The histogram record: bucket choice for real and whole-number samples, counting, the
// refusal of counts no vector holds, and the comment text of the plots.
#include "base/frequency_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// 2^-52, the gap between 1 and the next double. It is the expected width when all real values are
// equal, and 1 + twoToMinus52 is the factor that widens a bucket by the least amount.
constexpr double twoToMinus52 = 2.220446049250313e-16;

// Both ends are included, so wholeRange(0, 100) gives 101 values.
std::vector<double> wholeRange(int from, int to)
{
    std::vector<double> values;
    for (int v = from; v <= to; ++v) values.push_back(v);
    return values;
}

TEST(FrequencyData, BucketsFollowTheSampleAndTheRequest)
{
    // One call of build and the buckets it must give. A count or width of 0 asks for nothing and
    // leaves the choice to build; when both are given, the width decides.
    struct Case
    {
        const char* name;
        bool continuous;
        uint64_t count;
        double width;
        std::vector<double> values;
        uint64_t buckets;
        double bucketWidth;
        std::vector<double> counts;  // empty: not compared
    };
    std::vector<double> fifty;
    // The remainders cycle through 0 to 3, and 50 = 4 * 12 + 2, so 0 and 1 occur 13 times, 2 and 3
    // only 12 times.
    for (int i = 0; i < 50; ++i) fifty.push_back(i % 4);
    // For reals the maximum decides the shape. With {0, 10} and width 5, 10 / 5 = 2 is a bucket
    // index of its own, hence a third bucket. With {0, 9.5} and width 4.75 the quotient would also
    // be 2, but there are only two buckets, so the width is widened by a factor of 1 + 2^-52 and
    // 9.5 falls into bucket 1. An asked width is adjusted to fit: 3 over a range of 10 becomes 10
    // / 3. Whole numbers keep whole widths: 101 values at width 7 need 15 buckets.
    const std::vector<Case> cases = {
        {"one real value", true, 0, 0, {2.5}, 1, twoToMinus52, {1}},
        {"equal real values, a count asked", true, 4, 0, {3, 3}, 1, twoToMinus52, {2}},
        {"one whole value", false, 0, 0, {7}, 1, 1, {1}},
        {"reals up to a whole maximum", true, 0, 0, {0, 10}, 3, 5, {1, 0, 1}},
        {"reals up to 9.5", true, 0, 0, {0, 9.5}, 2, 4.75 * (1 + twoToMinus52), {1, 1}},
        {"reals, width asked, whole maximum", true, 0, 3, {0, 2.5, 10}, 4, 10.0 / 3, {2, 0, 0, 1}},
        {"reals, width asked, maximum not whole",
         true,
         0,
         3,
         {0, 2.5, 9.5},
         3,
         9.5 / 3 * (1 + twoToMinus52),
         {2, 0, 1}},
        {"reals, width wider than the range", true, 0, 20, {1, 4.5}, 1, 20, {2}},
        {"reals, count asked, whole maximum", true, 3, 0, {0, 1, 4}, 3, 2, {2, 0, 1}},
        {"reals, count asked, maximum not whole", true, 2, 0, {0, 1, 4.5}, 2, 2.25 * (1 + twoToMinus52), {2, 1}},
        {"reals, a single bucket asked, whole maximum", true, 1, 0, {0, 1, 4}, 1, 4, {3}},
        {"the width wins over the count", true, 7, 5, {0, 10}, 3, 5, {1, 0, 1}},
        {"whole numbers 0..100, width 7", false, 0, 7, wholeRange(0, 100), 15, 7, {}},
        {"fifty whole numbers 0..3", false, 0, 0, fifty, 4, 1, {13, 13, 12, 12}},
        {"whole numbers, count asked", false, 5, 0, wholeRange(0, 20), 6, 4, {4, 4, 4, 4, 4, 1}},
        {"whole numbers, width beyond the range", false, 0, 50, {3, 9}, 1, 1, {2}},
    };
    for (const Case& c : cases) {
        FrequencyData data;
        // The total is three more than the sample, so a record that counted runs instead of values
        // would fail the sum below.
        data.build(c.continuous, c.count, c.values, c.values.size() + 3, "label", c.width);
        EXPECT_EQ(c.buckets, data.bucketCount) << c.name;
        EXPECT_EQ(c.buckets, data.counts.size()) << c.name;
        // An exact comparison: the tiny widening factor is part of the expected result, and a
        // tolerance would hide its loss.
        EXPECT_EQ(c.bucketWidth, data.bucketWidth) << c.name;
        if (!c.counts.empty()) EXPECT_EQ(c.counts, data.counts) << c.name;
        // Each value must land in exactly one bucket, the maximum included. This also covers the
        // cases whose counts are not listed.
        EXPECT_EQ(static_cast<double>(c.values.size()), std::accumulate(data.counts.begin(), data.counts.end(), 0.0))
            << c.name;
        EXPECT_TRUE(data.plottable()) << c.name;
    }
}

TEST(FrequencyData, TheRecordKeepsTheSampleAndItsFigures)
{
    FrequencyData data;
    // 101 of 120 runs have a value, which leaves 19 remaining; the values add up to 5050, so the
    // mean is 50.
    data.build(false, 0, wholeRange(0, 100), 120, "steps", 7);
    EXPECT_EQ(wholeRange(0, 100), data.values);
    EXPECT_EQ("steps", data.label);
    EXPECT_FALSE(data.continuous);
    EXPECT_EQ(120u, data.total);
    EXPECT_EQ(19u, data.remaining);
    EXPECT_EQ(0, data.min);
    EXPECT_EQ(100, data.max);
    EXPECT_EQ(50, data.mean);
    // 100 falls into the last bucket, which holds 98..104; the others hold 7 values each.
    EXPECT_EQ(3, data.counts[14]);
    EXPECT_EQ(7u, data.maxCount);

    // The mean's sum is compensated: in doubles, 1e16 + 1 + 1 loses both ones.
    FrequencyData wide;
    // The exact sum 10000000000000002 divided by 3 is 3333333333333334; with both ones lost the
    // mean would come out as 3333333333333333.5.
    wide.build(true, 0, {1e16, 1, 1}, 3, "", 0);
    EXPECT_EQ(3333333333333334.0, wide.mean);

    // Copies are deep.
    FrequencyData copy = data;
    // Rebuilding the source with a single value replaces its 15 buckets by one, which would show
    // in the copy if the two shared storage.
    data.build(true, 0, {5}, 1, "other", 0);
    EXPECT_EQ("steps", copy.label);
    EXPECT_EQ(15u, copy.counts.size());
    EXPECT_EQ(1u, data.counts.size());
}

TEST(FrequencyData, AnEmptySampleChangesNothing)
{
    FrequencyData fresh;
    // The total of 40 is dropped along with the label: an empty sample returns before any field is
    // set.
    fresh.build(true, 0, {}, 40, "runs", 0);
    EXPECT_FALSE(fresh.plottable());
    EXPECT_EQ(0u, fresh.total);
    EXPECT_EQ("", fresh.label);

    FrequencyData built;
    built.build(true, 0, {0, 10}, 5, "time", 0);
    // The earlier record must survive as a whole, with its own total, label and three buckets, and
    // not mix with the new arguments.
    built.build(true, 0, {}, 40, "runs", 0);
    EXPECT_EQ(5u, built.total);
    EXPECT_EQ("time", built.label);
    EXPECT_EQ(3u, built.bucketCount);
}

TEST(FrequencyData, CountsBeyondWhatAVectorHoldsAndUndefinedValuesAreRefused)
{
    // 10 / 1e-300 buckets: far beyond 64 bits.
    for (const bool continuous : {true, false}) {
        FrequencyData data;
        try {
            // Real and whole-number samples choose their buckets differently, so both have to
            // refuse the count before it is converted to an integer.
            data.build(continuous, 0, {0, 10}, 2, "", 1e-300);
            ADD_FAILURE() << "built " << data.bucketCount << " buckets";
        } catch (const std::length_error& e) {
            EXPECT_EQ(std::string("cannot create std::vector larger than max_size()"), e.what());
        }
    }
    // Within 64 bits but beyond any vector of doubles.
    FrequencyData data;
    // 1e19 is below 2^64, about 1.8e19, so the conversion to 64 bits succeeds and the size limit
    // of the vector has to stop it.
    EXPECT_THROW(data.build(true, 0, {0, 1e19}, 2, "", 1), std::length_error);

    // A value that is not finite leaves the record without buckets.
    for (const double odd : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        FrequencyData undefined;
        // Unlike an empty sample, this one is stored: the three values stay, and only the buckets
        // are left out.
        undefined.build(true, 0, {1, odd, 3}, 3, "time", 0);
        EXPECT_EQ(3u, undefined.values.size());
        EXPECT_TRUE(undefined.counts.empty());
        EXPECT_EQ(0u, undefined.bucketCount);
        EXPECT_FALSE(undefined.plottable());
    }
}

TEST(FrequencyData, DescribeWritesTheCommentOfThePlots)
{
    FrequencyData three;
    // The sample's standard deviation is 1, and 4.303 is the 97.5% quantile of Student's t with
    // two degrees of freedom. The text ends without a newline after the estimate.
    three.build(true, 0, {1, 2, 3}, 3, "time", 0);
    // Mean 2, half-width 4.303 / sqrt(3) = 2.48: three digits.
    EXPECT_EQ("Parameters: \u03b1=0.05, \u03b5=0.05, bucket width=1, bucket count=3\n"
              "Runs: 3 in total, 3 (100%) displayed, 0 (0%) remaining\n"
              "Displayed sample set: { 1, 2, 3 }\n"
              "Mean estimate of displayed sample: 2 \u00b1 2.48 (95% CI)",
              three.describe(0.05, 0.05));

    // One value: no interval width, so 15 digits, and no estimate.
    FrequencyData one;
    // A single value has no spread to estimate from, so the text ends with the newline after the
    // sample set.
    one.build(true, 0, {0.1}, 4, "time", 0);
    EXPECT_EQ("Parameters: \u03b1=0.01, \u03b5=0.2, bucket width=2.2204e-16, bucket count=1\n"
              "Runs: 4 in total, 1 (25%) displayed, 3 (75%) remaining\n"
              "Displayed sample set: { 0.1 }\n",
              one.describe(0.01, 0.2));

    // Alpha 0: neither parameters nor an estimate, and no failing t quantile.
    FrequencyData two;
    // Alpha 0 would ask for the t quantile at probability 1, which is infinite.
    two.build(false, 0, {1, 3}, 2, "steps", 0);
    EXPECT_EQ("Runs: 2 in total, 2 (100%) displayed, 0 (0%) remaining\nDisplayed sample set: { 1, 3 }\n",
              two.describe(0, 0.05));

    // 200 runs, 50 values: whole percentages; more than five values give their span.
    std::vector<double> fifty;
    // The largest value is 0.5 * 49 = 24.5, the upper end of the span expected below.
    for (int i = 0; i < 50; ++i) fifty.push_back(0.5 * i);
    FrequencyData many;
    many.build(true, 0, fifty, 200, "time", 0);
    const std::string text = many.describe(0.05, 0.05);
    EXPECT_NE(std::string::npos, text.find("Runs: 200 in total, 50 (25%) displayed, 150 (75%) remaining\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Span of displayed sample: [0, 24.5]\n")) << text;
    // The span stands in place of the list; the two never appear together here.
    EXPECT_EQ(std::string::npos, text.find("Displayed sample set")) << text;

    // A mean beyond the doubles has no finite logarithm: 15 digits.
    FrequencyData huge;
    // Each value is finite, but their sum of 3e308 exceeds the largest double, about 1.8e308, so
    // the mean overflows.
    huge.build(true, 0, {1.5e308, 1.5e308}, 2, "", 0);
    EXPECT_NE(std::string::npos, huge.describe(0.05, 0.05).find("{ 1.5e+308, 1.5e+308 }"));
}

}  // namespace
