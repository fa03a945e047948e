// The stages of the liveness search besides its path: the waiting stack, the delays within
// the formula, and the deadlock and unboundedness detectors, on small models compiled from
// text.
#include "checker/liveness_delays.h"
#include "checker/liveness_detectors.h"
#include "checker/waiting_stack.h"

#include "checker/tests/liveness_fixture.h"
#include "model/exceptions.h"
#include "pipeline/errors.h"
#include "pipeline/telemetry.h"
#include "pipeline/tests/network_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using checker_testing::LivenessFixture;
using checker_testing::TraceSink;
using pipeline::Successor;
using pipeline_testing::inPool;

class LivenessStagesTest : public LivenessFixture
{};

TEST_F(LivenessStagesTest, WaitingStackTakesTheLastItemFirstAndIgnoresTheEndMarker)
{
    // The three edges are never fired. They give each stored item a different edge pointer, so the
    // take loop can tell which transition came back with which state.
    load("clock x;\nprocess P() { state a, b, c; init a; trans a -> b {}, a -> c {}, b -> c {}; } system P;");
    checker::WaitingStack stack;
    auto collector = std::make_shared<pipeline::DefaultTelemetryCollector>();
    pipeline::send(stack, pipeline::key::TELEMETRY, collector.get());
    const pipeline::TelemetryEntry* load = collector->find("Load");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->group, "Waiting stack");
    EXPECT_EQ(load->unit, "states");
    EXPECT_EQ(load->flags, 0x0100);

    SymbolicState* states[3] = {system->createInitialState(), system->createInitialState(),
                                system->createInitialState()};
    const auto condition = std::make_shared<Constant>(1);
    // The transitions point into a scratch buffer that is overwritten after each put.
    Edge* scratch[2] = {nullptr, nullptr};
    // An item exactly as itemOf makes it, with no transition assigned. put answers true, but the
    // size after three further puts is 3, so nothing was stored for this one.
    Successor end = checker_testing::itemOf(states[0]);
    EXPECT_TRUE(stack.put(&end));
    for (int i = 0; i < 3; ++i) {
        scratch[0] = edge(i);
        Successor item = checker_testing::itemOf(states[i]);
        item.transition = Transition(scratch);
        // A condition on the middle item alone shows two things when taking: it comes back with
        // its own state, and the items around it come back with null, not with a leftover.
        if (i == 1) item.condition = condition;
        EXPECT_TRUE(stack.put(&item));
    }
    // Items 0 and 1 lost their buffer content when the next edge was written; item 2 loses it
    // here. Without this line a stack that kept the pointer would still find edge 2 in the first
    // take.
    scratch[0] = nullptr;
    EXPECT_EQ(stack.size(), 3);
    EXPECT_EQ(load->provider->getTelemetry(load->id), 3);
    EXPECT_EQ(stack.getTelemetry(2), stack.size());
    EXPECT_THROW(
        try { stack.getTelemetry(1); } catch (const Bug& e) {
            EXPECT_STREQ(e.what(), "Unknown telemetry ID");
            throw;
        },
        Bug);

    for (int i = 2; i >= 0; --i) {
        Successor out;
        ASSERT_TRUE(stack.take(out));
        EXPECT_EQ(out.state, states[i]);
        ASSERT_EQ(out.transition.size(), 2u);
        EXPECT_EQ(out.transition.edges[0], edge(i));
        // Interning a transition that is already interned gives back the same edge array, so equal
        // pointers show that take hands out the interned copy and not a private one.
        EXPECT_EQ(out.transition.edges, Transition::intern(out.transition).edges) << "kept interned";
        EXPECT_EQ(out.condition, i == 1 ? condition : nullptr);
    }
    // Preloaded with a state so that the failed take on an empty stack can be seen to leave its
    // argument as it was.
    Successor untouched = checker_testing::itemOf(states[0]);
    EXPECT_FALSE(stack.take(untouched));
    EXPECT_EQ(untouched.state, states[0]);
    EXPECT_EQ(stack.getTelemetry(2), 0);
    for (SymbolicState* s : states) s->release();
}

// The formula's part of the start zone x = 0, delayed while it holds; the invariant cuts it.
TEST_F(LivenessStagesTest, DelaysKeepWhatIsReachedWhileTheFormulaHolds)
{
    struct Case
    {
        const char* locations;
        const char* formula;
        bool convex;
        const char* zone;  // empty: rejected
    };
    // Time runs from x = 0 and stops where the formula first fails. For x <= 1 || x >= 2 that is
    // just after 1, so the part from 2 on is not reached and the zone is x<=1. With x > 5 the
    // start itself fails and the item is rejected. In a committed location no time passes, which
    // leaves x<=0.
    const Case cases[] = {
        {"state a;", "x <= 3", true, "x<=3"},
        {"state a;", "x <= 3", false, "x<=3"},
        {"state a;", "x <= 1 || x >= 2", false, "x<=1"},
        {"state a { x <= 2 };", "true", true, "x<=2"},
        {"state a { x <= 2 };", "x <= 1 || x >= 2", false, "x<=1"},
        {"state a;", "x > 5", true, ""},
        {"state a;", "x > 5", false, ""},
        {"state a; commit a;", "x <= 3", true, "x<=0"},
        {"state a; commit a;", "x <= 1 || x >= 2", false, "x<=0"},
    };
    for (const Case& c : cases) {
        load(("clock x;\nprocess P() { " + std::string(c.locations) + " init a; } system P;").c_str());
        const std::shared_ptr<Expression> psi = formula(std::string("E[] ") + c.formula);
        std::unique_ptr<checker::LivenessDelayFilter> delay;
        if (c.convex) {
            delay = std::make_unique<checker::ConvexDelayFilter>();
        } else {
            delay = std::make_unique<checker::RestrictedDelayFilter>();
        }
        pipeline_testing::RecordingSink passed;
        delay->connect(&passed);
        pipeline::send(*delay, pipeline::key::EXPRESSION, psi);
        SymbolicState* start = system->createInitialState();
        Successor item = checker_testing::itemOf(start);
        const std::string label =
            std::string(c.locations) + " psi = " + c.formula + (c.convex ? " convex" : " restricted");
        EXPECT_EQ(delay->put(&item), *c.zone != '\0') << label;
        if (*c.zone == '\0') {
            EXPECT_TRUE(passed.seen.empty()) << label;
            // A filter that rejects an item also gives its state back to the pool, so the loop
            // must skip the release below; an accepted state stays the test's to release.
            EXPECT_TRUE(inPool(start)) << label;
            continue;
        }
        ASSERT_EQ(passed.seen.size(), 1u) << label;
        EXPECT_EQ(passed.seen[0].state, start);
        EXPECT_EQ(zoneText(*start), c.zone) << label;
        start->release();
    }
}

TEST_F(LivenessStagesTest, StagesRefuseStrategiesThatAreNotZoneStable)
{
    load("clock x;\nprocess P() { state a; init a; } system P;");
    auto strategy = std::make_shared<pipeline_testing::FakeStrategy>();
    strategy->zoneStable = false;
    std::vector<std::unique_ptr<pipeline::Connectable>> stages;
    stages.push_back(std::make_unique<checker::ConvexDelayFilter>());
    stages.push_back(std::make_unique<checker::RestrictedDelayFilter>());
    stages.push_back(std::make_unique<checker::DeadlockDetector>(&checker->getFilterConfiguration()));
    stages.push_back(std::make_unique<checker::UnboundednessDetector>());
    for (auto& stage : stages) {
        EXPECT_THROW(pipeline::send(*stage, pipeline::key::STRATEGY, strategy.get()),
                     pipeline::UnstableZoneStrategyUnsupported);
        // Null, meaning no strategy, is accepted even right after a refusal.
        EXPECT_NO_THROW(pipeline::send(*stage, pipeline::key::STRATEGY, nullptr));
    }
}

// The detectors on the start state as the search hands it over: delayed within the
// invariants (unless committed), with a trace index.
TEST_F(LivenessStagesTest, DetectorsReportDeadlockedAndUnboundedStates)
{
    struct Case
    {
        const char* process;
        bool deadlocked;
        bool unbounded;
    };
    // In the first row time stops at 5 and the guard needs 7, so the state is stuck and bounded.
    // In the second the edge opens by waiting until 1, and nothing limits the waiting. The two
    // answers are independent: without edges or invariant a state is both stuck and unbounded. In
    // the last row the edge is open at every time the invariant allows.
    const Case cases[] = {
        {"state a { x <= 5 }, b; init a; trans a -> b { guard x >= 7; };", true, false},
        {"state a, b; init a; trans a -> b { guard x >= 1; };", false, true},
        {"state a; init a;", true, true},
        {"state a { x <= 5 }; init a;", true, false},
        {"state a; commit a; init a;", true, false},
        // The edge is missed for good once x > 4, which time reaches.
        {"state a, b; init a; trans a -> b { guard x <= 4; };", true, true},
        {"state a { x <= 4 }, b; init a; trans a -> b { guard x <= 4; };", false, false},
    };
    for (const Case& c : cases) {
        load(("clock x;\nprocess P() { " + std::string(c.process) + " } system P;").c_str());
        checker::DeadlockDetector deadlock(&checker->getFilterConfiguration());
        checker::UnboundednessDetector unbounded;
        TraceSink deadlocks;
        TraceSink unboundeds;
        deadlock.connect(&deadlocks);
        unbounded.connect(&unboundeds);
        // The deadlock detector gets the system and init before its first put; the unboundedness
        // detector is used here without either.
        pipeline::send(deadlock, pipeline::key::SYSTEM, system);
        deadlock.init();
        SymbolicState* state = searchStart();
        // Both numbers in an expected report are this trace index, so {{7, 7}} is one report and
        // an empty list none.
        state->traceIndex = 7;
        // The same state passes through both detectors, so a zone changed by the first would also
        // falsify the second one's answer.
        const dbm::fed_t before = state->zone;
        Successor item = checker_testing::itemOf(state);
        EXPECT_TRUE(deadlock.put(&item)) << c.process;
        EXPECT_TRUE(unbounded.put(&item)) << c.process;
        EXPECT_EQ(deadlocks.traces, c.deadlocked ? (TraceSink::Traces{{7, 7}}) : TraceSink::Traces{}) << c.process;
        EXPECT_EQ(unboundeds.traces, c.unbounded ? (TraceSink::Traces{{7, 7}}) : TraceSink::Traces{}) << c.process;
        EXPECT_TRUE(state->zone.sameAs(before)) << c.process;
        deadlock.finish();
        state->release();
    }
}

// A strategy's waiting restriction decides the report but is not applied to the state: the
// state goes on whole to the expansion of its transitions and to the search path.
TEST_F(LivenessStagesTest, UnboundednessFollowsTheStrategyOnACopy)
{
    class Waiting : public pipeline_testing::FakeStrategy
    {
    public:
        // Waiting allowed while x <= limit (nowhere for a negative limit).
        explicit Waiting(int32_t limit) : limit(limit) {}
        bool restrictTransition(SymbolicState& state, const Transition& t) override
        {
            ++restrictions;
            EXPECT_EQ(t.size(), 1u) << "asked for waiting";
            if (limit < 0) {
                state.zone.setEmpty();
                return false;
            }
            // Clock 0 of a difference bound matrix is the constant zero, so the constraint reads x
            // - 0 <= limit. Index 2 for x is fixed here, which is why the test first asserts
            // clockIndex.
            return state.zone.constrain(2, 0, dbm::boundLE(limit));
        }
        int32_t limit;
    };
    load("clock x;\nprocess P() { state a; init a; } system P;");
    ASSERT_EQ(clockIndex("x"), 2u);
    struct Case
    {
        std::shared_ptr<Waiting> strategy;
        bool reported;
    };
    // Without a strategy x grows for ever and is reported. With a limit of -1 waiting is
    // forbidden, with 3 it ends at x = 3; time is bounded in both, so nothing is reported.
    const Case cases[] = {
        {nullptr, true}, {std::make_shared<Waiting>(-1), false}, {std::make_shared<Waiting>(3), false}};
    for (const Case& c : cases) {
        checker::UnboundednessDetector unbounded;
        TraceSink reports;
        unbounded.connect(&reports);
        pipeline::send(unbounded, pipeline::key::STRATEGY, c.strategy.get());
        SymbolicState* state = searchStart();
        state->traceIndex = 3;
        const std::string whole = zoneText(*state);
        Successor item = checker_testing::itemOf(state);
        EXPECT_TRUE(unbounded.put(&item));
        EXPECT_EQ(reports.traces.size(), c.reported ? 1u : 0u);
        EXPECT_EQ(zoneText(*state), whole);
        // Each case owns its strategy object, so the count covers a single put: the detector asks
        // once.
        if (c.strategy != nullptr) EXPECT_EQ(c.strategy->restrictions, 1);
        state->release();
    }
}

}  // namespace
