// The stand-in of the learning library: the running statistic, the learners' values and
// their printed table.
#include "learning/kavlin/learners.h"
#include "learning/kavlin/qvar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kavlin_test {
namespace {

using kavlin::qvar_t;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(KavlinQvar, RunningMeanOverTheCallersCount)
{
    // The counts Q-learning sets with alpha 2: the fourth value weighs 1/3.
    struct Step
    {
        double count;
        double x;
        double mean;
    };
    const Step steps[] = {{0, 10, 10}, {1, 20, 15}, {2, 30, 20}, {2, 40, 80.0 / 3.0}};
    qvar_t q;
    for (const Step& s : steps) {
        q.count = s.count;
        q += s.x;
        EXPECT_DOUBLE_EQ(q.mean, s.mean) << "adding " << s.x;
        EXPECT_EQ(q.count, s.count + 1);
    }
}

TEST(KavlinQvar, VarianceFollowsTheValues)
{
    qvar_t q;
    for (const double x : {10.0, 20.0, 30.0}) {
        q += x;  // the count runs on: a plain mean
    }
    EXPECT_DOUBLE_EQ(q.mean, 20.0);
    EXPECT_DOUBLE_EQ(q.variance, 200.0 / 3.0);
    // No value yet (NaN mean) starts afresh whatever the count says.
    qvar_t none{NaN, 5.0, NaN};
    none += 7.0;
    EXPECT_EQ(none.mean, 7.0);
    EXPECT_EQ(none.variance, 0.0);
    EXPECT_EQ(none.count, 6.0);
}

TEST(KavlinLearners, RefinementTreeKeepsAValuePerAction)
{
    kavlin::RefinementTree tree;
    const kavlin::propts_t options;
    const double point[] = {1.0};
    EXPECT_TRUE(std::isnan(tree.lookup(4, point, 1).mean));
    EXPECT_FALSE(std::isfinite(tree.getBestQ(point, false, nullptr, 0)));
    tree.update(4, point, 1, 3.0, 0.0, options);
    tree.update(9, point, 1, 8.0, 0.0, options);
    EXPECT_EQ(tree.lookup(4, point, 1).mean, 3.0);
    EXPECT_EQ(tree.lookup(9, point, 1).count, 1.0);
    const uint64_t onlyFour[] = {4};
    EXPECT_EQ(tree.getBestQ(point, false, onlyFour, 1), 3.0);
    EXPECT_EQ(tree.getBestQ(point, false, nullptr, 0), 8.0);
    EXPECT_EQ(tree.getBestQ(point, true, nullptr, 0), 3.0);
}

TEST(KavlinLearners, MLearningAddsTheDiscountedBestOfItsSuccessor)
{
    std::vector<kavlin::MLearning> learners(3);
    kavlin::propts_t options;
    options.discount = 0.5;
    learners[2].addSample(0, nullptr, nullptr, nullptr, 0, 7, 0, 4.0, learners, false, 0.0, options);
    EXPECT_EQ(learners[2].lookup(7, nullptr, 0).mean, 4.0);
    // From 1 to 2: 1 + 0.5 * 4; to index 0 is no successor.
    learners[1].addSample(0, nullptr, nullptr, nullptr, 0, 5, 2, 1.0, learners, false, 0.0, options);
    learners[1].addSample(0, nullptr, nullptr, nullptr, 0, 6, 0, 1.0, learners, false, 0.0, options);
    EXPECT_EQ(learners[1].lookup(5, nullptr, 0).mean, 3.0);
    EXPECT_EQ(learners[1].lookup(6, nullptr, 0).mean, 1.0);
}

TEST(KavlinLearners, PrintWritesTheTableForm)
{
    kavlin::SimpleMLearning learner;
    std::vector<kavlin::SimpleMLearning> all(1);
    const kavlin::propts_t options;
    learner.addSample(0, nullptr, nullptr, nullptr, 0, 20, 0, 1.0 / 3.0, all, false, 0.0, options);
    learner.addSample(0, nullptr, nullptr, nullptr, 0, 10, 0, std::numeric_limits<double>::infinity(), all, false, 0.0,
                      options);
    std::map<uint64_t, uint64_t> actions{{20, 1}};
    std::ostringstream os;
    learner.print(os, 4, actions, all);
    EXPECT_EQ(os.str(), "\t\t\t\t{\n\t\t\t\t\"0\" : \"inf\",\n\t\t\t\t\"1\" : 0.3333333333333333\n\t\t\t\t}");
    EXPECT_EQ(actions.at(10), 0u);  // an unknown action is added as number 0

    std::ostringstream empty;
    kavlin::RefinementTree().print(empty, 2, actions);
    EXPECT_EQ(empty.str(), "\t\t{\n\t\t}");
}

// A point sequence spread over [0, 10) in each of two dimensions (a low-discrepancy walk, so
// every leaf sees its whole region), and a noise of mean 0 from a fixed generator.
struct Points
{
    uint64_t i = 0;
    double point[2] = {0, 0};
    uint64_t noiseState = 12345;

    const double* next()
    {
        ++i;
        point[0] = std::fmod(static_cast<double>(i) * 0.6180339887498949, 1.0) * 10.0;
        point[1] = std::fmod(static_cast<double>(i) * 0.7548776662466927, 1.0) * 10.0;
        return point;
    }
    double noise(double size)
    {
        noiseState = noiseState * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(noiseState >> 11) / 9007199254740992.0 - 0.5) * 2.0 * size;
    }
};

TEST(KavlinRefinementTree, SplitsWhereTheValuesChangeAndNotOnNoise)
{
    const kavlin::propts_t options;
    kavlin::RefinementTree step;
    kavlin::RefinementTree noisy;
    Points p;
    for (int k = 0; k < 400; ++k) {
        const double* x = p.next();
        // Action 1: 2 below x0 = 5 and 8 above, whatever x1; action 2: only noise.
        step.update(1, x, 2, (x[0] < 5.0 ? 2.0 : 8.0) + p.noise(0.5), 0.0, options);
        noisy.update(2, x, 2, 5.0 + p.noise(3.0), 0.0, options);
    }
    EXPECT_EQ(noisy.leafCount(), 1u);
    EXPECT_GE(step.leafCount(), 2u);
    for (const double x0 : {0.5, 2.0, 4.5, 5.5, 8.0, 9.5}) {
        for (const double x1 : {0.5, 9.5}) {
            const double point[] = {x0, x1};
            const kavlin::qvar_t q = step.lookup(1, point, 2);
            EXPECT_NEAR(q.mean, x0 < 5.0 ? 2.0 : 8.0, 0.6) << x0 << ", " << x1;
            EXPECT_GT(q.count, 0.0);
        }
    }
    // Action 2 was never learned in the step tree.
    const double point[] = {1.0, 1.0};
    EXPECT_TRUE(std::isnan(step.lookup(2, point, 2).mean));
    EXPECT_NEAR(step.getBestQ(point, false, nullptr, 0), 2.0, 0.6);
}

TEST(KavlinRefinementTree, ALineIsLearnedPieceByPieceDeterministically)
{
    const kavlin::propts_t options;
    kavlin::RefinementTree line;
    kavlin::RefinementTree again;
    Points p;
    for (int k = 0; k < 3000; ++k) {
        const double* x = p.next();
        line.update(7, x, 2, x[1], 0.0, options);
        again.update(7, x, 2, x[1], 0.0, options);
    }
    double worst = 0.0;
    for (double y = 0.25; y < 10.0; y += 0.5) {
        const double point[] = {3.0, y};
        worst = std::max(worst, std::fabs(line.lookup(7, point, 2).mean - y));
        EXPECT_EQ(line.lookup(7, point, 2).mean, again.lookup(7, point, 2).mean);
    }
    EXPECT_LT(worst, 0.8);
    std::ostringstream a;
    std::ostringstream b;
    std::map<uint64_t, uint64_t> actions{{7, 0}};
    line.print(a, 4, actions);
    again.print(b, 4, actions);
    EXPECT_EQ(a.str(), b.str());
    EXPECT_NE(a.str().find("\"var\":1"), std::string::npos) << a.str();

    // A copy learns on its own.
    kavlin::RefinementTree copy = line;
    const double point[] = {3.0, 1.0};
    for (int k = 0; k < 50; ++k) {
        copy.update(7, point, 2, 100.0, 0.0, options);
    }
    EXPECT_GT(copy.lookup(7, point, 2).mean, 50.0);
    EXPECT_LT(line.lookup(7, point, 2).mean, 2.0);
}

// The model-based learner against the Bellman equations of a small chain, minimising with
// discount 0.5: from A, action 1 costs 1 and leads to B or ends, half and half; from B,
// action 2 costs 4 and action 3 costs 6, both ending. V(B) = 4, Q(A, 1) = 1 + 0.5 * (0.5 * 4).
// The samples of A come before B learns anything (an order a sample-based learner cannot
// recover from without seeing them again); value iteration settles the model.
TEST(KavlinMLearning, ValueIterationSolvesTheLearnedModel)
{
    kavlin::propts_t options;
    options.discount = 0.5;
    std::vector<kavlin::SimpleMLearning> learners(3);
    for (int k = 0; k < 10; ++k) {
        learners[1].addSample(0, nullptr, nullptr, nullptr, 0, 1, k % 2 == 0 ? 2 : 0, 1.0, learners, true, 0.0,
                              options);
    }
    EXPECT_DOUBLE_EQ(learners[1].lookup(1, nullptr, 0).mean, 1.0);
    for (int k = 0; k < 4; ++k) {
        learners[2].addSample(0, nullptr, nullptr, nullptr, 0, 2 + static_cast<uint64_t>(k % 2), 0,
                              k % 2 == 0 ? 4.0 : 6.0, learners, true, 0.0, options);
    }
    kavlin::SimpleMLearning::valueIteration(learners, true);
    EXPECT_DOUBLE_EQ(learners[2].lookup(2, nullptr, 0).mean, 4.0);
    EXPECT_DOUBLE_EQ(learners[2].lookup(3, nullptr, 0).mean, 6.0);
    const kavlin::qvar_t a = learners[1].lookup(1, nullptr, 0);
    EXPECT_DOUBLE_EQ(a.mean, 2.0);
    EXPECT_EQ(a.count, 10.0);
    // Maximising, B is worth 6.
    kavlin::SimpleMLearning::valueIteration(learners, false);
    EXPECT_DOUBLE_EQ(learners[1].lookup(1, nullptr, 0).mean, 2.5);
}

// A step is worth, where it led, the best of the moves that were available there. Minimising,
// discount 0.5, one state of one leaf: waiting (action 0) leads back to the state where only
// 2 (cost 2) and 3 (cost 5) are available, as at the invariant's end; waiting is worth
// 0.5 * 2 = 1. Read over every move of the leaf, the wait would be worth half of itself: 0.
TEST(KavlinMLearning, AStepIsWorthTheBestMoveAvailableWhereItLed)
{
    kavlin::propts_t options;
    options.discount = 0.5;
    std::vector<kavlin::SimpleMLearning> learners(2);
    const uint64_t atTheEnd[] = {2, 3};
    for (int k = 0; k < 4; ++k) {
        learners[1].addSample(0, nullptr, nullptr, atTheEnd, 2, 0, 1, 0.0, learners, true, 0.0, options);
        learners[1].addSample(0, nullptr, nullptr, nullptr, 0, 2, 0, 2.0, learners, true, 0.0, options);
        learners[1].addSample(0, nullptr, nullptr, nullptr, 0, 3, 0, 5.0, learners, true, 0.0, options);
    }
    kavlin::SimpleMLearning::valueIteration(learners, true);
    EXPECT_DOUBLE_EQ(learners[1].lookup(0, nullptr, 0).mean, 1.0);
    EXPECT_DOUBLE_EQ(learners[1].lookup(2, nullptr, 0).mean, 2.0);
}

// Over points the M-learner partitions a state by where its actions' values change, and a
// successor's value is read at the leaf the step reached.
TEST(KavlinMLearning, ThePartitionFollowsThePoint)
{
    const kavlin::propts_t options;
    std::vector<kavlin::MLearning> learners(2);
    Points p;
    for (int k = 0; k < 400; ++k) {
        const double* x = p.next();
        learners[1].addSample(2, x, nullptr, nullptr, 0, 1, 0, x[0], learners, true, 0.0, options);
        learners[1].addSample(2, x, nullptr, nullptr, 0, 2, 0, 10.0 - x[0], learners, true, 0.0, options);
    }
    EXPECT_GE(learners[1].leafCount(), 2u);
    for (const double x0 : {1.0, 3.0, 7.0, 9.0}) {
        const double point[] = {x0, 5.0};
        const bool firstIsBetter = learners[1].lookup(1, point, 2).mean < learners[1].lookup(2, point, 2).mean;
        EXPECT_EQ(firstIsBetter, x0 < 5.0) << x0;
    }
}

}  // namespace
}  // namespace kavlin_test
