// LearningStrategy<T> as a container: keys and their indices, growth of the regressors,
// forget, copy, swap, the per-type learning slots and the concrete evaluation of variables.
#include "learning/learning_strategy.h"

#include "learning/run_filters.h"
#include "learning/tests/cloud_test_support.h"
#include "learning/tests/learning_test_support.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace learning_strategy_test {
namespace {

using learning::LearningStrategy;
using learning::NaiveCloud;
using learning::SplitCloud;
using learning::StateKey;
using learning_test::key;
using QSimple = kavlin::QLearning<kavlin::SimpleRegressor>;
using QTree = kavlin::QLearning<kavlin::RefinementTree>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Each test gets a fixture, and so a system, of its own. Strategies made in a test body take the
// system by raw pointer and are destroyed before h.
struct LearningStrategyTest : ::testing::Test
{
    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    const Options& options = learning_test::defaultOptions();

    // One Q-learning step from -> to taking action with value.
    template <class T>
    void learn(LearningStrategy<T>& s, const StateKey& from, const StateKey& to, uint64_t action, double value)
    {
        s.addSample({.from = from, .to = to, .value = value, .action = action}, &options);
    }
};

TEST_F(LearningStrategyTest, KeysGetIndicesInOrderOfFirstUse)
{
    auto s = learning_test::strategyOf<NaiveCloud>(*h.system);
    ASSERT_EQ(s->regressors.size(), 1u);
    // The empty key has owned index 0 since the strategy was made, so asking for it adds nothing.
    EXPECT_EQ(s->indexOf(StateKey{}), 0u);
    EXPECT_EQ(s->regressors.size(), 1u);

    // The first and last keys differ only by a trailing zero: the length is part of a key, so {1,
    // 2} and {1, 2, 0} get separate regressors.
    const StateKey keys[] = {key({1, 2}), key({3}), key({1, 2, 0})};
    for (uint64_t i = 0; i < 3; ++i) {
        // New keys are numbered from 1 because 0 is taken: {1, 2} gets 1, {3} gets 2 and {1, 2, 0}
        // gets 3.
        EXPECT_EQ(s->indexOf(keys[i]), i + 1);
    }
    EXPECT_EQ(s->regressors.size(), 4u);
    EXPECT_EQ(s->keyIndex.size(), 4u);

    // Equal values in another array find the key, and that array is not kept.
    const StateKey again = key({3});
    EXPECT_EQ(s->indexOf(again), 2u);
    EXPECT_EQ(again.values.use_count(), 1);
    EXPECT_EQ(keys[1].values.use_count(), 2);  // the map holds the first one
    EXPECT_EQ(s->findRegressor(again), &s->regressors[2]);
    // Unlike indexOf, findRegressor answers null for an unknown key and adds no entry; the size
    // checked next is still 4.
    EXPECT_EQ(s->findRegressor(key({4})), nullptr);
    EXPECT_EQ(s->keyIndex.size(), 4u);

    // A key holding NaN equals nothing, itself included: every use adds an entry.
    const StateKey nan = key({NaN});
    // Four entries exist, so the first use gets index 4; the second cannot find that entry and
    // gets 5. Such entries can never be looked up again, as the null below shows.
    EXPECT_EQ(s->indexOf(nan), 4u);
    EXPECT_EQ(s->indexOf(nan), 5u);
    EXPECT_EQ(s->findRegressor(nan), nullptr);
}

TEST_F(LearningStrategyTest, OperatorIndexHandsOutTheRegressor)
{
    auto s = learning_test::strategyOf<SplitCloud>(*h.system);
    // Indexing with an unknown key creates its regressor, here at position 1 after the empty
    // key's.
    learning::Regressor* handle = (*s)[key({5})];
    // The handle is the regressor's own address under another pointer type, so the cast serves
    // only to compare addresses.
    EXPECT_EQ(handle, reinterpret_cast<learning::Regressor*>(&s->regressors[1]));
    EXPECT_EQ((*s)[StateKey{}], reinterpret_cast<learning::Regressor*>(&s->regressors[0]));
}

TEST_F(LearningStrategyTest, ForgetReturnsToTheJustMadeState)
{
    auto s = learning_test::strategyOf<QSimple>(*h.system);
    learn(*s, key({1}), key({2}), 7, 3.0);
    // Set to values a new strategy would not be expected to have, to show that forget drops what
    // was learned but keeps the prediction count and the deterministic flag.
    s->predictions = 5;
    s->deterministic = true;
    s->forget();
    EXPECT_EQ(s->regressors.size(), 1u);
    EXPECT_TRUE(s->regressors[0].entries.empty());
    ASSERT_EQ(s->keyIndex.size(), 1u);
    EXPECT_EQ(s->keyIndex.begin()->first.length, 0u);
    EXPECT_EQ(s->predictions, 5u);
    EXPECT_TRUE(s->deterministic);
    // Numbering starts over: the first new key after forget gets 1, whatever was learned before.
    EXPECT_EQ(s->indexOf(key({2})), 1u);
}

TEST_F(LearningStrategyTest, LearningOnACopyLeavesTheSourceUnchanged)
{
    auto s = learning_test::strategyOf<QSimple>(*h.system);
    const StateKey k = key({1});
    learn(*s, k, StateKey{}, 7, 3.0);
    s->predictions = 4;
    auto copied = s->copy();
    // A cast to a reference throws on a wrong type, so a copy of another type fails the test here
    // instead of being used.
    auto& c = dynamic_cast<LearningStrategy<QSimple>&>(*copied);
    EXPECT_EQ(c.predictions, 4u);
    // Source and copy point at the same array of values, so an array must not be written to once
    // its key is in a map.
    EXPECT_EQ(c.keyIndex.find(k)->first.values.get(), k.values.get());  // keys share arrays

    // The copy already holds 3.0 for action 7, so learning 9.0 moves its mean to (3 + 9) / 2 = 6,
    // while the source must stay at 3.
    learn(c, k, StateKey{}, 7, 9.0);
    // A key the source never saw: the copy grows to three regressors and the source keeps two.
    learn(c, key({2}), StateKey{}, 8, 1.0);
    EXPECT_EQ(s->regressors.size(), 2u);
    EXPECT_EQ(s->keyIndex.size(), 2u);
    ASSERT_EQ(s->regressors[1].entries.size(), 1u);
    EXPECT_EQ(s->regressors[1].entries[0].value.mean, 3.0);
    EXPECT_EQ(c.regressors[1].entries[0].value.mean, 6.0);
    EXPECT_EQ(c.regressors.size(), 3u);

    // A split tree is copied whole.
    auto split = learning_test::strategyOf<SplitCloud>(*h.system);
    split->regressors[0].split(0, {}, {}, {}, 1.0);
    auto splitCopy = split->copy();
    auto& sc = dynamic_cast<LearningStrategy<SplitCloud>&>(*splitCopy);
    ASSERT_FALSE(sc.regressors[0].isLeaf());
    // The subtrees must be separate objects; with a shared one, learning on the copy would change
    // the source's tree.
    EXPECT_NE(sc.regressors[0].low.get(), split->regressors[0].low.get());
}

TEST_F(LearningStrategyTest, SwapNeedsTheSameType)
{
    auto naive = learning_test::strategyOf<NaiveCloud>(*h.system, true);
    auto split = learning_test::strategyOf<SplitCloud>(*h.system, false);
    // Gives naive two keys against split's one, so that even a partial exchange would show in the
    // sizes below.
    naive->indexOf(key({1}));
    try {
        naive->swap(*split);
        FAIL() << "no exception";
    } catch (const Bug& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid strategy type");
    }
    // A refused swap must leave both sides as they were, so the type has to be checked before any
    // member is exchanged.
    EXPECT_TRUE(naive->minimize);
    EXPECT_EQ(naive->keyIndex.size(), 2u);
    EXPECT_FALSE(split->minimize);
    EXPECT_EQ(split->keyIndex.size(), 1u);

    auto other = learning_test::strategyOf<NaiveCloud>(*h.system, false);
    const StateKey k = key({4});
    other->indexOf(key({3}));
    other->indexOf(k);
    // k was the second key added after the empty one, so its regressor is at position 2.
    other->regressors[2].counts = {{9, 2.0}};
    other->predictions = 3;
    other->deterministic = true;
    naive->predictions = 8;
    naive->swap(*other);
    EXPECT_FALSE(naive->minimize);
    EXPECT_TRUE(naive->deterministic);
    EXPECT_EQ(naive->keyIndex.size(), 3u);
    // Finding k's single count through naive needs the map and the regressors to have moved
    // together; index 2 would otherwise point into the wrong list.
    ASSERT_NE(naive->findRegressor(k), nullptr);
    EXPECT_EQ(naive->findRegressor(k)->counts.size(), 1u);
    EXPECT_EQ(other->keyIndex.size(), 2u);
    // The prediction counts are not exchanged: naive keeps its 8 and other its 3, although
    // minimize, deterministic and the learned data change sides.
    EXPECT_EQ(naive->predictions, 8u);
    EXPECT_EQ(other->predictions, 3u);
}

TEST_F(LearningStrategyTest, CloudsLearnOnlyFromFilters)
{
    auto s = learning_test::strategyOf<NaiveCloud>(*h.system);
    // A single step is ignored by a cloud: not even the key it starts from is added.
    learn(*s, key({1}), key({2}), cloud_test::id(1), 3.0);
    EXPECT_EQ(s->regressors.size(), 1u);
    EXPECT_EQ(s->keyIndex.size(), 1u);
    s->predictions = 2;
    // For a cloud this overload leaves the prediction count alone, whereas the step learners
    // tested below set it to 0.
    s->updateDistribution();
    EXPECT_EQ(s->predictions, 2u);

    learning::HeapFilter filter;
    filter.add(StateKey{}, cloud_test::edge(1), 10, false, 1.0);
    const StateKey k = key({1});
    // The overload with a key and a filter is the one that teaches a naive cloud: it adds the key
    // and one count for the filter's one edge.
    s->updateDistribution(k, filter);
    ASSERT_NE(s->findRegressor(k), nullptr);
    EXPECT_EQ(s->findRegressor(k)->counts.size(), 1u);

    // The split clouds learn through their own filters.
    auto split = learning_test::strategyOf<SplitCloud>(*h.system);
    // The call is accepted but has no effect, so only the empty key remains.
    split->updateDistribution(k, filter);
    EXPECT_EQ(split->keyIndex.size(), 1u);
}

TEST_F(LearningStrategyTest, StepLearnersRestartTheirPredictionCountAtEachDistributionUpdate)
{
    auto q = learning_test::strategyOf<QTree>(*h.system);
    auto m = learning_test::strategyOf<kavlin::MLearning>(*h.system);
    learning::HeapFilter filter;
    filter.add(StateKey{}, cloud_test::edge(1), 10, false, 1.0);
    q->updateDistribution(key({1}), filter);
    m->updateDistribution(key({1}), filter);
    // Set after the filter updates, so the zeros expected below can come only from the updates
    // without arguments.
    q->predictions = 6;
    m->predictions = 6;
    q->updateDistribution();
    m->updateDistribution();
    EXPECT_EQ(q->predictions, 0u);
    EXPECT_EQ(m->predictions, 0u);
    // A filter teaches them nothing.
    EXPECT_EQ(q->keyIndex.size(), 1u);
    EXPECT_EQ(m->keyIndex.size(), 1u);
}

TEST_F(LearningStrategyTest, OnlyTheQLearnersAskForActionLists)
{
    EXPECT_TRUE(learning_test::strategyOf<QSimple>(*h.system)->isQLearning());
    EXPECT_TRUE(learning_test::strategyOf<QTree>(*h.system)->isQLearning());
    EXPECT_FALSE(learning_test::strategyOf<kavlin::MLearning>(*h.system)->isQLearning());
    EXPECT_FALSE(learning_test::strategyOf<kavlin::SimpleMLearning>(*h.system)->isQLearning());
    EXPECT_FALSE(learning_test::strategyOf<NaiveCloud>(*h.system)->isQLearning());
    EXPECT_FALSE(learning_test::strategyOf<learning::CovarianceCloud>(*h.system)->isQLearning());
}

TEST_F(LearningStrategyTest, MLearningLooksUpWhatItLearned)
{
    // The two learners are distinct template types, so each branch makes its own strategy and
    // copies the means out for one shared check.
    for (const bool simple : {true, false}) {
        double one = 0;
        double ten = 0;
        if (simple) {
            auto s = learning_test::strategyOf<kavlin::SimpleMLearning>(*h.system);
            learn(*s, key({1}), StateKey{}, 3, 1.0);
            // Same key, another action and a distant value: a lookup that mixed the actions would
            // give a mean such as 5.5 instead of 1 and 10.
            learn(*s, key({1}), StateKey{}, 4, 10.0);
            one = s->regressors[1].lookup(3, nullptr, 0).mean;
            ten = s->regressors[1].lookup(4, nullptr, 0).mean;
        } else {
            auto s = learning_test::strategyOf<kavlin::MLearning>(*h.system);
            learn(*s, key({1}), StateKey{}, 3, 1.0);
            learn(*s, key({1}), StateKey{}, 4, 10.0);
            one = s->regressors[1].lookup(3, nullptr, 0).mean;
            ten = s->regressors[1].lookup(4, nullptr, 0).mean;
        }
        EXPECT_EQ(one, 1.0) << "simple " << simple;
        EXPECT_EQ(ten, 10.0) << "simple " << simple;
    }
}

TEST_F(LearningStrategyTest, VariablesOfAConcreteStateGiveValues)
{
    ConcreteState state(*h.system);
    state.getClockValues().first[2] = 2.5;  // x
    // This constructor shares ownership of the system while pointing at the expression, so the
    // pointer keeps the system alive and never deletes the expression by itself.
    const std::shared_ptr<Expression> x(h.system, h.x);
    const std::shared_ptr<Expression> d(h.system, h.d);
    const learning::ExpressionList variables{x, d, std::make_shared<Constant>(4)};
    ConcreteEvalContext ctx(&state);
    // ctx refers to state, so the value of d is written into the same state that evaluateVariables
    // reads below.
    h.d->setDoubleValue(ctx, nullptr, 0.25);
    // The function receives only a pointer to the output, so the caller must provide one slot per
    // variable; results come in the order of the list.
    double values[3] = {};
    learning::AbstractLearningStrategy::evaluateVariables(state, variables, values);
    EXPECT_EQ(values[0], 2.5);  // the clock's value, not its index
    EXPECT_EQ(values[1], 0.25);
    EXPECT_EQ(values[2], 4.0);
}

}  // namespace
}  // namespace learning_strategy_test
