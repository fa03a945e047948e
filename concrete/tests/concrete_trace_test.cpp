// Recording a run into a ConcreteTrace (delays summed into steps, a last delay-only step,
// transitions replaced until a state closes the step) and the choice of the kept run by a
// TraceSelector.
#include "concrete/concrete_trace.h"
#include "concrete/tests/generator_fixture.h"
#include "pipeline/trace.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace concrete_testing;

namespace {

class ConcreteTraceTest : public ::testing::Test, protected GeneratorFixture
{
protected:
    // The fixture's state with x at the given value; states of a run differ by it.
    ConcreteState at(double x)
    {
        ConcreteState s(state);
        s.getClockValues().first[X] = x;
        return s;
    }

    // The null-terminated edge list of a one-edge transition.
    std::vector<Edge*> edges(Edge& e) { return {&e, nullptr}; }

    static double xOf(const ConcreteState& s) { return s.getClockValuesConst().first[X]; }

    // A trace of `count` delay-only steps whose last state has x at lastX.
    std::unique_ptr<ConcreteTrace> run(size_t count, double lastX)
    {
        auto trace = std::make_unique<ConcreteTrace>(state);
        for (size_t k = 0; k < count; ++k) {
            trace->recordDelay(state, 0, 1.0);
            trace->recordEnd(at(k + 1 == count ? lastX : 0.0));
        }
        return trace;
    }
};

TEST_F(ConcreteTraceTest, DelaysAddUpIntoTheStepThatTheNextStateCloses)
{
    Edge& t1 = edge(nullptr);
    Edge& t2 = edgeOf(*h.q, h.c, h.c, nullptr);
    const std::vector<Edge*> e1 = edges(t1);
    const std::vector<Edge*> e2 = edges(t2);
    const ConcreteState s1 = at(2);
    const ConcreteState s2 = at(3.5);
    const ConcreteState s3 = at(6.5);

    ConcreteTrace trace(at(0));
    trace.recordState(at(0), nullptr, 2);  // nothing open yet
    trace.recordDelay(at(0), 0, 2);
    trace.recordTransition(e1.data(), at(2));
    trace.recordState(s1, nullptr, 0.5);
    trace.recordDelay(s1, 1, 0.5);
    trace.recordDelay(s1, 1, 1);
    trace.recordTransition(e2.data(), s2);
    trace.recordState(s2, nullptr, 3);
    trace.recordEnd(s2);

    ASSERT_EQ(2u, trace.size());
    EXPECT_EQ(2.0, trace.steps[0].delay);
    EXPECT_EQ(Transition::intern(Transition(e1.data())).edges, trace.steps[0].transition.edges);
    EXPECT_EQ(2.0, xOf(trace.steps[0].state));
    EXPECT_EQ(1.5, trace.steps[1].delay);
    EXPECT_EQ(Transition::intern(Transition(e2.data())).edges, trace.steps[1].transition.edges);
    EXPECT_EQ(3.5, xOf(trace.lastState()));
    EXPECT_EQ(0.0, xOf(trace.initial));

    // A last delay without a transition is a step of its own.
    trace.recordDelay(s2, 1, 3);
    trace.recordEnd(s3);
    ASSERT_EQ(3u, trace.size());
    EXPECT_EQ(3.0, trace.steps[2].delay);
    EXPECT_EQ(pipeline::emptyTransition(), trace.steps[2].transition.edges);
    EXPECT_EQ(6.5, xOf(trace.lastState()));

    // A delay of 0, then the end: nothing more.
    trace.recordDelay(s3, 1, 0);
    trace.recordEnd(s3);
    EXPECT_EQ(3u, trace.size());
    EXPECT_FALSE(trace.pending);
    EXPECT_EQ(0.0, trace.pendingDelay);
}

TEST_F(ConcreteTraceTest, OfTwoTransitionsWithoutAStateBetweenThemOnlyTheSecondIsRecorded)
{
    Edge& t1 = edge(nullptr);
    Edge& t2 = edgeOf(*h.q, h.c, h.c, nullptr);
    const std::vector<Edge*> e1 = edges(t1);
    const std::vector<Edge*> e2 = edges(t2);

    ConcreteTrace trace(state);
    trace.recordTransition(e1.data(), state);
    trace.recordTransition(e2.data(), state);
    trace.recordEnd(at(1));
    ASSERT_EQ(1u, trace.size());
    EXPECT_EQ(0.0, trace.steps[0].delay);
    EXPECT_EQ(&t2, trace.steps[0].transition.edges[0]);
    EXPECT_EQ(nullptr, trace.steps[0].transition.edges[1]);
}

TEST_F(ConcreteTraceTest, TheTraceOwnsCopiesOfTheStatesItWasGiven)
{
    ConcreteState s = at(1);
    ConcreteTrace trace(s);
    trace.recordDelay(s, 0, 1);
    s.getClockValues().first[X] = 2;
    trace.recordEnd(s);
    s.getClockValues().first[X] = 9;
    EXPECT_EQ(1.0, xOf(trace.initial));
    EXPECT_EQ(2.0, xOf(trace.lastState()));
    // Without steps the run ended where it began.
    const ConcreteTrace empty(at(4));
    EXPECT_EQ(4.0, xOf(empty.lastState()));
}

TEST(RunTraceTest, TheTraceOptionNamesTheRunKept)
{
    const std::pair<DiagnosticTrace, RunTrace> cases[] = {
        {DiagnosticTrace::NONE, RunTrace::NONE},
        {DiagnosticTrace::SOME, RunTrace::FIRST},
        {DiagnosticTrace::OPTIMAL, RunTrace::BEST},
        {static_cast<DiagnosticTrace>(3), RunTrace::NONE},
        {static_cast<DiagnosticTrace>(-1), RunTrace::NONE},
    };
    for (const auto& [option, kept] : cases) {
        EXPECT_EQ(kept, runTraceOf(option)) << static_cast<int>(option);
    }
}

TEST_F(ConcreteTraceTest, WhichRunsTheSelectorAsksFor)
{
    TraceSelector none(RunTrace::NONE);
    EXPECT_FALSE(none.wantsTrace());
    none.offer(run(1, 1), std::nullopt);
    EXPECT_EQ(nullptr, none.kept);

    TraceSelector first(RunTrace::FIRST);
    EXPECT_TRUE(first.wantsTrace());
    first.offer(run(3, 1), std::nullopt);
    EXPECT_FALSE(first.wantsTrace());
    first.offer(run(1, 1), std::nullopt);  // shorter, but the first run stays
    ASSERT_NE(nullptr, first.kept);
    EXPECT_EQ(3u, first.kept->size());

    TraceSelector best(RunTrace::BEST);
    best.offer(run(3, 1), std::nullopt);
    EXPECT_TRUE(best.wantsTrace());
}

TEST_F(ConcreteTraceTest, TheBestRunIsReplacedOnlyByAStrictlyShorterOrFasterOne)
{
    // Step bound: fewer steps win, equal counts do not.
    TraceSelector steps(RunTrace::BEST);
    steps.offer(run(3, 5), std::nullopt);
    steps.offer(run(3, 1), std::nullopt);
    EXPECT_EQ(5.0, xOf(steps.kept->lastState()));
    steps.offer(run(4, 0), std::nullopt);
    EXPECT_EQ(5.0, xOf(steps.kept->lastState()));
    steps.offer(run(2, 7), std::nullopt);
    EXPECT_EQ(2u, steps.kept->size());

    // Time bound on x: a lower end value wins, an equal one does not, the step count is no matter.
    TraceSelector time(RunTrace::BEST);
    time.offer(run(2, 5), X);
    time.offer(run(1, 5), X);
    EXPECT_EQ(2u, time.kept->size());
    time.offer(run(9, 4.5), X);
    EXPECT_EQ(9u, time.kept->size());
    EXPECT_TRUE(time.isFaster(X, *run(1, 4)));
    EXPECT_FALSE(time.isFaster(X, *run(1, 4.5)));
    EXPECT_TRUE(time.isShorter(*run(8, 9)));
}

TEST_F(ConcreteTraceTest, TheKeptRunGoesToTheJobWithTheDeleterOfThisLibrary)
{
    TraceSelector selector(RunTrace::FIRST);
    EXPECT_EQ(nullptr, selector.release());
    selector.offer(run(2, 3), std::nullopt);
    ConcreteTrace* kept = selector.kept.get();
    ConcreteTracePtr handed = selector.release();
    EXPECT_EQ(kept, handed.get());
    EXPECT_EQ(&deleteConcreteTrace, handed.get_deleter());
    EXPECT_EQ(nullptr, selector.kept);
    EXPECT_TRUE(selector.wantsTrace());
}

}  // namespace
