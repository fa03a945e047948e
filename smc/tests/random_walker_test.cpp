// The random walker's walks: the delay choice and its weights, time passing with the
// snap onto integers, the five heuristics on small hand-built models, the fallback delay of
// a rejected transition, the restored state after a rejection, the invariant cache, the
// tokenized pool and the found flag of walks that make no step.
#include "smc/tests/walker_testing.h"

#include "base/exceptions.h"
#include "base/random_generator.h"
#include "base/statistics.h"
#include "model/location.h"
#include "model/tests/clock_testing.h"
#include "smc/walk_run_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace {

using smc_testing::atLeast;
using smc_testing::atMost;
using smc_testing::between;
using smc_testing::WalkerModel;

// The process in slot `slot` is at `location`.
class LocationIs : public TrivialExpression
{
public:
    uint32_t slot;
    const Location* location;
    LocationIs(uint32_t slot, const Location* location) : slot(slot), location(location) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override
    {
        return context.discrete->locations[slot] == location ? 1 : 0;
    }
    std::ostream& print(std::ostream& os) const override { return os << "at location"; }
};

// Integer slot `slot` is at least `value`.
class IntAtLeast : public TrivialExpression
{
public:
    uint32_t slot;
    int32_t value;
    IntAtLeast(uint32_t slot, int32_t value) : slot(slot), value(value) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override { return context.getInt(slot) >= value ? 1 : 0; }
    std::ostream& print(std::ostream& os) const override { return os << "int at least " << value; }
};

// n = n + 1 (integer slot 0) and x = 0.
class CountAndReset : public TrivialExpression
{
public:
    uint32_t clock;
    explicit CountAndReset(uint32_t clock) : clock(clock) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override
    {
        context.setInt(0, context.getInt(0) + 1);
        context.assignValue(clock, 0);
        return 1;
    }
    std::ostream& print(std::ostream& os) const override { return os << "n++, x = 0"; }
};

std::shared_ptr<Expression> alwaysTrue()
{
    return std::make_shared<Constant>(1);
}

void setInvariant(Process& p, int32_t location, std::shared_ptr<Expression> invariant)
{
    p.locations[static_cast<size_t>(location)]->setInvariant(std::move(invariant), QORL::expression_t());
}

// A walker of the given heuristic over a finished model, the model's initial state stored.
struct Walk
{
    RandomWalker walker;

    Walk(WalkerModel& m, RandomHeuristic heuristic, bool liveness = false) : walker(m.system, liveness, heuristic)
    {
        walker.storeState(*m.state);
    }
};

bool contains(const ConfidenceInterval& ci, double p)
{
    return ci.lower <= p && p <= ci.upper;
}

TEST(WalkerDelayChoice, EndsByTheWeightsAndInnerDelaysOnlyWithTheLastRow)
{
    WalkerModel m;
    m.process("P");
    m.finish();
    RandomWalker& w = *m.walker;
    constexpr uint64_t draws = 10000;

    uint64_t lows = 0;
    for (uint64_t k = 0; k < draws; ++k) {
        const double d = w.chooseDelay(1, 3);
        ASSERT_TRUE(d == 1 || d == 3) << d;
        lows += d == 1 ? 1 : 0;
    }
    EXPECT_TRUE(contains(ConfidenceInterval(draws, lows, 0.001), 0.4)) << lows;

    for (int k = 0; k < 10; ++k) {
        w.nextDelayWeights();
    }
    ASSERT_EQ(w.lowerWeight(), 40);
    ASSERT_EQ(w.upperWeight(), 40);
    uint64_t inner = 0;
    for (uint64_t k = 0; k < draws; ++k) {
        const double d = w.chooseDelay(1, 3);
        ASSERT_TRUE(d >= 1 && d <= 3) << d;
        inner += d > 1 && d < 3 ? 1 : 0;
    }
    EXPECT_TRUE(contains(ConfidenceInterval(draws, inner, 0.001), 0.2)) << inner;

    // A window narrower than 1e-9 yields its ends only, at odds 40 : 40.
    uint64_t narrowLows = 0;
    for (uint64_t k = 0; k < draws; ++k) {
        const double d = w.chooseDelay(0, 5e-10);
        ASSERT_TRUE(d == 0 || d == 5e-10) << d;
        narrowLows += d == 0 ? 1 : 0;
    }
    EXPECT_TRUE(contains(ConfidenceInterval(draws, narrowLows, 0.001), 0.5)) << narrowLows;
    EXPECT_EQ(w.chooseDelay(2.5, 2.5), 2.5);

    // The eleventh call comes back to the first row.
    w.nextDelayWeights();
    EXPECT_EQ(w.lowerWeight(), 40);
    EXPECT_EQ(w.upperWeight(), 60);
    w.nextDelayWeights();
    EXPECT_EQ(w.lowerWeight(), 30);
    EXPECT_EQ(w.upperWeight(), 70);
}

TEST(WalkerDelay, SnapsClocksOntoIntegersAndShrinksTheCache)
{
    WalkerModel m;
    const uint32_t x = m.clock("x");
    const uint32_t y = m.clock("y");
    m.process("P");
    m.finish();
    RandomWalker& w = *m.walker;
    w.reset(*m.state);
    w.invariantCache()[0] = {true, false, 10.0};

    m.clockValue(x) = 2.0;
    m.clockValue(y) = 1.0;
    w.delay(*m.state, 0.9999999997);
    EXPECT_EQ(m.clockValue(x), 3.0);
    EXPECT_EQ(m.clockValue(y), 2.0);
    EXPECT_DOUBLE_EQ(w.invariantCache()[0].remaining, 10.0 - 0.9999999997);

    m.clockValue(x) = 2.0;
    w.delay(*m.state, 0.999999999);
    EXPECT_EQ(m.clockValue(x), 2.0 + 0.999999999);
    // The reference clock stands still.
    EXPECT_EQ(m.clockValue(0), 0.0);
}

// P in A (x <= 3) with edges to G and to S, both guarded x >= 1.
struct Fork : WalkerModel
{
    uint32_t x = clock("x");
    Process& p = process("P", 3);
    Edge* toG = edge(p, 0, 1, 0, atLeast(x, 1));
    Edge* toS = edge(p, 0, 2, 0, atLeast(x, 1));

    Fork()
    {
        setInvariant(p, 0, atMost(x, 3));
        finish();
    }
    WalkRunController goal() { return {1, std::make_shared<LocationIs>(0, p.locations[1])}; }
};

TEST(WalkerHeuristics, RandomEnabledTransitionFindsEitherBranchEvenly)
{
    Fork m;
    Walk walk(m, RandomHeuristic::RET);
    WalkRunController rc = m.goal();
    constexpr uint64_t walks = 4000;
    uint64_t found = 0;
    for (uint64_t k = 0; k < walks; ++k) {
        ASSERT_TRUE(walk.walker.walk(rc, 1));
        const double x = walk.walker.current()->getClockValuesConst().first[m.x];
        ASSERT_TRUE(x >= 1 && x <= 3) << x;
        if (walk.walker.found()) {
            ++found;
        } else {
            walk.walker.nextDelayWeights();
        }
    }
    EXPECT_TRUE(contains(ConfidenceInterval(walks, found, 0.001), 0.5)) << found;
    EXPECT_EQ(m.toG->visitCount + m.toS->visitCount, walks);
}

TEST(WalkerHeuristics, ASeedReproducesTheSearch)
{
    // The end of every walk on a fresh model: the clock value, then -1 at G or -2 at S.
    const auto search = [](RandomHeuristic h) {
        Fork m;
        base::RandomGenerator::setSeedCounter(42);
        Walk walk(m, h);
        WalkRunController rc = m.goal();
        std::vector<double> ends;
        for (int k = 0; k < 50; ++k) {
            walk.walker.walk(rc, 1);
            const ConcreteState& s = *walk.walker.current();
            ends.push_back(s.getClockValuesConst().first[m.x]);
            ends.push_back(s.getLocation(0) == m.p.locations[1] ? -1 : -2);
            if (!walk.walker.found()) {
                walk.walker.nextDelayWeights();
            }
        }
        return ends;
    };
    using enum RandomHeuristic;
    for (RandomHeuristic h : {RET, RLC, RLC_A, TOKENIZED, SEMANTIC}) {
        SCOPED_TRACE(option_code(h));
        const std::vector<double> first = search(h);
        EXPECT_EQ(search(h), first);
        EXPECT_TRUE(std::find(first.begin(), first.end(), -1.0) != first.end()) << "G reached";
        EXPECT_TRUE(std::find(first.begin(), first.end(), -2.0) != first.end()) << "S reached";
    }
}

TEST(WalkerHeuristics, LeastCoverageFiresTheLeastVisitedFirstEdges)
{
    // Three edges from A with visit counts 0, 0, 3; the counts accumulate over walks.
    for (RandomHeuristic h : {RandomHeuristic::RLC_A, RandomHeuristic::RLC}) {
        SCOPED_TRACE(option_code(h));
        WalkerModel m;
        Process& p = m.process("P", 4);
        Edge* e0 = m.edge(p, 0, 1, 0);
        Edge* e1 = m.edge(p, 0, 2, 0);
        Edge* e2 = m.edge(p, 0, 3, 0);
        m.finish();
        Walk walk(m, h);
        WalkRunController rc(1, nullptr);
        for (int round = 0; round < 20; ++round) {
            e0->visitCount = 0;
            e1->visitCount = 0;
            e2->visitCount = 3;
            ASSERT_TRUE(walk.walker.walk(rc, 1));
            if (h == RandomHeuristic::RLC) {
                // Zeroed by the walk: any of the three.
                EXPECT_EQ(e0->visitCount + e1->visitCount + e2->visitCount, 1U);
                continue;
            }
            EXPECT_EQ(e0->visitCount + e1->visitCount, 1U);
            EXPECT_EQ(e2->visitCount, 3U);
            ASSERT_TRUE(walk.walker.walk(rc, 1));
            EXPECT_EQ(e0->visitCount, 1U);
            EXPECT_EQ(e1->visitCount, 1U);
            EXPECT_EQ(e2->visitCount, 3U);
        }
    }
}

TEST(WalkerHeuristics, LeastCoverageTriesTheOtherLeastVisitedEdgeAfterARejection)
{
    // From A (x <= 5): e0 into B (x <= 0) is rejected at every delay >= 1 and has no
    // fallback; e1 and e2 have no guard. With counts 0, 0, 3 only e1 can fire.
    WalkerModel m;
    const uint32_t x = m.clock("x");
    Process& p = m.process("P", 4);
    Edge* e0 = m.edge(p, 0, 1, 0, atLeast(x, 1));
    Edge* e1 = m.edge(p, 0, 2, 0);
    Edge* e2 = m.edge(p, 0, 3, 0);
    setInvariant(p, 0, atMost(x, 5));
    setInvariant(p, 1, atMost(x, 0));
    m.finish();
    Walk walk(m, RandomHeuristic::RLC_A);
    WalkRunController rc(1, nullptr);
    int rejections = 0;
    for (int round = 0; round < 30; ++round) {
        e0->visitCount = 0;
        e1->visitCount = 0;
        e2->visitCount = 3;
        const bool goOn = walk.walker.walk(rc, 1);
        EXPECT_EQ(walk.walker.current()->getLocation(0), p.locations[2]);
        EXPECT_EQ(e0->visitCount, 0U);
        EXPECT_EQ(e1->visitCount, 1U);
        EXPECT_EQ(e2->visitCount, 3U);
        rejections += goOn ? 0 : 1;
    }
    EXPECT_GT(rejections, 0) << "e0 was tried and rejected in some walk";
}

TEST(WalkerHeuristics, SemanticWithPointWindowsFiresAtTheLowerBound)
{
    WalkerModel m;
    const uint32_t x = m.clock("x");
    Process& p = m.process("P", 3);
    m.edge(p, 0, 1, 0, between(x, 2, 2));
    m.edge(p, 0, 2, 0, between(x, 5, 5));
    m.finish();
    Walk walk(m, RandomHeuristic::SEMANTIC);
    WalkRunController rc(1, nullptr);
    int seen[2] = {0, 0};
    for (int k = 0; k < 200; ++k) {
        ASSERT_TRUE(walk.walker.walk(rc, 1));
        const ConcreteState& s = *walk.walker.current();
        const double value = s.getClockValuesConst().first[x];
        if (s.getLocation(0) == p.locations[1]) {
            EXPECT_EQ(value, 2.0);
            ++seen[0];
        } else {
            ASSERT_EQ(s.getLocation(0), p.locations[2]);
            EXPECT_EQ(value, 5.0);
            ++seen[1];
        }
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

TEST(WalkerHeuristics, SemanticDrawsTheDelayOverTheUnionOfWindows)
{
    // Windows [1, 2] and [4, 5] and a point at 3: every delay lies in a window and fires
    // an edge enabled there; both windows are used.
    WalkerModel m;
    const uint32_t x = m.clock("x");
    Process& p = m.process("P", 4);
    m.edge(p, 0, 1, 0, between(x, 1, 2));
    m.edge(p, 0, 2, 0, between(x, 4, 5));
    m.edge(p, 0, 3, 0, between(x, 3, 3));
    m.finish();
    Walk walk(m, RandomHeuristic::SEMANTIC);
    WalkRunController rc(1, nullptr);
    int first = 0;
    int second = 0;
    for (int k = 0; k < 200; ++k) {
        ASSERT_TRUE(walk.walker.walk(rc, 1));
        const ConcreteState& s = *walk.walker.current();
        const double value = s.getClockValuesConst().first[x];
        if (s.getLocation(0) == p.locations[1]) {
            EXPECT_TRUE(value >= 1 && value <= 2) << value;
            ++first;
        } else {
            ASSERT_EQ(s.getLocation(0), p.locations[2]) << "a point window has no length";
            EXPECT_TRUE(value >= 4 && value <= 5) << value;
            ++second;
        }
    }
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
}

// A process in A with invariant x <= `bound`, the clock at `start`: the fallback search
// over [lo, hi] sees the state as after an attempt of delay hi.
struct Fallback : WalkerModel
{
    uint32_t x = clock("x");
    Process& p = process("P");

    Fallback(int32_t bound, double start, double hi)
    {
        setInvariant(p, 0, atMost(x, bound));
        finish();
        walker->reset(*state);
        clockValue(x) = start + hi;
    }
};

TEST(WalkerFallbackDelay, LargestDelayAtWhichTheInvariantsHeld)
{
    {
        SCOPED_TRACE("a boundary at an integer delay");
        Fallback f(3, 1.0, 2.5);
        EXPECT_EQ(f.walker->delayInInterval(*f.state, 0.5, 2.5), 2.0);
        EXPECT_EQ(f.clockValue(f.x), 1.0);
    }
    {
        SCOPED_TRACE("a window between two integers ends after a bounded number of halvings");
        Fallback f(3, 2.5, 0.7);
        const double u = f.walker->delayInInterval(*f.state, 0.3, 0.7);
        // Non-strict bounds hold within a relative 1e-9 of the bound.
        EXPECT_NEAR(u, 0.5, 1e-8);
        EXPECT_EQ(f.clockValue(f.x), 2.5);
    }
    {
        SCOPED_TRACE("nothing holds");
        Fallback f(3, 5.0, 2.5);
        EXPECT_EQ(f.walker->delayInInterval(*f.state, 0.5, 2.5), -1.0);
    }
    {
        SCOPED_TRACE("a point window and a window without two integers");
        Fallback f(3, 1.0, 1.0);
        EXPECT_EQ(f.walker->delayInInterval(*f.state, 1.0, 1.0), -1.0);
        EXPECT_EQ(f.walker->delayInInterval(*f.state, 0.5, 1.0), -1.0);
    }
}

// A (x <= 5, or without an invariant) -> B (x <= 2), guard x >= 1, update i = i + 1; the
// target i >= 2 is never reached: B has no edge, so i is 1 at most.
struct Overshoot : WalkerModel
{
    uint32_t x = clock("x");
    std::shared_ptr<Variable> i = system->makeStateVariable("i", 0, 10, 0, false);
    Process& p = process("P");
    Edge* e = edge(p, 0, 1, 0, atLeast(x, 1));

    explicit Overshoot(bool boundedA)
    {
        e->assign = std::make_shared<model_testing::CopyIntExpression>(0, 0, 1);
        if (boundedA) {
            setInvariant(p, 0, atMost(x, 5));
        }
        setInvariant(p, 1, atMost(x, 2));
        finish();
    }
};

// Walks the overshoot model up to five steps toward i >= 2 with the random heuristic, once for
// each of 200 seeds; `check` sees the model, the walker after the walk and whether it would
// go on.
template <typename Check>
void forOvershootWalks(bool boundedA, Check check)
{
    for (uint32_t seed = 0; seed < 200; ++seed) {
        SCOPED_TRACE(seed);
        Overshoot m(boundedA);
        base::RandomGenerator::setSeedCounter(seed);
        Walk walk(m, RandomHeuristic::RET);
        WalkRunController rc(1, std::make_shared<IntAtLeast>(0, 2));
        const bool goOn = walk.walker.walk(rc, 5);
        check(m, walk.walker, goOn);
    }
}

TEST(WalkerRejection, RejectedAttemptLeavesNoUpdateBehind)
{
    int rejected = 0;
    forOvershootWalks(true, [&](const Overshoot& m, RandomWalker& walker, bool goOn) {
        EXPECT_FALSE(walker.found());
        const ConcreteState& s = *walker.current();
        EXPECT_EQ(s.intValues[0], 1);
        EXPECT_EQ(s.getLocation(0), m.p.locations[1]);
        const double x = s.getClockValuesConst().first[m.x];
        EXPECT_TRUE(x >= 1 && x <= 2) << x;
        // A rejection marks the model insane, which ends the search.
        EXPECT_EQ(goOn, !walker.insane());
        rejected += walker.insane() ? 1 : 0;
    });
    EXPECT_GT(rejected, 0);
}

TEST(WalkerRejection, AFallbackAfterAHugeDelayNeverEntersABrokenInvariant)
{
    // Without an invariant on A, A's window reaches up to the largest double, so most drawn
    // delays overshoot B's invariant by far and need the fallback delay. The fallback moves the
    // clocks back from the rejected delay; after a delay near the largest double that loses x
    // to rounding, and the firing must be checked again.
    int fired = 0;
    forOvershootWalks(false, [&](const Overshoot& m, RandomWalker& walker, bool) {
        const ConcreteState& s = *walker.current();
        if (s.getLocation(0) != m.p.locations[1]) return;
        ++fired;
        const double x = s.getClockValuesConst().first[m.x];
        EXPECT_TRUE(x >= 1 && x <= 2) << x;
    });
    EXPECT_GT(fired, 0);
}

TEST(WalkerWalk, AWalkWithoutStepsDoesNotRepeatThePreviousFind)
{
    WalkerModel m;
    Process& p = m.process("P");
    m.edge(p, 0, 1, 0);
    m.finish();
    for (RandomHeuristic h : {RandomHeuristic::RET, RandomHeuristic::TOKENIZED}) {
        SCOPED_TRACE(option_code(h));
        Walk walk(m, h);
        WalkRunController rc(1, std::make_shared<LocationIs>(0, p.locations[1]));
        ASSERT_TRUE(walk.walker.walk(rc, 1));
        EXPECT_TRUE(walk.walker.found());
        ASSERT_TRUE(walk.walker.walk(rc, 0));
        EXPECT_FALSE(walk.walker.found());
        EXPECT_FALSE(rc.satisfied);
    }
}

TEST(WalkerWalk, EmptyPoolAndInsaneStartState)
{
    WalkerModel m;
    const uint32_t x = m.clock("x");
    Process& p = m.process("P");
    m.edge(p, 0, 1, 0);
    setInvariant(p, 0, atMost(x, 3));
    m.finish();
    WalkRunController rc(1, nullptr);

    RandomWalker empty(m.system);
    EXPECT_THROW(empty.walk(rc, 5), std::out_of_range);

    // An invariant false before any delay: no edge qualifies, the walk ends at once.
    m.clockValue(x) = 4;
    Walk walk(m, RandomHeuristic::RET);
    EXPECT_TRUE(walk.walker.walk(rc, 5));
    EXPECT_TRUE(walk.walker.insane());
    EXPECT_EQ(walk.walker.current()->getLocation(0), p.locations[0]);
}

TEST(WalkerWalk, CommittedAndUrgentLocationsLetNoTimePass)
{
    for (bool committed : {true, false}) {
        SCOPED_TRACE(committed ? "committed" : "urgent");
        WalkerModel m;
        const uint32_t x = m.clock("x");
        Process& p = m.process("P", 2, committed ? std::vector<int32_t>{0} : std::vector<int32_t>{});
        p.locations[0]->setUrgent(!committed);
        Process& q = m.process("Q");
        m.edge(p, 0, 1, 0);
        m.edge(q, 0, 1, 0, atLeast(x, 1));
        m.finish();
        Walk walk(m, RandomHeuristic::RET);
        WalkRunController rc(1, nullptr);
        ASSERT_TRUE(walk.walker.walk(rc, 1));
        const ConcreteState& s = *walk.walker.current();
        EXPECT_EQ(s.getLocation(0), p.locations[1]) << "only P's edge can fire at delay 0";
        EXPECT_EQ(s.getClockValuesConst().first[x], 0.0);
    }
}

TEST(WalkerWalk, LivenessSucceedsOnlyWhenTheWalkRunsOutOfCandidates)
{
    // A chain of three edges; the goal holds everywhere.
    WalkerModel m;
    Process& p = m.process("P", 4);
    m.edge(p, 0, 1, 0);
    m.edge(p, 1, 2, 0);
    m.edge(p, 2, 3, 0);
    m.finish();
    Walk walk(m, RandomHeuristic::RET, true);
    WalkRunController rc(1, alwaysTrue());
    ASSERT_TRUE(walk.walker.walk(rc, 2));
    EXPECT_FALSE(walk.walker.found()) << "the depth bound ended the walk";
    ASSERT_TRUE(walk.walker.walk(rc, 10));
    EXPECT_TRUE(walk.walker.found()) << "no candidate left after three steps";
    EXPECT_EQ(walk.walker.current()->getLocation(0), p.locations[3]);
}

TEST(WalkerWalk, ClocksRunAtTheRatesOfTheCurrentLocations)
{
    // In A, x runs at rate 2 under x <= 4: the edge guarded x >= 4 fires after a delay of
    // exactly 2; in B every clock is back at rate 1.
    WalkerModel m;
    const uint32_t x = m.clock("x");
    Process& p = m.process("P", 3);
    m.edge(p, 0, 1, 0, atLeast(x, 4));
    m.edge(p, 1, 2, 0, atLeast(x, 7));
    setInvariant(p, 0, atMost(x, 4));
    setInvariant(p, 1, atMost(x, 7));
    p.locations[0]->addRate(std::make_shared<Constant>(static_cast<int32_t>(x)), std::make_shared<DoubleConstant>(2.0));
    m.system->compilerFeatures().hasClockRates = true;
    m.finish();
    Walk walk(m, RandomHeuristic::RET);
    WalkRunController rc(1, nullptr);
    ASSERT_TRUE(walk.walker.walk(rc, 2));
    const ConcreteState& s = *walk.walker.current();
    EXPECT_EQ(s.getLocation(0), p.locations[2]);
    EXPECT_EQ(s.getClockValuesConst().first[x], 7.0);
    EXPECT_EQ(s.getClockValuesConst().first[1], 5.0) << "2 time units in A, 3 in B";
}

TEST(WalkerCache, DelayBoundComesFromTheCacheUntilTheProcessMoves)
{
    WalkerModel m;
    const uint32_t x = m.clock("x");
    Process& p = m.process("P");
    Process& q = m.process("Q");
    setInvariant(p, 0, atMost(x, 3));
    setInvariant(q, 0, atMost(x, 7));
    m.finish();
    RandomWalker& w = *m.walker;
    w.reset(*m.state);
    EXPECT_EQ(w.maxDelay(*m.state), 3.0);
    const uint64_t evaluated = w.invariantEvaluations();
    w.delay(*m.state, 1.0);
    EXPECT_EQ(w.maxDelay(*m.state), 2.0);
    EXPECT_EQ(w.invariantEvaluations(), evaluated) << "no invariant evaluated again";
    EXPECT_EQ(w.invariantCache()[1].remaining, 6.0);
}

TEST(WalkerTokenized, StoresNovelStatesEveryHundredStepsAtMost)
{
    // A self loop within x <= 1 that counts and resets x: every state differs from the
    // earlier ones by the counter.
    WalkerModel m;
    const uint32_t x = m.clock("x");
    m.system->makeStateVariable("n", 0, 100000, 0, false);
    Process& p = m.process("P", 1);
    Edge* loop = m.edge(p, 0, 0, 0, atMost(x, 1));
    loop->assign = std::make_shared<CountAndReset>(x);
    m.finish();
    Walk walk(m, RandomHeuristic::TOKENIZED);
    WalkRunController rc(1, nullptr);
    ASSERT_TRUE(walk.walker.walk(rc, 100));
    EXPECT_EQ(walk.walker.pool().size(), 1U) << "no store within the first hundred steps";
    ASSERT_TRUE(walk.walker.walk(rc, 250));
    ASSERT_GE(walk.walker.pool().size(), 2U);
    EXPECT_GE(walk.walker.pool()[1].depth, 101);
    EXPECT_EQ(walk.walker.distanceThreshold(), 1);

    // Later walks start from pooled states; an entry's fifth walk retires it, never entry 0.
    for (int k = 0; k < 300; ++k) {
        ASSERT_TRUE(walk.walker.walk(rc, 300));
    }
    EXPECT_EQ(walk.walker.pool()[0].depth, 0);
    EXPECT_FALSE(walk.walker.retired().empty());
    EXPECT_LE(walk.walker.pool().size(), RandomWalker::poolCapacity);
    for (const RandomWalker::StoredState& s : walk.walker.retired()) {
        EXPECT_EQ(s.visits, 5);
        EXPECT_GT(s.depth, 0);
    }
}

TEST(WalkerTokenized, DistanceCountsDifferingComponents)
{
    WalkerModel m;
    const uint32_t x = m.clock("x");
    m.system->makeStateVariable("n", 0, 10, 0, false);
    m.system->makeFPVariable("f", false, 0.0);
    m.process("P");
    m.finish();
    ConcreteState other = *m.state;
    EXPECT_EQ(m.walker->stateDistance(*m.state, other), 0);
    other.intValues[0] = 3;
    other.getClockValues().first[x] = 1.5;
    other.setLocation(0, m.system->layout().processes[0]->locations[1]);
    EXPECT_EQ(m.walker->stateDistance(*m.state, other), 3);
    other.doubleValues[0] = std::nan("");
    EXPECT_EQ(m.walker->stateDistance(other, other), 1) << "a NaN differs from itself";
}

}  // namespace
