// The stand-in of the learning library: the running statistic, the learners' values and
// their printed table.
#include "learning/kavlin/learners.h"
#include "learning/kavlin/qvar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <vector>

namespace {

using kavlin::qvar_t;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(KavlinQvar, RunningMeanOverTheCallersCount)
{
    // The counts Q-learning sets with alpha 2: the fourth value weighs 1/3.
    struct Step {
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
    learner.addSample(0, nullptr, nullptr, nullptr, 0, 10, 0, std::numeric_limits<double>::infinity(), all, false,
                      0.0, options);
    std::map<uint64_t, uint64_t> actions{{20, 1}};
    std::ostringstream os;
    learner.print(os, 4, actions, all);
    EXPECT_EQ(os.str(), "\t\t\t\t{\n\t\t\t\t\"0\" : \"inf\",\n\t\t\t\t\"1\" : 0.3333333333333333\n\t\t\t\t}");
    EXPECT_EQ(actions.at(10), 0u);  // an unknown action is added as number 0

    std::ostringstream empty;
    kavlin::RefinementTree().print(empty, 2, actions);
    EXPECT_EQ(empty.str(), "\t\t{\n\t\t}");
}

}  // namespace
