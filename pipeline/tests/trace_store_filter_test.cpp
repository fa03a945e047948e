// The trace store filter as the registry makes it, over successors of the hand-built system:
// pooled symbolic states and interned transitions of real edges.
#include "pipeline/filter_configuration.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/successor.h"
#include "pipeline/tests/test_stages.h"
#include "pipeline/trace_store.h"
#include "pipeline/trace_store_filter.h"

#include "model/tests/clock_testing.h"
#include "model/tests/edge_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trace_store_filter_test {
namespace {

using pipeline::MemoryTraceStore;
using pipeline::StepData;
using pipeline::Successor;
using Filter = pipeline::TraceStoreFilter<Successor>;

// The tests work with raw state pointers, so the fixture collects them in states and gives back
// one reference each at the end. The edges are shared pointers held here because transitions refer
// to them only by raw pointer.
class TraceStoreFilterOverStates : public ::testing::Test
{
protected:
    model_testing::SymbolicFixture f;
    std::shared_ptr<Edge> toB = model_testing::makeEdge(f.h.a, f.h.bLocation, 0);
    std::shared_ptr<Edge> back = model_testing::makeEdge(f.h.bLocation, f.h.a, 0);
    std::shared_ptr<Edge> loop = model_testing::makeEdge(f.h.c, f.h.c, 0);
    std::vector<SymbolicState*> states;

    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so f is still alive while its states are
        // released. The interned arrays hold raw Edge pointers and are cleared before the edges
        // go, or a later test could meet dangling ones.
        for (SymbolicState* s : states) s->release();
        Transition::clearInterned();
    }

    // On entry to the filter, traceIndex names the step the state was reached from; an accepted
    // put replaces it with the index of the state's own step.
    SymbolicState* state(int32_t traceIndex)
    {
        SymbolicState* s = f.state(model_testing::fedOf(4, {}));
        s->traceIndex = traceIndex;
        states.push_back(s);
        return s;
    }

    // The interned transition of one edge; the array it is built from is temporary.
    static Transition single(Edge* edge)
    {
        Edge* scratch[2] = {edge, nullptr};
        return Transition::intern(Transition(scratch));
    }

    static std::vector<StepData> walk(pipeline::Trace& trace)
    {
        // The walk rewinds first and leaves the trace at its end, so a caller that wants current
        // afterwards must reset again.
        std::vector<StepData> seen;
        for (trace.reset(); !trace.atEnd(); trace.next()) seen.push_back(trace.current());
        return seen;
    }
};

TEST_F(TraceStoreFilterOverStates, TheDefaultRegistryMakesItUnderItsName)
{
    pipeline::FilterConfiguration registry;
    const std::string text = "tracestore-filter";  // another address, same text
    auto byInterned = registry.create(pipeline::name::TRACESTORE_FILTER);
    auto byText = registry.create(text.c_str());
    EXPECT_NE(dynamic_cast<Filter*>(byInterned.get()), nullptr);
    EXPECT_NE(dynamic_cast<Filter*>(byText.get()), nullptr);
    // Both filters are still owned here, so different addresses prove that each create call makes
    // a new object.
    EXPECT_NE(byInterned.get(), byText.get());
}

TEST_F(TraceStoreFilterOverStates, RejectedSuccessorLeavesTheStepCountUnchanged)
{
    pipeline::FilterConfiguration registry;
    auto made = registry.create(pipeline::name::TRACESTORE_FILTER);
    auto* filter = dynamic_cast<Filter*>(made.get());
    ASSERT_NE(filter, nullptr);
    pipeline_testing::CollectingSink<Successor> sink;
    filter->connect(&sink);
    MemoryTraceStore store;
    pipeline::send(*filter, pipeline::key::TRACESTORE, &store);
    filter->init();

    SymbolicState* root = state(-1);
    // The root does not pass through the filter, so its step is stored by hand: no edges, no
    // predecessor, index 0.
    root->traceIndex = store.put(nullptr, -1);

    const Transition first = single(toB.get());
    Successor kept{state(root->traceIndex), first, nullptr};
    EXPECT_TRUE(filter->put(&kept));
    EXPECT_EQ(kept.state->traceIndex, 1);
    ASSERT_EQ(sink.items.size(), 1u);
    EXPECT_EQ(sink.items[0], &kept);

    // The store holds the root and kept. The refused successor's step must be taken back, which
    // leaves the size at 2.
    sink.accept = false;
    Successor rejected{state(kept.state->traceIndex), single(loop.get()), nullptr};
    EXPECT_FALSE(filter->put(&rejected));
    EXPECT_EQ(store.size(), 2);

    sink.accept = true;
    const Transition second = single(back.get());
    // This starts from kept again, at index 1, and gets 2; a leftover rejected step would have
    // pushed it to 3.
    Successor next{state(kept.state->traceIndex), second, nullptr};
    EXPECT_TRUE(filter->put(&next));
    EXPECT_EQ(next.state->traceIndex, 2);
    EXPECT_EQ(store.size(), 3);

    // The trace reads back the interned arrays, which compare equal to the edges taken.
    auto trace = store.createTrace(next.state->traceIndex);
    ASSERT_EQ(walk(*trace), (std::vector<StepData>{first.edges, second.edges}));
    trace->reset();
    EXPECT_EQ(Transition(trace->current()).edges[0], toB.get());
    EXPECT_TRUE(store.createTrace(root->traceIndex)->atEnd());
}

TEST(SuccessorRecord, StartsAsTheEndMarker)
{
    // The edge array is never null, only empty, so edges[0] can be read without a check. Its size
    // of 1 counts the closing null entry.
    const Successor record;
    EXPECT_EQ(record.state, nullptr);
    ASSERT_NE(record.transition.edges, nullptr);
    EXPECT_EQ(record.transition.edges[0], nullptr);
    EXPECT_EQ(record.transition.size(), 1u);
    EXPECT_EQ(record.condition, nullptr);
}

}  // namespace
}  // namespace trace_store_filter_test
