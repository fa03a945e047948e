// The sinks that end searches: what they hold, what they release and what they tell the root.
#include "checker/stop_sinks.h"

#include "checker/tests/recording_root.h"
#include "pipeline/tests/test_stages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using checker_testing::RecordingRoot;
using pipeline_testing::TestState;
using pipeline_testing::TestSuccessor;

// Checks the sinks on plain stack objects that count their releases, so a missing or doubled
// release shows up as a number. The tests put items by pointer, then compare the sink's getters,
// the release counters and the keys and values the root recorded, in order. This function is the
// cost given to the sinks that need one, and reads the second number of a TestState, so {-1, 4}
// costs 4. StopSink and MinCostSink hold states, while TraceStopSink and SimpleStop only record
// what they were given.
int32_t costOf(const TestState& s)
{
    return s.cost;
}

TEST(StopSink, StopsTheRootAndHoldsTheLastState)
{
    RecordingRoot root;
    TestState a{-1, 4};
    TestState b{-1, 2};
    {
        checker::StopSink<TestSuccessor> sink(&root, costOf);
        TestSuccessor first{&a, {}};
        EXPECT_TRUE(sink.put(&first));
        ASSERT_EQ(root.calls.size(), 2u);
        EXPECT_EQ(root.calls[0].key, pipeline::key::STOP.name);  // the interned key itself
        EXPECT_STREQ(static_cast<const char*>(root.calls[0].value), "Stopped by StopSink");
        EXPECT_EQ(root.calls[1].key, pipeline::key::REACHEDSTATE.name);
        EXPECT_EQ(root.calls[1].value, &a);
        EXPECT_EQ(sink.getState(), &a);
        EXPECT_EQ(sink.getCost(), 4);

        TestSuccessor second{&b, {}};
        EXPECT_TRUE(sink.put(&second));
        // Replacing a releases it once; b is still held and not yet released.
        EXPECT_EQ(a.releases, 1);
        EXPECT_EQ(sink.getState(), &b);
        EXPECT_EQ(sink.getCost(), 2);

        EXPECT_FALSE(sink.put(nullptr));
        EXPECT_EQ(b.releases, 1);
        EXPECT_EQ(sink.getState(), nullptr);
        EXPECT_EQ(root.calls.size(), 4u);

        // Puts b again after its release, which works here because the object lives on the stack.
        // The sink now holds it until the block ends.
        EXPECT_TRUE(sink.put(&second));
    }
    // One release came from the null item, the other from the destructor.
    EXPECT_EQ(b.releases, 2);  // released by the destructor
    EXPECT_EQ(a.releases, 1);
}

// With a null cost function the state's own cost of 9 is never looked at and the cost stays 0.
TEST(StopSink, WithoutCostFunctionKeepsCostZero)
{
    RecordingRoot root;
    TestState a{-1, 9};
    checker::StopSink<TestSuccessor> sink(&root, nullptr);
    TestSuccessor item{&a, {}};
    sink.put(&item);
    EXPECT_EQ(sink.getCost(), 0);
    sink.put(nullptr);
}

TEST(MinCostSink, AnnouncesInfiniteCostAndKeepsOnlyStrictlyCheaperStates)
{
    RecordingRoot root;
    TestState five{-1, 5};
    TestState alsoFive{-1, 5};
    TestState three{-1, 3};
    TestState seven{-1, 7};
    {
        checker::MinCostSink<TestSuccessor> sink(&root, costOf);
        ASSERT_EQ(root.calls.size(), 1u);
        EXPECT_EQ(root.calls[0].key, pipeline::key::MINCOST.name);
        // The cost reaches the root as a pointer to an int32_t, hence the cast and the
        // dereference.
        EXPECT_EQ(*static_cast<const int32_t*>(root.calls[0].value), 1073741823);

        struct Step
        {
            TestState* state;
            int32_t heldCost;
        };
        // Bound after each step: 5 is kept, the equal 5 and the 7 are refused, and 3 replaces the
        // first 5. The order matters, since 7 would be kept if it came first.
        for (Step s : {Step{&five, 5}, Step{&alsoFive, 5}, Step{&seven, 5}, Step{&three, 3}}) {
            TestSuccessor item{s.state, {}};
            EXPECT_TRUE(sink.put(&item));
            EXPECT_EQ(sink.getCost(), s.heldCost);
        }
        EXPECT_EQ(sink.getState(), &three);
        EXPECT_EQ(alsoFive.releases, 1);  // equal cost: not kept
        EXPECT_EQ(seven.releases, 1);
        EXPECT_EQ(five.releases, 1);  // replaced by the cheaper one
        EXPECT_EQ(three.releases, 0);
        // Construction, then cost and state for 5 and for 3: never a stop.
        ASSERT_EQ(root.calls.size(), 5u);
        const char* keys[] = {pipeline::key::MINCOST.name, pipeline::key::MINCOST.name,
                              pipeline::key::REACHEDSTATE.name, pipeline::key::MINCOST.name,
                              pipeline::key::REACHEDSTATE.name};
        for (size_t i = 0; i < root.calls.size(); ++i) EXPECT_EQ(root.calls[i].key, keys[i]) << i;
        EXPECT_EQ(root.calls[4].value, &three);

        // A withdrawn trace: the state goes, and so does the bound.
        EXPECT_FALSE(sink.put(nullptr));
        // Released by the null item, and not again by the destructor: the count is still 1 at the
        // end.
        EXPECT_EQ(three.releases, 1);
        EXPECT_EQ(sink.getState(), nullptr);
        EXPECT_EQ(sink.getCost(), 1073741823);
        // The reset bound is announced to the root as well, as the last call.
        EXPECT_EQ(root.calls.back().key, pipeline::key::MINCOST.name);
        // The 7 refused earlier under bound 5 is now kept, which shows that the bound of 3 is
        // really gone.
        TestSuccessor again{&seven, {}};
        EXPECT_TRUE(sink.put(&again));
        EXPECT_EQ(sink.getState(), &seven);
    }
    // Released once when refused and once by the destructor, after being kept the second time.
    EXPECT_EQ(seven.releases, 2);
    EXPECT_EQ(three.releases, 1);
}

// Before any put the sink reports nothing found and -1 for both ends. Putting the run {3, 8}
// copies both numbers and sends a single STOP, with no REACHEDSTATE, as there is no state to hand
// over.
TEST(TraceStopSink, RecordsTheRunAndStopsTheRoot)
{
    RecordingRoot root;
    checker::TraceStopSink sink(&root);
    EXPECT_FALSE(sink.found);
    EXPECT_EQ(sink.trace.first, -1);
    EXPECT_EQ(sink.trace.last, -1);
    pipeline::trace_t run{3, 8};
    EXPECT_TRUE(sink.put(&run));
    EXPECT_TRUE(sink.found);
    EXPECT_EQ(sink.trace.first, 3);
    EXPECT_EQ(sink.trace.last, 8);
    ASSERT_EQ(root.calls.size(), 1u);
    EXPECT_EQ(root.calls[0].key, pipeline::key::STOP.name);
    EXPECT_STREQ(static_cast<const char*>(root.calls[0].value), "Stopped by TraceStopSink");
}

// The answer of put is the verdict itself, not whether the item was accepted, and value follows
// the latest one: true, then false.
TEST(SimpleStop, RecordsAndAnswersTheVerdict)
{
    checker::SimpleStop sink;
    bool yes = true;
    bool no = false;
    EXPECT_TRUE(sink.put(&yes));
    EXPECT_TRUE(sink.value);
    EXPECT_FALSE(sink.put(&no));
    EXPECT_FALSE(sink.value);
}

}  // namespace
