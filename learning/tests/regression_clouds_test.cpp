// Covariance and logistic-regression clouds: means and inverse covariances, the Euclidean
// fallbacks, capped distances, resets, lookups that keep unknown actions' weights, training
// of the logistic model, shared and replaced models, and silence during training.
#include "learning/covariance_cloud.h"
#include "learning/logistic_regression_cloud.h"
#include "learning/run_filters.h"

#include "learning/tests/cloud_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace regression_clouds_test {
namespace {

using cloud_test::candidatesOf;
using cloud_test::edge;
using cloud_test::id;
using learning::ActionCloud;
using learning::CandidateMoves;
using learning::CovarianceCloud;
using learning::FilterSample;
using learning::LogisticRegressionCloud;
using learning::LookupResult;
using Point = std::vector<double>;

const double INF = std::numeric_limits<double>::infinity();

// A filter that keeps exactly the samples it is given, in that order.
class ListFilter : public learning::FilterBase
{
public:
    // `finish` and `add` do nothing, so no run can alter the list; samples enter through `push`
    // alone.
    void finish(uint64_t, bool) override {}
    void add(const learning::StateKey&, Edge*, uint64_t, bool, double) override {}
    const std::vector<FilterSample>& samples() const override { return kept; }

    void push(int action, const Point& point)
    {
        // An empty point keeps this pointer null with length 0, which is how the test without
        // distance components gets samples of dimension 0.
        std::shared_ptr<double[]> values;
        if (!point.empty()) {
            values = std::make_shared<double[]>(point.size());
            std::copy(point.begin(), point.end(), values.get());
        }
        // `edge(action)` here and `id(action)` in the checks must be given the same number for a
        // test to find the cloud its samples went to.
        kept.push_back({values, point.size(), edge(action), 0.0});
    }

    std::vector<FilterSample> kept;
};

// Gives the weight one action gets at `x`. The preset of -1 can't be a computed weight, since
// those are a count times an exponential or a small positive floor, so -1 coming back means the
// cloud doesn't know the action.
double weightAt(const CovarianceCloud& cloud, int action, const Point& x)
{
    CandidateMoves c = candidatesOf({action}, -1.0);
    cloud.lookup(c, x.size(), x.data());
    return c.moves[0].weight;
}

// (n-1)x(n-1) covariance of components 1 .. n-1, computed independently of the cloud.
std::vector<double> covariance(const std::vector<Point>& points)
{
    // The first point sets the dimension, so the points must be equally long, with at least one
    // component, and there must be two or more of them: the sums below divide by the number of
    // points minus one.
    const size_t n = points[0].size();
    const size_t m = n - 1;
    std::vector<double> mean(n, 0.0);
    for (const Point& p : points) {
        for (size_t k = 0; k < n; ++k) {
            mean[k] += p[k] / static_cast<double>(points.size());
        }
    }
    std::vector<double> s(m * m, 0.0);
    for (const Point& p : points) {
        for (size_t a = 0; a < m; ++a) {
            for (size_t b = 0; b < m; ++b) {
                // Stored row by row, with component k of the points at row and column k - 1, the
                // layout `ActionCloud::inverse` is compared in.
                s[a * m + b] +=
                    (p[a + 1] - mean[a + 1]) * (p[b + 1] - mean[b + 1]) / static_cast<double>(points.size() - 1);
            }
        }
    }
    return s;
}

// Action 0 at (0, 1) and (0, 3): mean (0, 2), variance 2.
ListFilter meanTwo()
{
    ListFilter filter;
    filter.push(0, {0.0, 1.0});
    filter.push(0, {0.0, 3.0});
    return filter;
}

TEST(CovarianceCloudTest, TwoDimensionsGiveTheInverseVarianceAndIgnoreComponentZero)
{
    CovarianceCloud cloud;
    cloud.update(meanTwo());
    ASSERT_EQ(cloud.clouds.size(), 1u);
    const ActionCloud& a = cloud.clouds.at(id(0));
    EXPECT_TRUE(a.built);
    EXPECT_EQ(a.count, 2u);
    EXPECT_EQ(a.n, 2u);
    EXPECT_DOUBLE_EQ(a.mean[0], 0.0);
    EXPECT_DOUBLE_EQ(a.mean[1], 2.0);
    ASSERT_EQ(a.inverse.size(), 1u);
    // The variance of 1 and 3 is (1 + 1) / (2 - 1) = 2, hence the inverse 1/2.
    EXPECT_DOUBLE_EQ(a.inverse[0], 0.5);
    // Component 0 is 9 against a mean of 0 and still adds nothing: the distance is 0 and the
    // weight is the count, 2 * exp(0).
    EXPECT_DOUBLE_EQ(weightAt(cloud, 0, {9.0, 2.0}), 2.0);
    // Component 1 is 2 away from its mean, so the distance is sqrt(2 * 0.5 * 2) = sqrt(2).
    EXPECT_DOUBLE_EQ(weightAt(cloud, 0, {0.0, 4.0}), 2.0 * std::exp(-std::sqrt(2.0)));
    EXPECT_DOUBLE_EQ(weightAt(cloud, 0, {-50.0, 4.0}), weightAt(cloud, 0, {0.0, 4.0}));
}

TEST(CovarianceCloudTest, FewSamplesOrConstantComponentsGiveEuclideanDistances)
{
    struct Case
    {
        std::string what;
        std::vector<Point> points;
        bool covariance;
    };
    // At n = 4 three components count. Three samples give a covariance of rank 2 at most, and a
    // constant component gives a zero row and column, so neither can be inverted. The fourth
    // sample in the third case is what makes an inverse possible.
    const std::vector<Case> cases = {
        {"one sample", {{0, 1, 2, 3}}, false},
        {"3 samples at n = 4", {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, false},
        {"4 samples at n = 4", {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 2, 3, 5}}, true},
        {"constant component", {{0, 1, 0, 7}, {0, 0, 1, 7}, {0, 4, 2, 7}, {0, 2, 3, 7}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListFilter filter;
        for (const Point& p : c.points) {
            filter.push(1, p);
        }
        CovarianceCloud cloud;
        cloud.update(filter);
        const ActionCloud& a = cloud.clouds.at(id(1));
        // Nine values are the 3x3 inverse; an empty inverse is the sign that distances are
        // Euclidean.
        EXPECT_EQ(a.inverse.size(), c.covariance ? 9u : 0u);
        const Point x = {3.0, 1.0, -1.0, 7.5};
        double q = 0.0;
        for (size_t k = 1; k < 4; ++k) {
            const double d = x[k] - a.mean[k];
            q += d * d;
        }
        // Only the fallback has this plain formula; distances that use an inverse are checked in
        // the next test.
        if (!c.covariance) {
            EXPECT_DOUBLE_EQ(a.distance(x.data()), std::sqrt(q));
            EXPECT_DOUBLE_EQ(weightAt(cloud, 1, x), static_cast<double>(c.points.size()) * std::exp(-std::sqrt(q)));
        }
        // However far the point, the distance is capped at 10.
        const Point far = {0.0, 1e6, -1e6, 1e6};
        EXPECT_DOUBLE_EQ(a.distance(far.data()), 10.0);
        // Thanks to the cap, an action with samples never weighs less than its count times
        // exp(-10), wherever the point lies.
        EXPECT_DOUBLE_EQ(weightAt(cloud, 1, far), static_cast<double>(c.points.size()) * std::exp(-10.0));
    }
}

// Checks the inverse by multiplying it with a separately computed covariance. In the first set the
// covariance has the rows (4/3, 8/3) and (8/3, 20/3): 8/3 below the diagonal exceeds 4/3, so the
// rows are swapped, and an inverse that didn't account for the swap would not multiply to the
// identity.
TEST(CovarianceCloudTest, InverseCovarianceIsTheInverseAlsoWhenRowsAreSwapped)
{
    // Components 1 and 2 are u and 2u + v: the covariance's first column has its largest
    // entry below the diagonal, so elimination swaps rows.
    std::vector<std::vector<Point>> sets = {
        {{5, 1, 3}, {5, -1, -1}, {5, 1, 1}, {5, -1, -3}},
        {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 2, 3, 5}, {1, -1, 4, 2}},
        {{0, 1, 2, 0, 1, 2},
         {0, 3, 1, 4, 1, 5},
         {0, 9, 2, 6, 5, 3},
         {0, 5, 8, 9, 7, 9},
         {0, 3, 2, 3, 8, 4},
         {0, 6, 2, 6, 4, 3},
         {0, 3, 8, 3, 2, 7},
         {0, 9, 5, 0, 2, 8},
         {0, 8, 4, 1, 9, 7},
         {0, 1, 6, 9, 3, 9},
         {0, 9, 3, 7, 5, 1}},
    };
    for (const auto& points : sets) {
        ListFilter filter;
        for (const Point& p : points) {
            filter.push(2, p);
        }
        CovarianceCloud cloud;
        cloud.update(filter);
        const ActionCloud& a = cloud.clouds.at(id(2));
        const size_t m = points[0].size() - 1;
        // Asserted, not expected: the loops below index m * m values and would run past the end of
        // the empty inverse of a fallback.
        ASSERT_EQ(a.inverse.size(), m * m);
        const std::vector<double> s = covariance(points);
        for (size_t i = 0; i < m; ++i) {
            for (size_t j = 0; j < m; ++j) {
                double product = 0.0;
                for (size_t k = 0; k < m; ++k) {
                    product += a.inverse[i * m + k] * s[k * m + j];
                }
                EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-9) << i << "," << j;
            }
        }
        // The distance is the quadratic form of the inverse.
        Point x(points[0].size(), 0.5);
        double q = 0.0;
        for (size_t i = 0; i < m; ++i) {
            for (size_t j = 0; j < m; ++j) {
                q += (x[i + 1] - a.mean[i + 1]) * a.inverse[i * m + j] * (x[j + 1] - a.mean[j + 1]);
            }
        }
        // The expected value is capped as well, since `distance` never returns more than 10.
        EXPECT_NEAR(a.distance(x.data()), std::min(std::sqrt(q), 10.0), 1e-12);
    }
}

// Covers three states of an action that lookups must tell apart: built from samples, known but
// reset, and never seen.
TEST(CovarianceCloudTest, ActionsWithoutSamplesAreResetAndUnknownActionsKeepTheirWeight)
{
    const ListFilter first = meanTwo();
    ListFilter second;
    second.push(1, {0.0, 5.0});
    CovarianceCloud cloud;
    cloud.update(first);
    cloud.update(second);
    // An action missing from a non-empty filter keeps its map entry and only loses its contents,
    // so the map doesn't shrink from one update to the next.
    ASSERT_EQ(cloud.clouds.size(), 2u);
    EXPECT_FALSE(cloud.clouds.at(id(0)).built);
    EXPECT_EQ(cloud.clouds.at(id(0)).count, 0u);

    const Point x = {0.0, 5.0};
    CandidateMoves c = candidatesOf({0, 1, 3}, 7.0);
    const LookupResult r = cloud.lookup(c, 2, x.data());
    // A reset action is written down to a tiny positive weight, not to 0 and not left at its
    // preset. Action 1 has a single sample exactly at `x`, so it weighs 1 * exp(0) = 1, and action
    // 3 was never in a filter.
    EXPECT_DOUBLE_EQ(c.moves[0].weight, 1e-100);
    EXPECT_DOUBLE_EQ(c.moves[1].weight, 1.0);
    EXPECT_DOUBLE_EQ(c.moves[2].weight, 7.0);
    EXPECT_DOUBLE_EQ(r.first, 1e-100);
    // The greatest weight comes from action 3, so the result also covers candidates the cloud left
    // untouched.
    EXPECT_DOUBLE_EQ(r.second, 7.0);

    // An empty filter changes nothing; without candidates the result is (+inf, -inf).
    cloud.update(ListFilter{});
    // Had the empty filter counted as an update without samples for action 1, this weight would
    // have dropped to 1e-100.
    EXPECT_DOUBLE_EQ(weightAt(cloud, 1, x), 1.0);
    EXPECT_DOUBLE_EQ(weightAt(cloud, 0, x), 1e-100);
    CandidateMoves none;
    // With nothing to compare, the least and greatest weights stay at their starting values, so a
    // caller gets a pair whose first is above its second.
    EXPECT_EQ(cloud.lookup(none, 2, x.data()), (LookupResult{INF, -INF}));

    // A later filter with a's samples rebuilds it.
    cloud.update(first);
    EXPECT_DOUBLE_EQ(weightAt(cloud, 0, {0.0, 2.0}), 2.0);
    EXPECT_DOUBLE_EQ(weightAt(cloud, 1, x), 1e-100);
}

TEST(CovarianceCloudTest, WithoutDistanceComponentsTheWeightIsTheCount)
{
    // At n = 0 the points have no values at all, and at n = 1 they have only component 0, which
    // distances skip. Either way the distance is 0 and the weight is 5 * exp(0).
    for (const size_t n : {0u, 1u}) {
        ListFilter filter;
        for (int k = 0; k < 5; ++k) {
            filter.push(0, Point(n, static_cast<double>(k)));
        }
        CovarianceCloud cloud;
        cloud.update(filter);
        const ActionCloud& a = cloud.clouds.at(id(0));
        EXPECT_TRUE(a.inverse.empty());
        const Point x(n, 42.0);
        EXPECT_DOUBLE_EQ(a.distance(x.data()), 0.0);
        EXPECT_DOUBLE_EQ(weightAt(cloud, 0, x), 5.0);
    }
}

TEST(CovarianceCloudTest, ShorterPointsReadAsZeroBeyondTheirEnd)
{
    // The dimension comes from the group's first point; a later, shorter point must not be
    // read past its end.
    ListFilter filter;
    // The longer point must come first, because it fixes the dimension at 3. The second then
    // counts as (0, 2, 0), and the mean of component 2 is (2 + 0) / 2 = 1: the missing value still
    // counts in the divisor.
    filter.push(0, {0.0, 4.0, 2.0});
    filter.push(0, {0.0, 2.0});
    CovarianceCloud cloud;
    cloud.update(filter);
    const ActionCloud& a = cloud.clouds.at(id(0));
    EXPECT_EQ(a.n, 3u);
    EXPECT_DOUBLE_EQ(a.mean[1], 3.0);
    EXPECT_DOUBLE_EQ(a.mean[2], 1.0);
}

TEST(CovarianceCloudTest, EachActionIsBuiltFromItsSamplesInTheFiltersOrderWhereverItsEdgeLies)
{
    // Action identities are edge addresses, whose order follows the heap's layout. Each
    // action's cloud must be the one its own samples build in the filter's order: sums of
    // values far apart in magnitude tell any other order apart.
    const std::vector<std::vector<int>> labellings = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}};
    // The groups stay the same and only the edges they are given change, so each group meets
    // different positions in the address order.
    for (const std::vector<int>& label : labellings) {
        SCOPED_TRACE(testing::Message() << label[0] << label[1] << label[2]);
        ListFilter filter;
        std::vector<std::vector<FilterSample>> own(3);
        uint64_t seed = 12345;
        for (int k = 0; k < 90; ++k) {
            // A fixed generator instead of a library one gives every labelling and platform the
            // same samples. The multiplication is meant to overflow; unsigned arithmetic wraps
            // modulo 2^64.
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            const int a = static_cast<int>((seed >> 33) % 3);
            // The scale runs from 2^-20 to 2^39. Adding numbers so far apart rounds differently in
            // another order, which is what makes a reordering visible.
            const double scale = std::ldexp(1.0, static_cast<int>((seed >> 40) % 60) - 20);
            filter.push(label[a], {1.0, scale * 0.1 * k, -0.3 * scale + k});
            // Samples are collected by group `a`, not by label, so `own[a]` holds the group's
            // samples in filter order whichever edge they were pushed with.
            own[a].push_back(filter.kept.back());
        }
        CovarianceCloud cloud;
        cloud.update(filter);
        for (int a = 0; a < 3; ++a) {
            ActionCloud expected(3);
            // `build` takes the samples as a pointer range plus their count, so the expected cloud
            // comes from the same arithmetic and only the order can make a difference.
            expected.build(own[a].data(), own[a].data() + own[a].size(), own[a].size());
            const ActionCloud& built = cloud.clouds.at(id(label[a]));
            ASSERT_EQ(built.count, own[a].size());
            for (size_t k = 0; k < 3; ++k) {
                // Compared exactly on purpose: a tolerance could hide the last-digit differences
                // that a changed order leaves.
                EXPECT_EQ(built.mean[k], expected.mean[k]) << "action " << a << " component " << k;
            }
            EXPECT_EQ(built.inverse, expected.inverse) << "action " << a;
        }
    }
}

TEST(CovarianceCloudTest, CopiesOwnTheirMeans)
{
    const ListFilter first = meanTwo();
    ListFilter second;
    second.push(0, {4.0, 10.0});
    second.push(0, {4.0, 12.0});
    CovarianceCloud original;
    original.update(first);
    const CovarianceCloud copy = original;
    // The means sit behind a pointer, so a copy needs an array of its own; with a shared one, the
    // update below could change the copy too.
    EXPECT_NE(copy.clouds.at(id(0)).mean.get(), original.clouds.at(id(0)).mean.get());
    original.update(second);
    EXPECT_DOUBLE_EQ(copy.clouds.at(id(0)).mean[1], 2.0);
    EXPECT_DOUBLE_EQ(original.clouds.at(id(0)).mean[1], 11.0);
    CovarianceCloud assigned;
    // Assignment is separate from the copy construction above and has to duplicate the means as
    // well.
    assigned = copy;
    EXPECT_DOUBLE_EQ(weightAt(assigned, 0, {0.0, 2.0}), 2.0);
}

// 20 samples of action `left` at x in [-10, 0] and 20 of action `right` at x in [1, 11],
// interleaved; x is the last component, after `zeros` components that are always 0.
ListFilter separable(int left = 0, int right = 1, size_t zeros = 0)
{
    // Dividing by 19 makes k = 0 to 19 reach both ends of each range. The ranges leave a gap
    // between 0 and 1, so a single boundary can separate the actions. Swapping `left` and `right`
    // gives the opposite labels for the same points.
    ListFilter filter;
    for (int k = 0; k < 20; ++k) {
        Point low(zeros, 0.0);
        low.push_back(-10.0 + 10.0 * k / 19.0);
        Point high(zeros, 0.0);
        high.push_back(1.0 + 10.0 * k / 19.0);
        filter.push(left, low);
        filter.push(right, high);
    }
    return filter;
}

std::pair<double, double> twoWeights(const LogisticRegressionCloud& cloud, double x)
{
    // As in `weightAt`, the preset of -1 lies below anything a trained model writes, as those
    // weights are at least 1.
    CandidateMoves c = candidatesOf({0, 1}, -1.0);
    cloud.lookup(c, 1, &x);
    return {c.moves[0].weight, c.moves[1].weight};
}

TEST(LogisticRegressionCloudTest, OneActionWeighsAHundredEverywhere)
{
    // The logistic tests seed the C generator before training, so anything the training draws from
    // it repeats from run to run.
    std::srand(1);
    ListFilter filter;
    for (int k = 0; k < 6; ++k) {
        filter.push(3, {static_cast<double>(k), 0.0});
    }
    LogisticRegressionCloud cloud;
    cloud.update(filter);
    for (const Point& x : std::vector<Point>{{0.0, 0.0}, {-100.0, 3.0}, {1e3, -1e3}}) {
        CandidateMoves c = candidatesOf({3}, -1.0);
        const LookupResult r = cloud.lookup(c, 2, x.data());
        // With a single class its probability is 1 at every point, and weights are the probability
        // times 100.
        EXPECT_DOUBLE_EQ(c.moves[0].weight, 100.0);
        EXPECT_EQ(r, (LookupResult{100.0, 100.0}));
    }
}

TEST(LogisticRegressionCloudTest, TwoActionsAreWeighedByTheirSideOfTheBoundary)
{
    std::srand(7);
    LogisticRegressionCloud cloud;
    const ListFilter filter = separable();
    // The capture has to start before `update` and be collected right after it, so that it holds
    // what training prints and nothing else.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    cloud.update(filter);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cloud.actions, (std::vector<uint64_t>{id(0), id(1)}));
    EXPECT_TRUE(cloud.trained);

    // Both points lie well inside the training ranges, -5 on the left action's side and 6 on the
    // right's, so the order of the weights doesn't hang on where exactly the boundary falls.
    const auto [aLeft, bLeft] = twoWeights(cloud, -5.0);
    EXPECT_GT(aLeft, bLeft);
    const auto [aRight, bRight] = twoWeights(cloud, 6.0);
    EXPECT_GT(bRight, aRight);
    for (const double w : {aLeft, bLeft, aRight, bRight}) {
        EXPECT_GE(w, 1.0);
    }
    // p and 1 - p, wherever neither is raised to 1.
    if (aLeft > 1.0 && bLeft > 1.0) {
        // Raising to 1 breaks the sum: a probability of 0.995 gives 99.5 and 0.5, the latter
        // becomes 1, and the two add up to 100.5.
        EXPECT_NEAR(aLeft + bLeft, 100.0, 1e-9);
    }

    // An action that was not trained keeps its preset weight, which counts in the result.
    const double x = -5.0;
    // The preset of 1000 is above the highest trained weight of 100, so the greatest value in the
    // result can only come from the untouched action 5.
    CandidateMoves c = candidatesOf({0, 1, 5}, 1000.0);
    const LookupResult r = cloud.lookup(c, 1, &x);
    EXPECT_DOUBLE_EQ(c.moves[2].weight, 1000.0);
    EXPECT_DOUBLE_EQ(r.first, bLeft);
    EXPECT_DOUBLE_EQ(r.second, 1000.0);
}

TEST(LogisticRegressionCloudTest, WithoutAModelLookupWritesNothing)
{
    const double x = 0.5;
    LogisticRegressionCloud cloud;
    CandidateMoves c = candidatesOf({0, 1}, 3.0);
    // Without a model the result is (0, 0), unlike the covariance cloud, which returns (+inf,
    // -inf) when it has no candidates.
    EXPECT_EQ(cloud.lookup(c, 1, &x), (LookupResult{0.0, 0.0}));

    std::srand(3);
    cloud.update(separable());
    cloud.update(ListFilter{});
    // An empty filter drops the model but leaves `trained` and `actions` as they were, so
    // `trained` alone doesn't mean there is a model to ask; `wrapper` does. The covariance cloud
    // instead ignores an empty filter.
    EXPECT_TRUE(cloud.trained);
    EXPECT_FALSE(cloud.wrapper);
    EXPECT_EQ(cloud.actions.size(), 2u);
    EXPECT_EQ(cloud.lookup(c, 1, &x), (LookupResult{0.0, 0.0}));
    // `c` has been through both lookups, so the preset of 3 shows that neither wrote to it.
    EXPECT_DOUBLE_EQ(c.moves[0].weight, 3.0);
    EXPECT_DOUBLE_EQ(c.moves[1].weight, 3.0);
}

TEST(LogisticRegressionCloudTest, TrainingACopyLeavesTheOriginalsModel)
{
    std::srand(11);
    LogisticRegressionCloud original;
    original.update(separable());
    const auto left = twoWeights(original, -5.0);
    const auto right = twoWeights(original, 6.0);

    LogisticRegressionCloud copy;
    copy = original;
    // Assignment shares the model instead of duplicating it, which is why the weights below can be
    // compared exactly.
    EXPECT_EQ(copy.wrapper, original.wrapper);
    EXPECT_EQ(twoWeights(copy, -5.0), left);

    // The copy learns the opposite sides.
    copy.update(separable(1, 0));
    // Training puts a new model in the copy and leaves the shared one alone; changing it in place
    // would also change the original's weights, which the next two checks would show.
    EXPECT_NE(copy.wrapper, original.wrapper);
    EXPECT_EQ(twoWeights(original, -5.0), left);
    EXPECT_EQ(twoWeights(original, 6.0), right);
    EXPECT_GT(twoWeights(copy, -5.0).second, twoWeights(copy, -5.0).first);
}

TEST(LogisticRegressionCloudTest, PointsOfDifferentLengthsTrainSafely)
{
    // The last sample is the shortest: the feature count must still cover the longest.
    std::srand(9);
    ListFilter filter = separable(0, 1, 3);
    // The other points have four components with x in the last. A feature count taken from this
    // one-component point would leave out the only component that separates the actions.
    filter.push(1, {4.0});
    LogisticRegressionCloud cloud;
    cloud.update(filter);
    ASSERT_TRUE(cloud.wrapper);
    const Point x = {0.0, 0.0, 0.0, -5.0};
    CandidateMoves c = candidatesOf({0, 1}, -1.0);
    cloud.lookup(c, 4, x.data());
    // Only the floor of 1 is checked, not which action wins: the point here is that training and
    // lookup cope with the mixed lengths.
    EXPECT_GE(c.moves[0].weight, 1.0);
    EXPECT_GE(c.moves[1].weight, 1.0);
}

TEST(LogisticRegressionCloudTest, ZeroComponentsKeepTheirFeatureIndex)
{
    // The class depends on component 1 only; component 0 is always 0 and must not shift it
    // onto the bias feature.
    std::srand(5);
    LogisticRegressionCloud cloud;
    cloud.update(separable(0, 1, 1));
    // The same x values as in the one-component test, now at index 1. If leaving out the zero
    // moved x to another index, training and lookup would no longer see it as the same feature.
    for (const auto& [x, firstWins] : std::vector<std::pair<Point, bool>>{{{0.0, -5.0}, true}, {{0.0, 6.0}, false}}) {
        CandidateMoves c = candidatesOf({0, 1}, -1.0);
        cloud.lookup(c, 2, x.data());
        EXPECT_EQ(c.moves[0].weight > c.moves[1].weight, firstWins);
    }
}

}  // namespace
}  // namespace regression_clouds_test
