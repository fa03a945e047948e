// The search path of the liveness search: cycles found by inclusion and by the backward
// fixpoint, states pushed when they close none, the index by discrete part, and where
// pop and clear leave the states.
#include "checker/dfs_stack.h"

#include "checker/tests/liveness_fixture.h"
#include "model/tests/clock_testing.h"
#include "pipeline/passed_list.h"
#include "pipeline/tests/network_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

using checker_testing::LivenessFixture;
using checker_testing::TraceSink;
using model_testing::fedOf;
using model_testing::le;
using pipeline::Successor;
using pipeline_testing::inPool;

// Records the states stored; drops nothing.
class RecordingPassedList : public pipeline::PassedList
{
public:
    std::vector<SymbolicState*> stored;
    bool put(Successor* s) override { return next->put(s); }
    void store(SymbolicState* state) override { stored.push_back(state); }
    void clear() override { stored.clear(); }
};

class DFSStackTest : public LivenessFixture
{
protected:
    void SetUp() override { stack.connect(&cycles); }
    void TearDown() override { stack.clear(); }

    // Puts the state, reached through the edge (the empty transition for none). The global
    // time clock is freed first, as extrapolation frees a clock without constants.
    void put(SymbolicState* state, int edgeNumber = -1)
    {
        state->zone.releaseClock(static_cast<uint32_t>(system->layout().timeClock));
        Successor item = checker_testing::itemOf(state);
        if (edgeNumber >= 0) item.transition = transition(static_cast<size_t>(edgeNumber));
        EXPECT_TRUE(stack.put(&item));
    }

    SymbolicState* withZone(const SymbolicState& like, const dbm::fed_t& zone)
    {
        SymbolicState* state = like.clone();
        state->zone = zone;
        return state;
    }

    RecordingPassedList passed;
    checker::DFSStack stack{&passed};
    TraceSink cycles;
};

// A path from the start state, each step through the given edge of the first process: only
// the last step may close a cycle, with the state at the given position (1 for the start).
TEST_F(DFSStackTest, ASuccessorThatCanRunAroundThePathForeverClosesACycle)
{
    struct Case
    {
        std::string model;
        std::vector<int> path;
        int32_t cycleStart;  // 0: no cycle, the last state is pushed
    };
    const char* loop =
        "clock x, y;\nprocess P() { state a; init a; trans a -> a { guard x >= 1%s; assign x = 0; }; } system P;";
    const char* twoSteps =
        "clock x, y;\nprocess P() { state a, b; init a; trans a -> b { guard x >= 1%s; assign x = 0; }, "
        "b -> a { guard x >= 1%s; assign x = 0; }; } system P;";
    auto format = [](const char* pattern, const char* extra) {
        std::string text = pattern;
        for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, extra);
        return text;
    };
    const Case cases[] = {
        // Back into the same zone: the start lies inside the successor.
        {"clock x;\nprocess P() { state a { x <= 2 }; init a; trans a -> a { guard x >= 1; assign x = 0; }; } system P;",
         {0},
         1},
        // The second loop overlaps the first without including it; the loop can go on forever...
        {format(loop, ""), {0, 0}, 2},
        // ...unless it needs ever more time on y: the passes shrink it to nothing.
        {format(loop, " && y <= 10"), {0, 0}, 0},
        // The same around a path of two: a, b, a, b meets the first b.
        {format(twoSteps, ""), {0, 1, 0}, 2},
        {format(twoSteps, " && y <= 10"), {0, 1, 0}, 0},
    };
    for (const Case& c : cases) {
        load(c.model);
        SymbolicState* top = searchStart();
        top->traceIndex = 1;
        put(top);
        for (size_t i = 0; i < c.path.size(); ++i) {
            SymbolicState* next = successorOf(*top, static_cast<size_t>(c.path[i]));
            ASSERT_NE(next, nullptr) << c.model;
            next->traceIndex = static_cast<int32_t>(i) + 2;
            put(next, c.path[i]);
            const bool last = i + 1 == c.path.size();
            if (last && c.cycleStart != 0) {
                EXPECT_EQ(cycles.traces, (TraceSink::Traces{{c.cycleStart, next->traceIndex}})) << c.model;
                EXPECT_EQ(stack.top(), top) << "not pushed: " << c.model;
                stack.clear();
                EXPECT_TRUE(inPool(next)) << "the state that closed the cycle is given back: " << c.model;
            } else {
                EXPECT_TRUE(cycles.traces.empty()) << c.model << " step " << i;
                EXPECT_EQ(stack.top(), next) << c.model << " step " << i;
            }
            top = next;
        }
        stack.clear();
        cycles.traces.clear();
    }
}

TEST_F(DFSStackTest, OnlyASameDiscreteStateWithAnIntersectingZoneIsTested)
{
    load("clock x;\nint i;\nprocess P() { state a; init a; trans a -> a {}; } system P;");
    const uint32_t x = clockIndex("x");
    const uint32_t dim = static_cast<uint32_t>(system->layout().clocks.size());
    SymbolicState* start = searchStart();
    SymbolicState* first = withZone(*start, fedOf(dim, {le(x, 0, 2)}));
    start->release();
    first->traceIndex = 1;
    put(first);

    // Disjoint zone, same discrete part: pushed.
    SymbolicState* disjoint = withZone(*first, fedOf(dim, {le(0, x, -3), le(x, 0, 4)}));
    disjoint->traceIndex = 2;
    put(disjoint, 0);
    EXPECT_EQ(stack.top(), disjoint);

    // Another value of i, with the first state's zone: pushed.
    SymbolicState* other = withZone(*first, first->zone);
    other->intValues[0] = 5;
    other->traceIndex = 3;
    put(other, 0);
    EXPECT_EQ(stack.top(), other);
    EXPECT_TRUE(cycles.traces.empty());

    // A superset of a zone on the path closes a cycle there at once, whatever the path: the
    // chain is walked from the most recent state.
    SymbolicState* larger = withZone(*first, fedOf(dim, {le(x, 0, 5)}));
    larger->traceIndex = 4;
    put(larger, 0);
    EXPECT_EQ(cycles.traces, (TraceSink::Traces{{2, 4}}));
    EXPECT_EQ(stack.top(), other);
}

// Two values of i whose states share the key: the walk along the chain compares the discrete
// parts, so the second is pushed although the zones are equal.
TEST_F(DFSStackTest, EqualKeysOfDifferentDiscretePartsAreNotConfused)
{
    load("clock x;\nint i;\nprocess P() { state a; init a; trans a -> a {}; } system P;");
    SymbolicState* first = searchStart();
    std::unordered_map<uint32_t, int32_t> seen;
    int32_t collision[2] = {0, 0};
    for (int32_t value = 0; value < (1 << 22) && collision[1] == 0; ++value) {
        first->intValues[0] = value;
        const auto [at, fresh] = seen.emplace(checker::DFSStack::key(*first), value);
        if (!fresh) {
            collision[0] = at->second;
            collision[1] = value;
        }
    }
    ASSERT_NE(collision[1], 0) << "no two values with one key";
    first->intValues[0] = collision[0];
    SymbolicState* second = first->clone();
    second->intValues[0] = collision[1];
    ASSERT_EQ(checker::DFSStack::key(*first), checker::DFSStack::key(*second));
    put(first);
    put(second, 0);
    EXPECT_TRUE(cycles.traces.empty());
    EXPECT_EQ(stack.top(), second);
    // The same discrete part as the first, now deeper in the chain, still meets it.
    SymbolicState* third = first->clone();
    put(third, 0);
    EXPECT_EQ(cycles.traces.size(), 1u);
}

TEST_F(DFSStackTest, PopStoresThePoppedStateAndClearDoesNot)
{
    load("clock x;\nint i;\nprocess P() { state a; init a; trans a -> a {}; } system P;");
    std::vector<SymbolicState*> states;
    for (int32_t value = 0; value < 3; ++value) {
        states.push_back(searchStart());
        states.back()->intValues[0] = value;
        put(states.back(), value == 0 ? -1 : 0);
    }
    EXPECT_FALSE(stack.empty());
    stack.pop();
    EXPECT_EQ(passed.stored, std::vector<SymbolicState*>{states[2]});
    EXPECT_TRUE(inPool(states[2]));
    EXPECT_EQ(stack.top(), states[1]);
    stack.clear();
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(passed.stored.size(), 1u);
    EXPECT_TRUE(inPool(states[0]) && inPool(states[1]));
    // The index forgot them: the same state again is pushed, not a cycle.
    SymbolicState* again = searchStart();
    put(again);
    EXPECT_EQ(stack.top(), again);
    EXPECT_TRUE(cycles.traces.empty());
}

}  // namespace
