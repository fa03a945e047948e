// The stop sinks over successors of the hand-built system: pooled symbolic states that the
// sinks hold and give back to the pool, the time lower bound as their cost, and a stop sink
// behind the trace store filter.
#include "checker/stop_sinks.h"

#include "pipeline/cost.h"
#include "pipeline/successor.h"
#include "pipeline/trace_store.h"
#include "pipeline/trace_store_filter.h"

#include "checker/tests/recording_root.h"
#include "model/tests/clock_testing.h"
#include "model/tests/edge_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using checker_testing::RecordingRoot;
using model_testing::fedOf;
using model_testing::le;
using pipeline::Successor;

// Runs the stop sinks on symbolic states taken from the hand-built system and checks who holds
// each state at every step. A sink that keeps a state holds it out of the pool, and gives it back
// when a better or newer state replaces it, when a null item arrives or when the sink is
// destroyed. The tests wrap states in a Successor, put them, then compare the pool, the sink's
// getters and the calls the root recorded. Inner blocks end a sink's life early so that the
// destructor's release can be checked too.
class StopSinksOverStates : public ::testing::Test
{
protected:
    model_testing::SymbolicFixture f;
    RecordingRoot root;

    // A pooled state whose time clock is at least lower (an empty zone for a negative one).
    SymbolicState* stateAtLeast(int32_t lower)
    {
        if (lower < 0) return f.state(dbm::fed_t(4));
        // The bound reads reference clock minus time clock <= -lower: for lower 4 it is 0 - t <=
        // -4, that is t >= 4, which timeLowerBound turns into cost 4.
        return f.state(fedOf(4, {le(0, static_cast<uint32_t>(f.system().layout().timeClock), -lower)}));
    }

    // Searches by address, so the answer holds only for this moment: a state given back may be
    // handed out again by the next stateAtLeast.
    bool inPool(const SymbolicState* s) const
    {
        const auto& pool = f.h.system->pooledStates();
        return std::find(pool.begin(), pool.end(), s) != pool.end();
    }
};

TEST_F(StopSinksOverStates, StopSinkStopsThenReportsAndReleasesTheStateItHeld)
{
    SymbolicState* first = stateAtLeast(4);
    SymbolicState* second = stateAtLeast(2);
    // Declared outside the block because its release is checked after the sink is gone.
    SymbolicState* third = nullptr;
    {
        checker::StopSink<Successor> sink(&root, pipeline::timeLowerBound);
        Successor item;
        item.state = first;
        EXPECT_TRUE(sink.put(&item));
        ASSERT_EQ(root.calls.size(), 2u);
        EXPECT_EQ(root.calls[0].key, pipeline::key::STOP.name);
        EXPECT_STREQ(static_cast<const char*>(root.calls[0].value), "Stopped by StopSink");
        EXPECT_EQ(root.calls[1].key, pipeline::key::REACHEDSTATE.name);
        EXPECT_EQ(root.calls[1].value, first);
        EXPECT_EQ(sink.getCost(), 4);
        EXPECT_FALSE(inPool(first));

        Successor next;
        next.state = second;
        EXPECT_TRUE(sink.put(&next));
        EXPECT_TRUE(inPool(first));
        EXPECT_EQ(sink.getState(), second);
        EXPECT_EQ(sink.getCost(), 2);
        // Each accepted state adds a STOP and then a REACHEDSTATE, so the second state is the
        // value at index 3.
        ASSERT_EQ(root.calls.size(), 4u);
        EXPECT_EQ(root.calls[3].value, second);

        // A null item empties the sink: the held state is released, the answer is false and the
        // root hears nothing, so the count stays at 4.
        EXPECT_FALSE(sink.put(nullptr));
        EXPECT_TRUE(inPool(second));
        EXPECT_EQ(sink.getState(), nullptr);
        EXPECT_EQ(root.calls.size(), 4u);

        // Held again (the pool hands the last released state back) and given back by the
        // destructor.
        third = stateAtLeast(1);
        Successor last;
        last.state = third;
        EXPECT_TRUE(sink.put(&last));
        EXPECT_FALSE(inPool(third));
    }
    EXPECT_TRUE(inPool(third));
}

// One sink takes all the cases in order, so each row depends on the bound left by the rows before
// it. The first row costs exactly the initial bound and is refused because it is not strictly
// below it. Then 5, 3 and 0 are kept, and the recorded calls grow from 1 to 3, 5 and 7.
TEST_F(StopSinksOverStates, MinCostSinkAnnouncesInfinityAndKeepsOnlyStrictlyCheaperStates)
{
    struct Case
    {
        int32_t lower;
        bool kept;
        int32_t held;
    };
    // A negative lower bound stands for an empty zone, whose cost is infinite.
    const std::vector<Case> cases = {
        {-1, false, 1073741823}, {5, true, 5}, {5, false, 5}, {7, false, 5}, {3, true, 3}, {0, true, 0}, {0, false, 0},
    };
    std::vector<SymbolicState*> states;
    {
        checker::MinCostSink<Successor> sink(&root, pipeline::timeLowerBound);
        ASSERT_EQ(root.calls.size(), 1u);
        EXPECT_EQ(root.calls[0].key, pipeline::key::MINCOST.name);
        EXPECT_EQ(root.calls[0].cost, 1073741823);
        EXPECT_EQ(sink.getCost(), 1073741823);

        size_t announced = 1;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.lower);
            SymbolicState* s = stateAtLeast(c.lower);
            states.push_back(s);
            // Read before put, which may replace it; null until the first state is kept.
            SymbolicState* held = sink.getState();
            Successor item;
            item.state = s;
            EXPECT_TRUE(sink.put(&item));
            EXPECT_EQ(sink.getCost(), c.held);
            if (c.kept) {
                // The new cost, then the state for a root that checks its trace.
                announced += 2;
                EXPECT_EQ(sink.getState(), s);
                if (held != nullptr) EXPECT_TRUE(inPool(held));
                ASSERT_EQ(root.calls.size(), announced);
                EXPECT_EQ(root.calls[announced - 2].key, pipeline::key::MINCOST.name);
                EXPECT_EQ(root.calls[announced - 2].cost, c.held);
                EXPECT_EQ(root.calls.back().key, pipeline::key::REACHEDSTATE.name);
                EXPECT_EQ(root.calls.back().value, s);
            } else {
                EXPECT_EQ(sink.getState(), held);
                // A refused state goes straight back, though put still answers true.
                EXPECT_TRUE(inPool(s));
                EXPECT_EQ(root.calls.size(), announced);
            }
        }
        for (const auto& call : root.calls) EXPECT_NE(call.key, pipeline::key::STOP.name);  // never a stop
    }
    // The last state kept, with bound 0, gets back to the pool only through the destructor. An
    // address may occur twice in the list, since refused states can be reused.
    for (SymbolicState* s : states) EXPECT_TRUE(inPool(s));
}

TEST_F(StopSinksOverStates, BehindTheTraceStoreFilterTheHeldStateKeepsItsPath)
{
    auto edge = model_testing::makeEdge(f.h.a, f.h.bLocation, 0);
    pipeline::MemoryTraceStore store;
    pipeline::TraceStoreFilter<Successor> filter;
    checker::StopSink<Successor> sink(&root, nullptr);
    filter.connect(&sink);
    pipeline::send(filter, pipeline::key::TRACESTORE, &store);

    SymbolicState* initial = stateAtLeast(0);
    initial->traceIndex = store.put(nullptr, -1);
    // The edge list ends with a null entry.
    Edge* scratch[2] = {edge.get(), nullptr};
    const Transition taken = Transition::intern(Transition(scratch));
    Successor item{initial->cloneDiscrete(), taken, nullptr};
    EXPECT_TRUE(filter.put(&item));
    ASSERT_EQ(sink.getState(), item.state);
    EXPECT_EQ(root.calls.size(), 2u);

    auto trace = store.createTrace(sink.getState()->traceIndex);
    ASSERT_EQ(trace->size(), 1);
    EXPECT_EQ(trace->current(), taken.edges);
    // The sink holds only the clone, so the test releases the initial state itself and empties the
    // sink with a null item.
    initial->release();
    sink.put(nullptr);
    // Done while the edge that the transition names is still alive; the locals are destroyed after
    // this line.
    Transition::clearInterned();
}

}  // namespace
