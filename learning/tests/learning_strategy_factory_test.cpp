// The learning strategy factory: the strategy of each learning method, with and without point
// variables, fresh (one regressor, the empty key's), holding the system, under-strategy and
// objective it was given and able to hand out shared pointers to itself; nothing for an
// unknown method.
#include "learning/learning_strategy_factory.h"

#include "learning/external_learning.h"
#include "learning/learning_strategy.h"
#include "model/tests/system_fixture.h"
#include "pipeline/tests/inert_strategy.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using learning::AbstractLearningStrategy;
using learning::LearningStrategy;

// Whether s is a fresh LearningStrategy<T>: one regressor, the empty key's.
template <class T>
bool freshOf(const AbstractLearningStrategy* s)
{
    // The cast gives null for a null s as well as for a strategy of another T, so one check covers
    // both, and it has to come before the members are read.
    const auto* typed = dynamic_cast<const LearningStrategy<T>*>(s);
    // regressors and keyIndex must agree: the map gives a key's position in regressors, and the
    // empty key owns position 0. count comes before at because at throws on a missing key.
    return typed != nullptr && typed->regressors.size() == 1 && typed->keyIndex.size() == 1 &&
           typed->keyIndex.count(learning::StateKey{}) == 1 && typed->keyIndex.at(learning::StateKey{}) == 0;
}

TEST(LearningStrategyFactoryTest, EachMethodMakesItsStrategyFresh)
{
    struct Case
    {
        int32_t method;
        bool noPointVariables;
        // A plain function pointer lets one table hold checks for different regressor types, since
        // each freshOf<T> has the same signature.
        bool (*fresh)(const AbstractLearningStrategy*);
    };
    // For methods 4 and 5 the flag picks the type: {4, true} expects the SimpleRegressor learner
    // and {4, false} the RefinementTree one. Methods 0 to 3 are each tried with one value of the
    // flag.
    const std::vector<Case> cases = {
        {0, true, freshOf<learning::CovarianceCloud>},
        {1, true, freshOf<learning::SplitCloud>},
        {2, false, freshOf<learning::LogisticRegressionCloud>},
        {3, false, freshOf<learning::NaiveCloud>},
        {4, true, freshOf<kavlin::QLearning<kavlin::SimpleRegressor>>},
        {4, false, freshOf<kavlin::QLearning<kavlin::RefinementTree>>},
        {5, true, freshOf<kavlin::SimpleMLearning>},
        {5, false, freshOf<kavlin::MLearning>},
    };
    // The factory takes a raw pointer to the system, so h is declared ahead of the strategies and
    // outlives them.
    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    const auto under = std::make_shared<pipeline_testing::InertStrategy>();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.method << (c.noPointVariables ? "" : " with a point"));
        for (const bool minimize : {true, false}) {
            const std::shared_ptr<AbstractLearningStrategy> s = learning::makeLearningStrategy(
                h.system.get(), under, static_cast<LearningMethod>(c.method), minimize, c.noPointVariables);
            // An assertion rather than an expectation, because the lines below dereference s.
            ASSERT_NE(s, nullptr);
            EXPECT_TRUE(c.fresh(s.get()));
            EXPECT_EQ(s->minimize, minimize);
            EXPECT_EQ(s->system, h.system.get());
            EXPECT_EQ(s->underStrategy, under);
            // shared_from_this throws unless a shared_ptr already owns the object, so this holds
            // only if the factory creates the strategy under shared ownership.
            EXPECT_EQ(s->shared_from_this(), s);
            EXPECT_TRUE(s->stateVariables.empty());
        }
    }
    // 6 lies just above the highest method in the table and -2 below the lowest; both must give
    // null instead of a default strategy.
    for (const int32_t unknown : {6, -2}) {
        const auto method = static_cast<LearningMethod>(unknown);
        EXPECT_EQ(learning::makeLearningStrategy(h.system.get(), nullptr, method, true, true), nullptr) << unknown;
    }
}

TEST(LearningStrategyFactoryTest, MethodMinusOneMakesTheExternalLearner)
{
    const std::string path = tolmar_test::binaryPath("learning/tests/plugin/test_learner/libtolmar_test_learner.so");
    // The factory has no parameter for the library's path, so the variable must be set before the
    // call; the final 1 replaces a value that is already there.
    setenv("TOLMAR_EXTERNAL_LEARNER_LIBRARY", path.c_str(), 1);
    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    const std::shared_ptr<AbstractLearningStrategy> s =
        learning::makeLearningStrategy(h.system.get(), nullptr, LearningMethod::EXTERNAL, false, false);
    // Cleared before the first assertion, which could leave the test early and let the setting
    // reach later tests in the same process.
    unsetenv("TOLMAR_EXTERNAL_LEARNER_LIBRARY");
    const auto* external = dynamic_cast<const learning::ExternalLearning*>(s.get());
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->handle, nullptr);
    EXPECT_FALSE(s->minimize);
    EXPECT_EQ(s->shared_from_this(), s);
}

}  // namespace
