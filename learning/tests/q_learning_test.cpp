// Q-learning over per-state regressors: the update of kavlin::SimpleRegressor (successor
// scan, discount, learning rate), its lookup, and the same update through RefinementTree.
#include "learning/learning_strategy.h"

#include "learning/tests/cloud_test_support.h"
#include "learning/tests/learning_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace q_learning_test {
namespace {

using learning::LearningStrategy;
using learning::StateKey;
using learning_test::key;
using QSimple = kavlin::QLearning<kavlin::SimpleRegressor>;
using QTree = kavlin::QLearning<kavlin::RefinementTree>;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// GoogleTest constructs a new fixture for each TEST_F, so a test may change `options` (discount,
// qlearningAlpha) without affecting the others. Samples flow through `learn` into a strategy,
// which finds the regressor of the `from` key through `keyIndex`; the tests then read that
// regressor's entries directly.
struct QLearningTest : ::testing::Test
{
    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    Options options = learning_test::defaultOptions();
    const StateKey from = key({1});
    const StateKey to = key({2});

    template <class T>
    void learn(LearningStrategy<T>& s, const StateKey& a, const StateKey& b, const std::vector<uint64_t>& actions,
               uint64_t action, double value)
    {
        // The sample names only the fields these tests depend on, and the rest keep their
        // defaults. `options` goes in by address, so a change a test makes between two calls
        // applies from the next sample on.
        s.addSample({.from = a, .to = b, .actions = actions, .value = value, .action = action}, &options);
    }

    // The successor's entries: one per (action, mean).
    template <class T>
    void successor(LearningStrategy<T>& s, std::initializer_list<std::pair<uint64_t, double>> entries)
    {
        // Each entry is learned with an empty successor key, so its target is the bare value and
        // the first update stores it unchanged as the mean. Listing an action twice would average
        // its values instead. Calling this before anything is learned for `from` also gives `to`
        // the lower index.
        for (const auto& [action, mean] : entries) {
            learn(s, to, StateKey{}, {}, action, mean);
        }
    }
};

// The target of one step from `from` to `to` under the successor's means, maximising with
// the default discount 0.99.
TEST_F(QLearningTest, TargetAddsTheDiscountedBestOfTheListedSuccessorActions)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<uint64_t, double>> successor;
        std::vector<uint64_t> actions;
        bool toEmptyKey;
        double target;
    };
    // With the means 4 and 9, listing only 10 gives 5 + 0.99 * 4 = 8.96, while an empty list gives
    // 5 + 0.99 * 9 = 13.91. In the last two cases no usable mean is left, so the future adds
    // nothing and the target stays 5; an infinity let through would swallow the value.
    const Case cases[] = {
        {"only the listed action counts", {{10, 4.0}, {20, 9.0}}, {10}, false, 5.0 + 0.99 * 4.0},
        {"an empty list counts every entry", {{10, 4.0}, {20, 9.0}}, {}, false, 5.0 + 0.99 * 9.0},
        {"listed actions without entries are passed", {{10, 4.0}, {20, 9.0}}, {5, 15, 20, 30}, false, 5.0 + 0.99 * 9.0},
        {"the empty to key has no future", {{10, 4.0}}, {}, true, 5.0},
        {"infinite and NaN means are no value", {{10, INF}, {20, NaN}, {30, -INF}}, {}, false, 5.0},
        {"no listed action has an entry", {{10, 4.0}}, {20}, false, 5.0},
    };
    for (const Case& c : cases) {
        // A new strategy per case keeps action 7 at its first update, where the learning rate is 1
        // and the mean equals the target. Reusing one would average the targets of several cases.
        auto s = learning_test::strategyOf<QSimple>(*h.system);
        for (const auto& [action, mean] : c.successor) {
            learn(*s, to, StateKey{}, {}, action, mean);
        }
        learn(*s, from, c.toEmptyKey ? StateKey{} : to, c.actions, 7, 5.0);
        const uint64_t index = s->keyIndex.at(from);
        // The size is asserted first because the next line indexes entry 0 unchecked.
        ASSERT_EQ(s->regressors[index].entries.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(s->regressors[index].entries[0].value.mean, c.target) << c.name;
    }
}

TEST_F(QLearningTest, MinimisingTakesTheLeastMeanAndDiscountZeroIgnoresTheFuture)
{
    // The second argument selects minimising, so the best of 4 and 9 is 4 and the target is 1 +
    // 3.96 = 4.96.
    auto s = learning_test::strategyOf<QSimple>(*h.system, true);
    successor(*s, {{10, 4.0}, {20, 9.0}});
    learn(*s, from, to, {}, 7, 1.0);
    EXPECT_DOUBLE_EQ(s->regressors[s->keyIndex.at(from)].entries[0].value.mean, 1.0 + 0.99 * 4.0);

    options.discount = 0.0;
    // Action 8 is new in this state, so it gets its own entry, sorted behind action 7 at position
    // 1, and its mean shows the undiscounted target alone.
    learn(*s, from, to, {}, 8, 1.0);
    EXPECT_EQ(s->regressors[s->keyIndex.at(from)].entries[1].value.mean, 1.0);
}

TEST_F(QLearningTest, TheLearningRateIsOneOverMinOfUpdatesAndAlphaPlusOne)
{
    struct Case
    {
        uint64_t alpha;
        std::vector<double> targets;
        double mean;
    };
    // With alpha 2 the rates are 1, 1/2, 1/3, 1/3, so the means run 10, 15, 20 and then 20 + (40 -
    // 20) / 3 = 80/3. With alpha 1 the rate stays at 1/2 from the second update: 10, 15, 22.5. An
    // alpha that is never reached gives the plain average, 25.
    const Case cases[] = {
        {2, {10, 20, 30, 40}, 80.0 / 3.0},
        {1, {10, 20, 30}, 22.5},
        {1000, {10, 20, 30, 40}, 25.0},
    };
    for (const Case& c : cases) {
        options.qlearningAlpha = c.alpha;
        auto s = learning_test::strategyOf<QSimple>(*h.system);
        for (const double t : c.targets) {
            learn(*s, from, StateKey{}, {}, 7, t);
        }
        // `from` is the only key learned here, and the first key gets index 1, not 0.
        const kavlin::SimpleRegressor::Entry& e = s->regressors[1].entries.at(0);
        EXPECT_DOUBLE_EQ(e.value.mean, c.mean) << "alpha " << c.alpha;
        EXPECT_EQ(e.updates, c.targets.size());
        // `updates` counts every sample, but `count` stops at alpha + 1: four targets at alpha 2
        // give 4 updates and a count of min(3, 2) + 1 = 3.
        EXPECT_EQ(e.value.count, static_cast<double>(std::min<uint64_t>(c.targets.size() - 1, c.alpha) + 1));
    }
    // The running means of the default alpha, step by step.
    options.qlearningAlpha = 2;
    auto s = learning_test::strategyOf<QSimple>(*h.system);
    const double means[] = {10, 15, 20};
    for (int i = 0; i < 3; ++i) {
        learn(*s, from, StateKey{}, {}, 7, 10.0 * (i + 1));
        EXPECT_DOUBLE_EQ(s->regressors[1].entries[0].value.mean, means[i]);
    }
}

TEST_F(QLearningTest, EntriesStaySortedAndUnique)
{
    auto s = learning_test::strategyOf<QSimple>(*h.system);
    // The order makes entries go in before, between and on top of existing ones; 10 and 50 come
    // twice and must update their entry, not add a second.
    for (const uint64_t action : {50u, 10u, 30u, 10u, 0u, 50u}) {
        learn(*s, from, StateKey{}, {}, action, 1.0);
    }
    std::vector<uint64_t> actions;
    for (const auto& e : s->regressors[1].entries) {
        actions.push_back(e.action);
    }
    EXPECT_EQ(actions, (std::vector<uint64_t>{0, 10, 30, 50}));
    EXPECT_EQ(s->regressors[1].entries[1].updates, 2u);
}

TEST_F(QLearningTest, LookupWritesMeansVisitsAndVariances)
{
    kavlin::SimpleRegressor r;
    const std::vector<QSimple> none;
    const kavlin::propts_t opts;
    // The regressor is driven without a strategy; the empty `none` offers no successor regressors,
    // so each value is itself the target.
    r.update(0, nullptr, nullptr, nullptr, 0, cloud_test::id(1), 0, 2.0, none, false, 0.0, opts);
    r.update(0, nullptr, nullptr, nullptr, 0, cloud_test::id(1), 0, 4.0, none, false, 0.0, opts);
    r.update(0, nullptr, nullptr, nullptr, 0, cloud_test::id(3), 0, 7.0, none, false, 0.0, opts);
    learning::CandidateMoves c = cloud_test::candidatesOf({1, 2, 3}, 1.0);
    // The result is the least and greatest weight found. Action 2 has no entry and must not count,
    // though its candidate was preset to 1.
    EXPECT_EQ(r.lookup(c, 0, nullptr), learning::LookupResult(3.0, 7.0));
    EXPECT_EQ(c.moves[0].weight, 3.0);
    EXPECT_EQ(c.moves[0].visits, 2u);
    // The variance divides by the count, not by the count minus one: for 2 and 4 it is (1 + 1) / 2
    // = 1.
    EXPECT_EQ(c.moves[0].variance, 1.0);
    EXPECT_TRUE(std::isnan(c.moves[1].weight));  // never updated
    EXPECT_EQ(c.moves[1].visits, 0u);
    EXPECT_EQ(c.moves[2].weight, 7.0);

    learning::CandidateMoves unknown = cloud_test::candidatesOf({4}, 1.0);
    EXPECT_EQ(r.lookup(unknown, 0, nullptr), learning::noWeights());
}

TEST_F(QLearningTest, TheRefinementTreeLearnsTheSameTargets)
{
    auto s = learning_test::strategyOf<QTree>(*h.system);
    successor(*s, {{10, 4.0}, {20, 9.0}});
    learn(*s, from, to, {10}, 7, 5.0);
    learn(*s, from, StateKey{}, {}, 8, 5.0);
    const uint64_t index = s->keyIndex.at(from);
    // `successor` learned `to` first, which took index 1, so `from` comes next.
    EXPECT_EQ(index, 2u);
    EXPECT_DOUBLE_EQ(s->regressors[index].lookup(7, nullptr, 0).mean, 5.0 + 0.99 * 4.0);
    EXPECT_EQ(s->regressors[index].lookup(8, nullptr, 0).mean, 5.0);
    EXPECT_TRUE(std::isnan(s->regressors[index].lookup(9, nullptr, 0).mean));
}

}  // namespace
}  // namespace q_learning_test
