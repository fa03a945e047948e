// Trace stores and traces: reading predecessor chains back, refusing indices that are not
// on one chain, concatenation, and the trace store filter's put and take-back.
#include "pipeline/keys.h"
#include "pipeline/tests/test_stages.h"
#include "pipeline/trace.h"
#include "pipeline/trace_store.h"
#include "pipeline/trace_store_filter.h"

#include "model/exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using pipeline::MemoryTraceStore;
using pipeline::NullTrace;
using pipeline::StepData;
using pipeline::Trace;

// Distinct step payloads; only their addresses matter.
Edge* edgesA[2] = {reinterpret_cast<Edge*>(0x10), nullptr};
// The pointers inside are made up and must never be dereferenced.
Edge* edgesB[2] = {reinterpret_cast<Edge*>(0x20), nullptr};
Edge* edgesC[2] = {reinterpret_cast<Edge*>(0x30), nullptr};

std::vector<StepData> walk(Trace& trace)
{
    std::vector<StepData> seen;
    for (trace.reset(); !trace.atEnd(); trace.next()) seen.push_back(trace.current());
    return seen;
}

// Tells a NullTrace from an ordinary trace without steps, which size and atEnd cannot do, as both
// are empty. A null pointer gives false as well.
bool isNull(const std::shared_ptr<Trace>& t)
{
    return dynamic_cast<NullTrace*>(t.get()) != nullptr;
}

// Steps 0 (root), 1 (from 0), 2 (from 1), 3 (from 1).
class ChainStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests use these indices as literals, so each is asserted here. Steps 2 and 3 both
        // follow 1, which gives two branches to tell apart.
        ASSERT_EQ(store.put(nullptr, -1), 0);
        ASSERT_EQ(store.put(edgesA, 0), 1);
        ASSERT_EQ(store.put(edgesB, 1), 2);
        ASSERT_EQ(store.put(edgesC, 1), 3);
    }
    MemoryTraceStore store;
};

TEST_F(ChainStore, TraceToAStepFollowsItsPredecessorsFromTheRoot)
{
    // The chain is found backwards, 2 to 1 to 0, but read from the root on. The root itself adds
    // no step, hence size 2.
    auto toTwo = store.createTrace(2);
    EXPECT_EQ(toTwo->size(), 2);
    EXPECT_EQ(walk(*toTwo), (std::vector<StepData>{edgesA, edgesB}));
    EXPECT_EQ(walk(*store.createTrace(3)), (std::vector<StepData>{edgesA, edgesC}));
    // Index 0 gives an ordinary trace that happens to be empty, while -1, meaning no step, gives a
    // NullTrace.
    auto toRoot = store.createTrace(0);
    EXPECT_FALSE(isNull(toRoot));
    EXPECT_EQ(toRoot->size(), 0);
    EXPECT_TRUE(toRoot->atEnd());
    EXPECT_TRUE(isNull(store.createTrace(-1)));
}

TEST_F(ChainStore, TraceBetweenTwoStepsOfOneChain)
{
    // The start is left out and the end included: 0 to 2 gives steps 1 and 2, and 1 to 3 gives
    // step 3 alone.
    EXPECT_EQ(walk(*store.createTrace(0, 2)), (std::vector<StepData>{edgesA, edgesB}));
    EXPECT_EQ(walk(*store.createTrace(1, 3)), (std::vector<StepData>{edgesC}));
}

TEST_F(ChainStore, DegenerateRangesGiveNullTraces)
{
    struct Case
    {
        int32_t from, to;
    };
    // These are equal ends, the no-step mark -1 as the end, and indices past the last step, 3.
    // Index 4 is the first one out of range.
    for (Case c : {Case{1, 1}, Case{1, -1}, Case{1, 9}, Case{9, 1}, Case{4, 2}}) {
        EXPECT_TRUE(isNull(store.createTrace(c.from, c.to))) << c.from << "," << c.to;
    }
}

TEST_F(ChainStore, IndicesNotOnOneChainRaiseBugAndChangeNothing)
{
    struct Case
    {
        int32_t from, to;
    };
    // In turn: an end before its start, two siblings that both follow 1, a start of -1, and a
    // negative end other than -1.
    for (Case c : {Case{2, 1}, Case{2, 3}, Case{-1, 2}, Case{0, -5}}) {
        try {
            store.createTrace(c.from, c.to);
            ADD_FAILURE() << "no Bug for " << c.from << "," << c.to;
        } catch (const Bug& e) {
            EXPECT_STREQ(e.what(), "Invalid arguments in call to MemoryTraceStore::createTrace");
        }
    }
    // With a single argument an index past the end raises Bug, unlike in a range, where it gives a
    // NullTrace.
    EXPECT_THROW(store.createTrace(4), Bug);
    EXPECT_THROW(store.createTrace(-2), Bug);
    EXPECT_EQ(store.size(), 4);
}

// A predecessor at or after the new step would let a walk back run for ever.
TEST_F(ChainStore, PredecessorsThatDoNotPointBackwardsAreRefused)
{
    // The next step would get index 4, so 4 is the step itself and 5 lies after it; -2 is below
    // the root's mark of -1.
    for (const int32_t predecessor : {4, 5, -2}) {
        EXPECT_THROW(store.put(edgesA, predecessor), Bug) << predecessor;
    }
    EXPECT_EQ(store.size(), 4);
    // Predecessor 3 is the largest allowed, and the new index 4 shows that the refused calls used
    // none up.
    EXPECT_EQ(store.put(edgesA, 3), 4);
}

TEST_F(ChainStore, TracesOutliveChangesOfTheStore)
{
    auto trace = store.createTrace(2);
    // The two pops remove steps 3 and 2, so the trace's own last step is gone from the store when
    // it is walked.
    store.pop();
    store.pop();
    EXPECT_EQ(store.size(), 2);
    EXPECT_EQ(walk(*trace), (std::vector<StepData>{edgesA, edgesB}));
    // Index 2 is handed out again after the pops, so an index kept from before may now name
    // another step.
    EXPECT_EQ(store.put(edgesC, 1), 2);
}

TEST(Trace, NullTraceCurrentIsTheEmptyTransition)
{
    NullTrace trace;
    ASSERT_NE(trace.current(), nullptr);
    EXPECT_EQ(trace.current()[0], nullptr);
    EXPECT_TRUE(trace.atEnd());
    EXPECT_EQ(trace.size(), 0);
}

TEST(Trace, ConcatenationVisitsBothInOrder)
{
    auto a = std::make_shared<pipeline::MTSTrace>(std::vector<StepData>{edgesA, edgesB});
    auto b = std::make_shared<pipeline::MTSTrace>(std::vector<StepData>{edgesC});
    auto empty = std::make_shared<pipeline::MTSTrace>(std::vector<StepData>{});
    auto null = std::make_shared<NullTrace>();

    // When one side is empty the other pointer itself comes back, not a copy, so the result shares
    // its position with that argument. With both empty, the second is returned.
    EXPECT_EQ(pipeline::concatTraces(null, empty), empty);
    EXPECT_EQ(pipeline::concatTraces(a, null), a);
    EXPECT_EQ(pipeline::concatTraces(empty, b), b);

    auto both = pipeline::concatTraces(a, b);
    EXPECT_EQ(both->size(), 3);
    EXPECT_EQ(walk(*both), (std::vector<StepData>{edgesA, edgesB, edgesC}));
    EXPECT_TRUE(both->atEnd());
    EXPECT_EQ(both->current()[0], nullptr);
    both->next();  // past the end: nothing happens
    // A second full walk shows that reset rewinds both parts, not just the one being read.
    EXPECT_EQ(walk(*both), (std::vector<StepData>{edgesA, edgesB, edgesC}));
}

using pipeline_testing::CollectingSink;
using pipeline_testing::TestState;
using pipeline_testing::TestSuccessor;
using Filter = pipeline::TraceStoreFilter<TestSuccessor>;

TEST(TraceStoreFilter, RecordsAcceptedSuccessorsAndTakesBackRejectedOnes)
{
    MemoryTraceStore store;
    TestState root;
    root.traceIndex = store.put(nullptr, -1);

    auto made = Filter::create(nullptr);
    // The pointer made keeps ownership; filter only borrows the object to reach its concrete type.
    auto* filter = dynamic_cast<Filter*>(made.get());
    ASSERT_NE(filter, nullptr);
    CollectingSink<TestSuccessor> sink;
    filter->connect(&sink);
    pipeline::send(*filter, pipeline::key::TRACESTORE, &store);
    // If this null replaced the store, the puts below could not record into it.
    pipeline::send(*filter, pipeline::key::TRACESTORE, nullptr);  // ignored
    filter->init();

    TestState kept{root.traceIndex};
    TestSuccessor first{&kept, {edgesA}};
    EXPECT_TRUE(filter->put(&first));
    EXPECT_EQ(kept.traceIndex, 1);
    EXPECT_EQ(store.size(), 2);

    sink.accept = false;
    // The state starts from step 1; its own step is put in the store and removed again when the
    // sink refuses.
    TestState dropped{kept.traceIndex};
    TestSuccessor second{&dropped, {edgesB}};
    EXPECT_FALSE(filter->put(&second));
    EXPECT_EQ(store.size(), 2);

    sink.accept = true;
    TestState next{kept.traceIndex};
    TestSuccessor third{&next, {edgesC}};
    EXPECT_TRUE(filter->put(&third));
    EXPECT_EQ(next.traceIndex, 2);
    // Index 2 now belongs to the third successor with predecessor 1, so edgesB of the refused one
    // does not appear.
    EXPECT_EQ(walk(*store.createTrace(next.traceIndex)), (std::vector<StepData>{edgesA, edgesC}));
}

}  // namespace
