// Symbolic trace replay on Fischer's protocol: the delayed start state, a trace followed to
// its goal, a goal no path meets, and a step that no path can take, with and without the
// rescue from the saved paths. Long chains of paths are made and freed on a small stack.
#include "pipeline/trace_replay.h"

#include "fischer_network.h"

#include "model/edge.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "pipeline/filter_configuration.h"
#include "tests/support/small_stack.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using pipeline::Path;
using pipeline::PathList;
using pipeline_testing::FischerNetwork;

class TraceReplayTest : public ::testing::Test
{
protected:
    FischerNetwork fischer{2};
    pipeline::FilterConfiguration configuration;
    SymbolicState* start = fischer.system->createInitialState();

    ~TraceReplayTest() override { start->release(); }

    // The interned one-edge transition of process p from location from to location to.
    pipeline::StepData step(size_t p, size_t from, size_t to)
    {
        Process& process = *fischer.processes[p];
        for (const auto* list : {&process.edges, &process.pendingEdges}) {
            for (const std::shared_ptr<Edge>& e : *list) {
                if (e->source == process.locations[from] && e->target == process.locations[to]) {
                    Edge* edges[] = {e.get(), nullptr};
                    return Transition::intern(Transition(edges)).edges;
                }
            }
        }
        ADD_FAILURE() << "no such edge";
        return pipeline::emptyTransition();
    }

    std::shared_ptr<pipeline::Trace> trace(std::vector<pipeline::StepData> steps)
    {
        return std::make_shared<pipeline::MTSTrace>(std::move(steps));
    }

    std::shared_ptr<Expression> locationGoal(size_t p, size_t location)
    {
        return std::make_shared<StatePredicate>(fischer, p, location);
    }

    // True in the state where process p is in the location.
    class StatePredicate : public TrivialExpression
    {
    public:
        StatePredicate(FischerNetwork& f, size_t p, size_t l) : p(p), location(f.processes[p]->locations[l]) {}
        void accept(ExpressionVisitor&) override {}
        int32_t evaluate(EvaluationContext& context) override { return context.getLocation(p) == location; }
        std::ostream& print(std::ostream& os) const override { return os << "at"; }

    private:
        uint32_t p;
        const Location* location;
    };
};

TEST_F(TraceReplayTest, AnEmptyTraceGivesTheDelayedStartState)
{
    std::shared_ptr<Path> path = pipeline::findSuccessor(configuration, *start, std::make_shared<pipeline::NullTrace>(),
                                                         nullptr, nullptr, nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->predecessor, nullptr);
    EXPECT_EQ(*path->transition.edges, nullptr);
    SymbolicState* delayed = start->clone();
    delayed->delay();
    EXPECT_EQ(path->state->relation(*delayed), dbm::relation_equal);
    delayed->release();
}

TEST_F(TraceReplayTest, FollowsATraceToItsGoal)
{
    using F = FischerNetwork;
    auto steps = trace({step(0, F::A, F::REQ), step(0, F::REQ, F::WAIT), step(0, F::WAIT, F::CS)});
    std::shared_ptr<Path> path =
        pipeline::findSuccessor(configuration, *start, steps, locationGoal(0, F::CS), nullptr, nullptr);
    ASSERT_NE(path, nullptr);
    std::vector<pipeline::StepData> taken;
    for (const Path* p = path.get(); p->predecessor != nullptr; p = p->predecessor.get()) {
        taken.insert(taken.begin(), p->transition.edges);
    }
    EXPECT_EQ(taken, (std::vector<pipeline::StepData>{step(0, F::A, F::REQ), step(0, F::REQ, F::WAIT),
                                                      step(0, F::WAIT, F::CS)}));
    // Process 1 never moved, so no final path is in its critical section.
    EXPECT_EQ(pipeline::findSuccessor(configuration, *start, steps, locationGoal(1, F::CS), nullptr, nullptr), nullptr);
}

TEST_F(TraceReplayTest, AStepNoPathCanTake)
{
    using F = FischerNetwork;
    // Entering cs needs x > k, but x was just reset under the invariant x <= k (the id test
    // is the transition filter's, which the plain replay does not run).
    auto steps = trace({step(0, F::A, F::REQ), step(0, F::WAIT, F::CS)});
    try {
        pipeline::findSuccessor(configuration, *start, steps, nullptr, nullptr, nullptr);
        ADD_FAILURE() << "no Bug";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Cannot generate the trace");
    }
    // With saved paths the step is retried once from them with the zone relaxed, which
    // passes: the final path goes to rescued, behind the saved one, and none is returned.
    PathList saved;
    PathList rescued;
    EXPECT_EQ(pipeline::findSuccessor(configuration, *start, steps, nullptr, &saved, &rescued), nullptr);
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_EQ(rescued.size(), 1u);
    EXPECT_EQ(rescued.front()->predecessor, saved.front());
    EXPECT_EQ(rescued.front()->state->getLocation(0), fischer.processes[0]->locations[F::CS]);

    // A second step that fails after the rescue ends the replay with nothing.
    auto twice =
        trace({step(0, F::A, F::REQ), step(0, F::WAIT, F::CS), step(0, F::A, F::REQ), step(0, F::WAIT, F::CS)});
    EXPECT_EQ(pipeline::findSuccessor(configuration, *start, twice, nullptr, &saved, &rescued), nullptr);
    EXPECT_TRUE(rescued.empty());
}

TEST_F(TraceReplayTest, ALongReplayIsMadeAndFreedOnASmallStack)
{
    using F = FischerNetwork;
    // Process 0 goes round its cycle 25,000 times: a replay of 100,000 steps.
    constexpr size_t rounds = 25000;
    const std::vector<pipeline::StepData> round{step(0, F::A, F::REQ), step(0, F::REQ, F::WAIT),
                                                step(0, F::WAIT, F::CS), step(0, F::CS, F::A)};
    std::vector<pipeline::StepData> steps;
    for (size_t k = 0; k < rounds; ++k) steps.insert(steps.end(), round.begin(), round.end());
    const std::shared_ptr<pipeline::Trace> cycles = trace(steps);
    tolmar_test::on_small_stack([&] {
        std::shared_ptr<Path> path =
            pipeline::findSuccessor(configuration, *start, cycles, locationGoal(0, F::A), nullptr, nullptr);
        ASSERT_NE(path, nullptr);
        size_t length = 0;
        for (const Path* p = path.get(); p->predecessor != nullptr; p = p->predecessor.get()) {
            ASSERT_EQ(p->transition.edges, steps[steps.size() - 1 - length]);
            ++length;
        }
        EXPECT_EQ(length, steps.size());
    });
}

// A chain of a million paths, as a long diagnostic trace leaves them, freed on a small stack;
// a path held elsewhere keeps itself and its predecessors when the paths after it go.
TEST(PathChain, AMillionPathsAreFreedOnASmallStackButAHeldPathKeepsItsOwn)
{
    constexpr size_t length = 1000000;
    constexpr size_t heldAt = 400000;
    tolmar_test::on_small_stack([&] {
        std::weak_ptr<Path> first;
        std::weak_ptr<Path> afterHeld;
        std::shared_ptr<Path> held;
        std::shared_ptr<Path> last;
        for (size_t k = 0; k < length; ++k) {
            auto path = std::make_shared<Path>();
            path->predecessor = std::move(last);
            path->tag = k;
            last = std::move(path);
            if (k == 0) first = last;
            if (k == heldAt) held = last;
            if (k == heldAt + 1) afterHeld = last;
        }
        last.reset();
        EXPECT_TRUE(afterHeld.expired());
        ASSERT_FALSE(first.expired());
        size_t kept = 0;
        for (const Path* p = held.get(); p != nullptr; p = p->predecessor.get()) {
            EXPECT_EQ(p->tag, heldAt - kept);
            ++kept;
        }
        EXPECT_EQ(kept, heldAt + 1);
        held.reset();
        EXPECT_TRUE(first.expired());
    });
}

}  // namespace
