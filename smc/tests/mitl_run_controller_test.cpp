// The MITL controller: the formula progressed before each delay and after each transition,
// the run ended with its verdict once the formula is decided, one progress step per
// undecided step, and the measures kept across runs as the checker reads them.
#include "smc/mitl_run_controller.h"

#include "model/basic_expressions.h"
#include "model/concrete_eval_context.h"
#include "smc/tests/run_testing.h"

#include <gtest/gtest.h>

using namespace smc_testing;

namespace {

class MitlRunControllerTest : public ::testing::Test
{
protected:
    RunFixture f;
    std::shared_ptr<CountingJob> job = std::make_shared<CountingJob>();
    Edge* const noEdges[1] = {nullptr};
    const Transition transition{noEdges};
    // true U[0;5] p with p: v == 1 (v is 0 in a fresh state).
    std::shared_ptr<MitlExpr> formula =
        std::make_shared<MitlUntil>(std::make_shared<MitlAtom>(std::make_shared<Constant>(1), QORL::expression_t()),
                                    std::make_shared<MitlAtom>(f.vEquals(1), QORL::expression_t()), 0, 5);
    MitlRunController controller{f.h.system, formula, true};

    MitlRunControllerTest() { controller.observer = job; }

    void setV(int32_t value)
    {
        ConcreteEvalContext context(&f.state);
        f.v()->setValue(context, value);
    }
};

TEST_F(MitlRunControllerTest, ProgressesUntilDecidedAndCountsUndecidedSteps)
{
    ASSERT_TRUE(controller.reset(f.state));
    EXPECT_EQ(controller.beforeDelay(f.state, &f.rates, 2), (DelayDecision{true, 2}));
    auto* until = dynamic_cast<MitlUntil*>(controller.formula.get());
    ASSERT_NE(until, nullptr);
    EXPECT_EQ(until->lower, 0);
    EXPECT_EQ(until->upper, 3);
    EXPECT_TRUE(controller.afterDelay(f.state, 0, 2));

    setV(1);
    EXPECT_FALSE(controller.onTransition(f.state, transition));
    EXPECT_TRUE(controller.verdict);
    EXPECT_EQ(job->steps, 1);
    // The until (depth and terms 2) outweighs the final true.
    EXPECT_EQ(controller.maxDepth, 2);
    EXPECT_EQ(controller.largestTerms, 2);
    EXPECT_EQ(controller.deepestFormula.get(), until);
    EXPECT_EQ(controller.largestFormula.get(), until);
}

TEST_F(MitlRunControllerTest, TiesKeepTheLaterFormulaAndFalseEndsTheRun)
{
    controller.reset(f.state);
    controller.beforeDelay(f.state, &f.rates, 2);
    EXPECT_TRUE(controller.afterDelay(f.state, 0, 2));
    EXPECT_TRUE(controller.onTransition(f.state, transition));
    EXPECT_EQ(controller.deepestFormula, controller.formula);
    EXPECT_EQ(controller.largestFormula, controller.formula);
    // The window closes during a delay of 4 with p still false.
    controller.beforeDelay(f.state, &f.rates, 4);
    EXPECT_FALSE(controller.afterDelay(f.state, 0, 4));
    EXPECT_FALSE(controller.verdict);
    EXPECT_EQ(job->steps, 2);
    EXPECT_EQ(controller.maxDepth, 2);
}

TEST_F(MitlRunControllerTest, ResetRestoresTheFormulaButMeasuresLastUntilReplaced)
{
    controller.reset(f.state);
    controller.beforeDelay(f.state, &f.rates, 2);
    controller.afterDelay(f.state, 0, 2);
    setV(1);
    controller.onTransition(f.state, transition);
    ASSERT_TRUE(controller.verdict);

    // A run that measures nothing keeps the earlier values; the formula starts afresh.
    controller.collectStatistics = false;
    setV(0);
    controller.reset(f.state);
    EXPECT_FALSE(controller.verdict);
    EXPECT_EQ(controller.formula, formula);
    EXPECT_EQ(controller.deepestFormula, formula);
    controller.beforeDelay(f.state, &f.rates, 1);
    controller.afterDelay(f.state, 0, 1);
    EXPECT_EQ(controller.maxDepth, 2);
    EXPECT_EQ(controller.largestTerms, 2);

    // The first measure of a run replaces the earlier run's, even when smaller.
    controller.collectStatistics = true;
    setV(1);
    controller.reset(f.state);
    controller.beforeDelay(f.state, &f.rates, 1);
    EXPECT_FALSE(controller.afterDelay(f.state, 0, 1));
    EXPECT_TRUE(controller.verdict);
    EXPECT_EQ(controller.maxDepth, 1);
    EXPECT_EQ(controller.largestTerms, 1);
    EXPECT_TRUE(controller.largestFormula->isTrue());
}

TEST_F(MitlRunControllerTest, MutedObserverCountsNothing)
{
    controller.observerMuted = true;
    controller.reset(f.state);
    controller.beforeDelay(f.state, &f.rates, 1);
    EXPECT_TRUE(controller.afterDelay(f.state, 0, 1));
    EXPECT_TRUE(controller.onTransition(f.state, transition));
    EXPECT_EQ(job->steps, 0);
}

}  // namespace
