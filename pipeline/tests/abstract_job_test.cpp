// The job record: its initial values, the classification of property types, the compiled
// expressions and the exchange of concrete runs.
#include "pipeline/abstract_job.h"

#include "model/basic_expressions.h"
#include "pipeline/tests/network_testing.h"

#include <gtest/gtest.h>

#include <cmath>

// Stands in for concrete/'s run in this executable.
class ConcreteTrace
{
public:
    // Points at a counter owned by the test; the deleter writes through it, so the counter must
    // outlive the run.
    int* deleted;
};

namespace {

// Lets the tests build a job from a property type alone. A reported failure becomes an exception,
// so it ends the test instead of passing unnoticed.
class TestJob : public AbstractJob
{
public:
    explicit TestJob(PropertyType type) : AbstractJob(makeQuery(type)) {}
    void resetLoadProbe() override {}
    void progress() override { ++steps; }
    void fail(const std::string& text) override { throw std::runtime_error(text); }
    int steps = 0;

private:
    // Static because it runs while the base is still being constructed, before any member of this
    // class exists.
    static Query makeQuery(PropertyType type)
    {
        Query q;
        q.type = type;
        // A marker value: the first test reads it back from the job to see that the query given to
        // the constructor arrives intact.
        q.strategyName = "kept";
        return q;
    }
};

TEST(AbstractJob, StartsWithTheDocumentedValues)
{
    auto job = std::make_shared<TestJob>(PT_EF);
    EXPECT_EQ(job->runCounts[0], 0);
    EXPECT_EQ(job->runCounts[1], 0);
    EXPECT_EQ(job->estimate.lower, 0.0);
    EXPECT_EQ(job->estimate.upper, 1.0);
    EXPECT_EQ(job->estimate.estimate, 0.5);
    EXPECT_EQ(job->estimate.alpha, 0.05);
    // Lies outside 0 to 1, so it cannot be mistaken for a real probability.
    EXPECT_EQ(job->probabilityBound, -1.0);
    // No histogram until a statistical checker builds one.
    EXPECT_FALSE(job->frequencyData.plottable());
    EXPECT_TRUE(job->frequencyData.values.empty());
    EXPECT_EQ(job->frequencyData.total, 0u);
    EXPECT_EQ(job->comparisonData.label, "values");
    ASSERT_NE(job->simulation, nullptr);
    EXPECT_EQ(job->simulation->runCount, 0);
    EXPECT_FALSE(job->simulation->hasPredicate);
    EXPECT_EQ(job->trace, nullptr);
    EXPECT_EQ(job->concreteTrace, nullptr);
    EXPECT_EQ(job->status, Verdict::WAITING);
    ASSERT_NE(job->telemetry, nullptr);
    // The collector exists from the start but holds no entry until a provider registers one, so
    // the lookup gives null.
    EXPECT_EQ(job->telemetry->find("Load"), nullptr);
    EXPECT_EQ(job->query.strategyName, "kept");
    EXPECT_FALSE(job->interrupted);
    job->setStatus(Verdict::SATISFIED);
    EXPECT_EQ(job->status, Verdict::SATISFIED);
}

TEST(AbstractJob, ClassifiesPropertyTypes)
{
    struct Case
    {
        int32_t type;
        bool statistical, game, safetyOrReachability;
    };
    // The classes may overlap or all be absent: 38 and 39 are both statistical and game, while 2,
    // 4, 34, 40 and 43 belong to none of the three.
    const Case cases[] = {
        {0, false, false, true},   {1, false, false, true},   {2, false, false, false},  {4, false, false, false},
        {5, true, false, false},   {13, true, false, false},  {14, false, true, false},  {33, false, true, false},
        {34, false, false, false}, {36, true, false, false},  {37, true, false, false},  {38, true, true, false},
        {39, true, true, false},   {40, false, false, false}, {43, false, false, false},
    };
    for (const Case& c : cases) {
        TestJob job(static_cast<PropertyType>(c.type));
        EXPECT_EQ(job.isStatistical(), c.statistical) << c.type;
        EXPECT_EQ(job.isGame(), c.game) << c.type;
        EXPECT_EQ(job.isSafetyOrReachability(), c.safetyOrReachability) << c.type;
    }
}

TEST(AbstractJob, CompiledExpressionsAndConstantTrueBeyondThem)
{
    auto job = std::make_shared<TestJob>(PT_AG);
    auto zero = std::make_shared<Constant>(0);
    auto seven = std::make_shared<Constant>(7);
    job->addCompiled(QORL::expression_t(), zero);
    job->addCompiled(QORL::expression_t(), seven);
    EXPECT_EQ(job->compiledCount(), 2u);
    EXPECT_EQ(job->getCompiled(1), seven);
    EXPECT_EQ(job->lastCompiled(), seven);

    // Only indices 0 and 1 are filled. An index past them yields a constant 1, not null.
    auto beyond = job->getCompiled(5);
    ASSERT_NE(beyond, nullptr);
    EXPECT_TRUE(beyond->isConstant());
    auto* constant = dynamic_cast<Constant*>(beyond.get());
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->value, 1);

    // Filled by hand so that clearing has something to remove: clearCompiled must empty the
    // simulation's series along with the expressions.
    job->simulation->series.push_back(ObservedSeries("x", seven));
    job->clearCompiled();
    EXPECT_EQ(job->compiledCount(), 0u);
    EXPECT_TRUE(job->simulation->series.empty());
}

void deleteTrace(ConcreteTrace* t)
{
    // Counts before deleting, since the pointer to the counter is stored in the object itself.
    ++*t->deleted;
    delete t;
}

TEST(AbstractJob, SwapTraceExchangesRunsAndTheJobFreesItsOwn)
{
    // Declared outside the inner block because the job's destruction at the block's end still
    // increments it.
    int deleted = 0;
    {
        auto job = std::make_shared<TestJob>(PT_SIMULATE);
        ConcreteTracePtr run(new ConcreteTrace{&deleted}, deleteTrace);
        ConcreteTrace* raw = run.get();
        // The job held no run, so the exchange leaves the caller's pointer null.
        job->swapTrace(run);
        EXPECT_EQ(run, nullptr);
        EXPECT_EQ(job->concreteTrace.get(), raw);
        ConcreteTracePtr second(new ConcreteTrace{&deleted}, deleteTrace);
        // Now the job holds a run, so the first one comes back to the caller; resetting it brings
        // the count to 1, and the job's own run makes it 2.
        job->swapTrace(second);
        EXPECT_EQ(second.get(), raw);
        second.reset();
        EXPECT_EQ(deleted, 1);
    }
    EXPECT_EQ(deleted, 2);
}

TEST(AbstractJob, TheStartStateGoesBackToItsPoolWithTheJob)
{
    // Declared before the job so that the system and its pool are destroyed after it.
    pipeline_testing::Network network(1, 1, {"x"});
    SymbolicState* start = SymbolicState::allocate(*network.system);
    auto job = std::make_shared<TestJob>(PT_EF);
    job->startState = start;
    // Taken while the job still holds the state, so the reset must add exactly one.
    const size_t pooled = network.system->pooledStates().size();
    job.reset();
    ASSERT_EQ(network.system->pooledStates().size(), pooled + 1);
    EXPECT_EQ(network.system->pooledStates().back(), start);
}

}  // namespace
