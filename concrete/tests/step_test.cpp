// One step of the trace generator: the race between event times (committed locations first,
// an attached strategy arbitrated against it), delay-only steps and time locks, firing with
// the invalidation of event times, the checked firing of a client's transition, and the
// invariant bound. Statistical checks use margins of at least five standard deviations, so
// they hold for any seed.
#include "concrete/errors.h"
#include "concrete/tests/compiled_generator.h"
#include "concrete/tests/generator_fixture.h"
#include "concrete/tests/trace_generator_access.h"
#include "model/transition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace step_test {

using namespace concrete_testing;
using Access = concrete_testing::TraceGeneratorAccess;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

class Step : public ::testing::Test, protected GeneratorFixture
{
protected:
    // Q.C gets the invariant x <= bound and an edge to itself enabled from x >= lo.
    Edge& qWaitsFor(int32_t lo, int32_t bound)
    {
        h.c->setInvariant(xAtMost(bound), QORL::expression_t());
        return edgeOf(*h.q, h.c, h.c, xAtLeast(lo));
    }

    std::vector<Edge*> edgeList(std::initializer_list<Edge*> edges)
    {
        std::vector<Edge*> list(edges);
        list.push_back(nullptr);
        return list;
    }
};

TEST_F(Step, EqualEarliestTimesWinEquallyOften)
{
    // Both processes are pinned to act at 3: the bound equals the first enabling.
    invariant(xAtMost(3));
    edge(xAtLeast(3));
    qWaitsFor(3, 3);
    auto g = generator();
    const base::EngineLife::Run begun = g->beginRun();
    constexpr int STEPS = 10000;
    int pWins = 0;
    for (int i = 0; i < STEPS; ++i) {
        const auto [delayOnly, d] = g->nextEvent(state);
        ASSERT_FALSE(delayOnly);
        ASSERT_EQ(d, 3.0);
        ASSERT_GE(Access::chosenProcess(*g), 0);
        pWins += Access::chosenProcess(*g) == 0 ? 1 : 0;
    }
    EXPECT_NEAR(static_cast<double>(pWins) / STEPS, 0.5, 0.025);
    // The times were sampled once and kept: nothing moved.
    EXPECT_TRUE(Access::events(*g)[0].valid);
    EXPECT_TRUE(Access::events(*g)[1].valid);
}

TEST_F(Step, TheRaceKeepsTheReadySlotsWithTheEarliestTime)
{
    // Against the race as plain passes (the earliest time of the slots with a location that
    // are not committed, then the ready ones among them that have it, in slot order, leaving
    // out those whose edges open only past their invariant unless no other is ready), on
    // tables of ties, infinities, NaNs, signed zeros, empty slots, committed and late ones;
    // also as a model without committed locations races, whose slots are never committed.
    auto g = generator();
    std::mt19937 random(7);
    const double times[] = {0.0, -0.0, 1.0, 2.5, 2.5, inf, std::numeric_limits<double>::quiet_NaN(), -1.0};
    std::vector<Location*> locations;
    std::vector<size_t> expected;
    for (int round = 0; round < 20000; ++round) {
        const size_t n = random() % 10;
        const bool now = random() % 4 == 0;
        const bool committedSlots = random() % 2 == 0;
        Access::committedLocations(*g) = committedSlots;
        Access::events(*g).assign(n, ProcessEvent{});
        locations.assign(n, nullptr);
        for (size_t i = 0; i < n; ++i) {
            ProcessEvent& e = Access::events(*g)[i];
            e.time = times[random() % std::size(times)];
            e.ready = random() % 3 != 0;
            e.late = e.ready && random() % 3 == 0;
            e.committed = committedSlots && random() % 5 == 0;
            locations[i] = random() % 6 == 0 ? nullptr : h.a;
        }
        double best = now ? 0.0 : inf;
        for (size_t i = 0; i < n; ++i) {
            const ProcessEvent& e = Access::events(*g)[i];
            if (locations[i] != nullptr && !e.committed && e.time < best) {
                best = e.time;
            }
        }
        expected.clear();
        for (size_t i = 0; i < n; ++i) {
            const ProcessEvent& e = Access::events(*g)[i];
            if (locations[i] != nullptr && !e.committed && e.ready && !e.late && e.time == best) {
                expected.push_back(i);
            }
        }
        const bool onlyLate = expected.empty();
        for (size_t i = 0; i < n && onlyLate; ++i) {
            const ProcessEvent& e = Access::events(*g)[i];
            if (locations[i] != nullptr && !e.committed && e.ready && e.time == best) {
                expected.push_back(i);
            }
        }
        Access::candidates(*g).assign(n, 99);
        size_t d = 0;
        const double raced = Access::race(*g, locations.data(), n, now, d);
        ASSERT_EQ(std::bit_cast<uint64_t>(raced), std::bit_cast<uint64_t>(best)) << "round " << round;
        ASSERT_EQ(std::vector<size_t>(Access::candidates(*g).begin(), Access::candidates(*g).begin() + d), expected)
            << "round " << round;
    }
}

TEST_F(Step, AnEarliestTimeThatIsNotReadyOnlyLetsTimePass)
{
    invariant(xAtMost(4));  // P has no edge: it only bounds the delay
    qWaitsFor(6, 10);
    auto g = generator();
    const base::EngineLife::Run begun = g->beginRun();
    const auto [delayOnly, d] = g->nextEvent(state);
    EXPECT_TRUE(delayOnly);
    EXPECT_EQ(d, 4.0);
    EXPECT_EQ(Access::chosenProcess(*g), -1);
    EXPECT_FALSE(Access::events(*g)[0].ready);

    // At the bound no time may pass and nobody can act.
    GeneratorFixture f;
    f.invariant(xAtMost(4));
    f.h.c->setInvariant(xAtMost(10), QORL::expression_t());
    f.edgeOf(*f.h.q, f.h.c, f.h.c, xAtLeast(6));
    f.clock(X) = 4;
    auto locked = f.generator();
    const base::EngineLife::Run lockedRun = locked->beginRun();
    try {
        locked->nextEvent(f.state);
        FAIL() << "no time lock";
    } catch (const TimeLockError& e) {
        EXPECT_TRUE(startsWith(e.what(), "Time-lock error:\nState:\n")) << e.what();
    }
}

TEST_F(Step, ACommittedLocationActsAtOnce)
{
    // P in the committed B with an internal edge back to A; Q could act at 1 at the earliest.
    state.setLocation(0, h.bLocation);
    edgeOf(*h.p, h.bLocation, h.a, nullptr);
    qWaitsFor(1, 10);
    auto g = generator();
    const base::EngineLife::Run begun = g->beginRun();
    const auto [delayOnly, d] = g->nextEvent(state);
    EXPECT_FALSE(delayOnly);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(Access::chosenProcess(*g), 0);
}

TEST_F(Step, ACommittedLocationThatCanOnlyReceiveIsNoCandidate)
{
    state.setLocation(0, h.bLocation);
    edgeOf(*h.p, h.bLocation, h.a, nullptr, -1);
    Location* other = addProcess("R", true);
    edgeOf(processOf(other), other, other, nullptr);
    auto g = generator();
    std::optional<base::EngineLife::Run> begun(g->beginRun());
    Access::events(*g).resize(3);
    Access::events(*g)[0].time = 5;  // left over from an earlier location
    const auto [delayOnly, d] = g->nextEvent(state);
    EXPECT_FALSE(delayOnly);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(Access::chosenProcess(*g), 2);

    // Without R's edge nothing can act, and a committed location lets no time pass,
    // whatever event times are left over. (A generator settles the edges it knows when it
    // is made: a new one sees the edge gone.)
    processOf(other).outgoing[0].clear();
    begun.reset();
    g = generator();
    begun.emplace(g->beginRun());
    Access::events(*g).resize(3);
    for (ProcessEvent& event : Access::events(*g)) {
        event.time = 5;
    }
    try {
        g->nextEvent(state);
        FAIL() << "a committed state without a candidate let time pass";
    } catch (const TimeLockError& e) {
        EXPECT_TRUE(startsWith(e.what(), "Time-lock error:\n")) << e.what();
    }
}

TEST_F(Step, StrategyMoves)
{
    invariant(xAtMost(10));
    // P's only edge is the strategy's: P does not race.
    Edge& pEdge = edge(xAtLeast(2));
    pEdge.controllable = true;
    qWaitsFor(4, 4);  // Q is pinned to 4
    auto strategy = std::make_shared<FakeStrategy>();
    struct Case
    {
        const char* name;
        double delay;
        bool strategyWins;
        double time;
    };
    for (const Case& c :
         {Case{"due now", 0, true, 0}, Case{"before the race", 3, true, 3}, Case{"after the race", 5, false, 4}}) {
        auto g = generator();
        g->attachStrategy(strategy);
        const base::EngineLife::Run begun = g->beginRun();
        strategy->edge = &pEdge;
        strategy->delay = c.delay;
        Access::move(*g) = g->strategyMove(state, inf);
        EXPECT_EQ(strategy->lastBound, inf) << c.name;
        g->nextEvent(state);
        if (c.delay == 0) {
            EXPECT_EQ(Access::maxDelay(*g), 0.0) << c.name;  // a move due now lets no time pass
        }
        EXPECT_EQ(Access::strategyChosen(*g), c.strategyWins) << c.name;
        EXPECT_EQ(Access::chosenProcess(*g), c.strategyWins ? 0 : 1) << c.name;
        EXPECT_EQ(Access::events(*g)[static_cast<size_t>(Access::chosenProcess(*g))].time, c.time) << c.name;
        if (c.strategyWins) {
            // The strategy's edge is taken even where its guard does not hold (yet).
            EXPECT_EQ(g->chooseEdge(state), &pEdge) << c.name;
        }
    }
}

TEST_F(Step, AStrategyTyingWithTheRaceWinsAsOneMoreCandidate)
{
    invariant(xAtMost(10));
    Edge& pEdge = edge(xAtLeast(2));
    pEdge.controllable = true;
    qWaitsFor(4, 4);
    auto strategy = std::make_shared<FakeStrategy>();
    strategy->edge = &pEdge;
    strategy->delay = 4;
    auto g = generator();
    g->attachStrategy(strategy);
    const base::EngineLife::Run begun = g->beginRun();
    constexpr int STEPS = 10000;
    int strategyWins = 0;
    for (int i = 0; i < STEPS; ++i) {
        Access::move(*g) = g->strategyMove(state, inf);
        g->nextEvent(state);
        strategyWins += Access::strategyChosen(*g) ? 1 : 0;
    }
    EXPECT_NEAR(static_cast<double>(strategyWins) / STEPS, 0.5, 0.025);
}

TEST_F(Step, ACommittedLocationKeepsTheStrategyWaiting)
{
    Location* r = addProcess("R", true);
    Edge& rEdge = edgeOf(processOf(r), r, r, nullptr);
    Edge& pEdge = edge(nullptr);
    pEdge.controllable = true;
    auto strategy = std::make_shared<FakeStrategy>();
    strategy->edge = &pEdge;
    auto g = generator();
    g->attachStrategy(strategy);
    const base::EngineLife::Run begun = g->beginRun();
    Access::move(*g) = g->strategyMove(state, inf);
    const auto [delayOnly, d] = g->nextEvent(state);
    EXPECT_FALSE(delayOnly);
    EXPECT_EQ(d, 0.0);
    EXPECT_FALSE(Access::strategyChosen(*g));
    EXPECT_EQ(Access::chosenProcess(*g), 2);
    EXPECT_EQ(g->chooseEdge(state), &rEdge);
}

TEST_F(Step, AStrategyWhoseObjectiveIsMetStepsAsideWhereOnlyItsEdgeCanMove)
{
    // P at the end of x <= 4 with one controllable edge, open there; Q has nothing to do. A
    // strategy that proposes no move holds the edge back: where its objective is met the
    // step is raced again with the edge P's own, and P takes it now; where it still plays
    // for its objective, time stops (a time-lock), as the strategy may win by stopping it.
    class Met final : public FakeStrategy
    {
    public:
        bool met = false;
        bool objectiveMet() const override { return met; }
    };
    invariant(xAtMost(4));
    clock(X) = 4;
    Edge& pEdge = edge(xAtLeast(4));
    pEdge.controllable = true;
    for (const bool met : {true, false}) {
        auto strategy = std::make_shared<Met>();
        strategy->met = met;
        auto g = generator();
        g->attachStrategy(strategy);
        const base::EngineLife::Run begun = g->beginRun();
        Access::move(*g) = g->strategyMove(state, inf);
        ASSERT_EQ(g->pendingMove().edge, nullptr);
        if (!met) {
            EXPECT_THROW(g->nextEvent(state), TimeLockError);
            continue;
        }
        const auto [delayOnly, d] = g->nextEvent(state);
        EXPECT_FALSE(delayOnly);
        EXPECT_EQ(d, 0.0);
        EXPECT_EQ(g->actingProcess(), 0);
        EXPECT_FALSE(g->strategyWon());
        EXPECT_EQ(g->chooseEdge(state), &pEdge);
        EXPECT_FALSE(g->playsStrategy());
    }
}

TEST_F(Step, IntegrationModeStepsAtMostOneIntegrationStep)
{
    stateRate(0, 1);  // x runs at rate 1, but the rate counts as reading the state
    invariant(xAtMost(10));
    edge(xAtLeast(4));
    auto g = generator();
    const base::EngineLife::Run begun = g->beginRun();
    const auto [delayOnly, d] = g->nextEvent(state);
    EXPECT_TRUE(Access::integrating(*g));
    EXPECT_TRUE(delayOnly);
    EXPECT_EQ(d, Access::stepSize(*g));
    EXPECT_LT(d, 4.0);
    // In integration mode the time is sampled again in every step.
    const double first = Access::events(*g)[0].time;
    g->nextEvent(state);
    EXPECT_NE(Access::events(*g)[0].time, first);
}

TEST_F(Step, DelayAndFireLetsTimePassThenFires)
{
    Edge& e = edge(xAtLeast(2));
    auto g = generator();
    Access::stepSize(*g) = 3;
    Edge* edges[] = {&e, nullptr};
    g->delayAndFire(state, Transition(edges), 2.5);
    EXPECT_EQ(clock(X), 2.5);
    EXPECT_EQ(clock(TIME), 2.5);
    EXPECT_EQ(state.getLocation(0), h.bLocation);
    EXPECT_EQ(Access::stepSize(*g), options.discretization);
}

TEST(StepRuns, AFixedSeedReproducesARun)
{
    // P loops on A (x <= 3) by one of two edges from x >= 1, resetting x; Q acts on C at the
    // exponential rate 2.
    struct Record
    {
        bool delayOnly;
        double delay;
        // The acting process and the edge's place among its location's edges.
        int32_t process;
        size_t edge;
        bool operator==(const Record&) const = default;
    };
    const auto run = [](uint32_t seed) {
        GeneratorFixture f;
        f.invariant(xAtMost(3));
        for (int i = 0; i < 2; ++i) {
            f.edgeOf(*f.h.p, f.h.a, f.h.a, xAtLeast(1))
                .setAssign(std::make_shared<model_testing::ResetExpression>(X, 0), QORL::expression_t());
        }
        f.h.c->setExponentialRate(std::make_shared<DoubleConstant>(2.0), QORL::expression_t());
        f.edgeOf(*f.h.q, f.h.c, f.h.c, nullptr);
        auto g = f.generator(seed);
        const base::EngineLife::Run begun = g->beginRun();
        std::vector<Record> records;
        for (int i = 0; i < 200; ++i) {
            const auto [delayOnly, d] = g->nextEvent(f.state);
            if (d != 0) {
                g->delay(f.state, d);
            }
            Record r{delayOnly, d, -1, 0};
            if (!delayOnly) {
                Edge* edge = g->chooseEdge(f.state);
                const auto& edges = edge->process->outgoing[0];
                r.process = edge->process->number;
                r.edge = static_cast<size_t>(
                    std::find_if(edges.begin(), edges.end(), [edge](const auto& e) { return e.get() == edge; }) -
                    edges.begin());
                ConcreteEvalContext ctx(&f.state);
                g->fireTransition(f.state, ctx, g->matchReceivers(f.state, edge));
            }
            records.push_back(r);
        }
        return records;
    };
    const std::vector<Record> first = run(5);
    for (const auto& [process, edge] : {std::pair{0, 0u}, std::pair{0, 1u}, std::pair{1, 0u}}) {
        EXPECT_TRUE(std::any_of(
            first.begin(), first.end(),
            [&, process = process, edge = edge](const Record& r) { return r.process == process && r.edge == edge; }))
            << "process " << process << " edge " << edge << " never fired";
    }
    EXPECT_TRUE(first == run(5));
    EXPECT_FALSE(first == run(6));
}

TEST_F(Step, FiringInvalidatesTheEventTimesUpdatesMayChange)
{
    struct Case
    {
        const char* name;
        bool nonLocalUpdate;
        bool qLocal;
        bool qKeepsItsTime;
    };
    for (const Case& c :
         {Case{"local update", false, false, true}, Case{"shared update, Q reads shared data", true, false, false},
          Case{"shared update, Q reads its own data", true, true, true}}) {
        GeneratorFixture f;
        Edge& e = f.edge(nullptr);
        e.nonLocalUpdate = c.nonLocalUpdate;
        f.h.c->processLocal = c.qLocal;
        auto g = f.generator();
        const base::EngineLife::Run begun = g->beginRun();
        Access::events(*g)[0] = {.valid = true, .ready = true, .time = 0.0};
        Access::events(*g)[1] = {.valid = true, .ready = true, .time = 2.0};
        ConcreteEvalContext ctx(&f.state);
        g->fireTransition(f.state, ctx, {&e, nullptr});
        EXPECT_EQ(f.state.getLocation(0), f.h.bLocation) << c.name;
        EXPECT_FALSE(Access::events(*g)[0].valid) << c.name;
        EXPECT_TRUE(Access::events(*g)[0].committed) << c.name;  // B is committed
        EXPECT_EQ(Access::events(*g)[1].valid, c.qKeepsItsTime) << c.name;
    }
}

TEST_F(Step, FiringChecksTheInvariantsAndRunsTheUpdates)
{
    Edge& e = edge(nullptr);
    e.setAssign(std::make_shared<model_testing::ResetExpression>(X, 7), QORL::expression_t());
    auto inv = xAtMost(5);
    inv->position = QORL::position_t(20, 26);
    h.bLocation->setInvariant(inv, QORL::expression_t());
    auto g = generator();
    const base::EngineLife::Run begun = g->beginRun();
    ConcreteEvalContext ctx(&state);
    try {
        g->fireTransition(state, ctx, edgeList({&e}));
        FAIL() << "no error for the violated invariant";
    } catch (const ViolatedInvariantError& error) {
        EXPECT_EQ(error.getPosition().start, 20u);
    }
    EXPECT_EQ(clock(X), 7.0);
}

TEST_F(Step, FireCheckedMovesAfterChecking)
{
    Edge& e = edge(nullptr);
    e.setAssign(std::make_shared<model_testing::ResetExpression>(X, 0), QORL::expression_t());
    clock(X) = 3;
    auto g = generator();
    Edge* edges[] = {&e, nullptr};
    g->fireChecked(state, Transition(edges));
    EXPECT_EQ(state.getLocation(0), h.bLocation);
    EXPECT_EQ(clock(X), 0.0);
    // The empty transition does nothing.
    Edge* none[] = {nullptr};
    g->fireChecked(state, Transition(none));
    EXPECT_EQ(state.getLocation(0), h.bLocation);
}

TEST_F(Step, FireCheckedRefusesWhatCannotBeTaken)
{
    struct Case
    {
        const char* name;
        bool fromB;  // the state is in B, not at the edge's source A
        bool clockGuardFalse;
        bool intGuardFalse;
        bool targetInvariantFalse;
        const char* message;
        uint32_t position;
    };
    for (const Case& c :
         {Case{"wrong location", true, false, false, false,
               "Tried to move from location not in state for process P. Current location: B, Edge origin location: A",
               0},
          Case{"clock guard", false, true, false, false, "Clock guard not satisfied", 30},
          Case{"integer guard", false, false, true, false, "Integer guard not satisfied", 40},
          Case{"target invariant", false, false, false, true, "Invariant not satisfied", 50}}) {
        GeneratorFixture f;
        std::shared_ptr<Expression> clockGuard = c.clockGuardFalse ? xAtLeast(1) : model_testing::constant(1);
        clockGuard->position = QORL::position_t(30, 31);
        Edge& e = f.edge(clockGuard);
        auto intGuard = std::make_shared<Constant>(c.intGuardFalse ? 0 : 1);
        intGuard->position = QORL::position_t(40, 41);
        e.guard = intGuard;
        std::shared_ptr<Expression> targetInvariant = c.targetInvariantFalse ? xAtMost(-1) : model_testing::constant(1);
        targetInvariant->position = QORL::position_t(50, 51);
        f.h.bLocation->setInvariant(targetInvariant, QORL::expression_t());
        if (c.fromB) {
            f.state.setLocation(0, f.h.bLocation);
        }
        auto g = f.generator();
        Edge* edges[] = {&e, nullptr};
        try {
            g->fireChecked(f.state, Transition(edges));
            FAIL() << c.name << ": accepted";
        } catch (const CannotEvaluateExpression& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
            EXPECT_EQ(error.getPosition().start, c.position) << c.name;
            EXPECT_EQ(error.getContext(), "") << c.name;
            EXPECT_EQ(error.getIndex(), -1) << c.name;
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
        }
    }
}

TEST_F(Step, FireCheckedOnAnEmptyDynamicSlotReportsTheMismatch)
{
    auto dynamic = std::make_shared<Process>("D", "T", 1);
    h.system->addProcess(dynamic, true);
    Location* start = h.system->compilerLayout().locations.add(dynamic->number, 0, "S", nullptr, false, false, true);
    start->setInvariant(xAtMost(10), QORL::expression_t());
    dynamic->setLocation(0, start);
    Edge& e = edgeOf(*dynamic, start, start, nullptr);
    state.resizeToSystem();
    state.clearDynamicProcesses();
    auto g = generator();
    Edge* edges[] = {&e, nullptr};
    try {
        g->fireChecked(state, Transition(edges));
        FAIL() << "an edge of an empty slot was fired";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Tried to move from location not in state for process D. Current location: "
                                   "<none>, Edge origin location: S");
    }
    // Dynamic slots are sampled in every step; an empty one is skipped.
    state.setLocation(static_cast<uint32_t>(dynamic->number), start);
    invariant(xAtMost(10));
    const base::EngineLife::Run begun = g->beginRun();
    g->nextEvent(state);
    EXPECT_TRUE(Access::events(*g)[0].valid);
    EXPECT_FALSE(Access::events(*g)[2].valid);
}

TEST_F(Step, InvariantBound)
{
    invariant(xAtMost(7));
    h.c->setInvariant(xAtMost(9), QORL::expression_t());
    clock(X) = 2;
    auto g = generator();
    EXPECT_EQ(g->invariantBound(state), 5.0);
    Access::integrating(*g) = true;  // integration finds the bound step by step
    EXPECT_EQ(g->invariantBound(state), inf);
    Access::integrating(*g) = false;
    clock(X) = 8;
    EXPECT_THROW(g->invariantBound(state), ViolatedInvariantError);
    state.setLocation(0, h.bLocation);  // committed: no time passes
    EXPECT_EQ(g->invariantBound(state), 0.0);
}

TEST_F(Step, GeneralGuardsNeedIntegration)
{
    auto g = generator();
    EXPECT_FALSE(g->hasGeneralGuard(nullptr));
    edge(xAtLeast(1));
    EXPECT_FALSE(g->needsIntegration(state));
    edge(std::make_shared<OrExpr>(xAtMost(1), xAtLeast(9)));
    EXPECT_TRUE(g->hasGeneralGuard(h.a));
    EXPECT_FALSE(g->hasGeneralGuard(h.c));
    EXPECT_TRUE(g->needsIntegration(state));
}

}  // namespace

// A client's transition must be one move of the model: a binary output with exactly one
// receiver, a broadcast with every process that can receive it, receivers only with their
// output, one edge per process. R's edges are enabled while n == 0.
TEST(StepSynchronisation, FireCheckedRefusesTransitionsThatAreNoMove)
{
    CompiledGenerator c("chan c; broadcast chan b; int n;\n"
                        "process P() { state A, B; init A; trans A -> B { sync c!; }, A -> B { sync b!; }; }\n"
                        "process Q() { state A, B; init A; trans A -> B { sync c?; }, A -> B { sync b?; }; }\n"
                        "process R() { state A, B; init A;\n"
                        "  trans A -> B { guard n == 0; sync c?; }, A -> B { guard n == 0; sync b?; }; }\n"
                        "system P, Q, R;");
    Edge* send = c.edge("P", "A", 0);
    Edge* shout = c.edge("P", "A", 1);
    Edge* q = c.edge("Q", "A", 0);
    Edge* qHears = c.edge("Q", "A", 1);
    Edge* r = c.edge("R", "A", 0);
    Edge* rHears = c.edge("R", "A", 1);
    struct Case
    {
        const char* name;
        std::vector<Edge*> edges;
        int32_t n;
        bool taken;
    };
    const Case cases[] = {
        {"a binary output without receiver", {send}, 0, false},
        {"a binary output with one receiver", {send, q}, 0, true},
        {"a binary output with two receivers", {send, q, r}, 0, false},
        {"a receiver without output", {q}, 0, false},
        {"a broadcast leaving out an enabled receiver", {shout, qHears}, 0, false},
        {"a broadcast with every enabled receiver", {shout, qHears, rHears}, 0, true},
        {"a broadcast whose other receiver is disabled", {shout, qHears}, 1, true},
        {"a broadcast without its enabled receivers", {shout}, 0, false},
        {"a receiver of another channel", {shout, q}, 1, false},
        {"two edges of one process", {send, shout}, 0, false},
    };
    for (const Case& k : cases) {
        ConcreteState state(*c.state);
        state.intValues[0] = k.n;
        std::vector<Edge*> edges = k.edges;
        edges.push_back(nullptr);
        try {
            c.generator->fireChecked(state, Transition(edges.data()));
            EXPECT_TRUE(k.taken) << k.name;
            EXPECT_EQ(state.getLocation(0)->name, "B") << k.name;
        } catch (const std::logic_error& error) {
            EXPECT_FALSE(k.taken) << k.name;
            EXPECT_STREQ(error.what(), "Invalid edge received") << k.name;
        }
    }
}

// x <= 2 and y < 1 with x - y = 1 meet at one delay, computed an ulp apart from the rounded
// clock values; the clocks are snapped onto the integers they reach there, so that delay
// breaks y < 1: the offers keep off it, and what they offer is taken.
TEST(StepSynchronisation, BoundsMeetingAtOnePointAreKeptOffTogether)
{
    CompiledGenerator c(
        "clock x, y; process P() { state A { x <= 2 && y < 1 }, B; init A; trans A -> B {}; } system P;");
    Edge* const noEdges[] = {nullptr};
    c.setClock("x", 1.499999996000000113);
    c.setClock("y", 0.4999999960000000021);
    const ConcreteSuccessors offers = c.enumerate();
    ASSERT_EQ(offers.transitions.size(), 1U);
    ASSERT_EQ(offers.transitions[0].ranges.size(), 1U);
    const double finish = offers.transitions[0].ranges[0].finish;
    EXPECT_LT(finish, 0.500000004 - 1e-9);
    EXPECT_EQ(offers.maxDelay, finish);
    for (const Transition& t : {offers.transitions[0].transition, Transition(noEdges)}) {
        ConcreteState state(*c.state);
        EXPECT_NO_THROW(c.generator->delayAndFire(state, t, finish));
    }
    ConcreteState state(*c.state);
    EXPECT_THROW(c.generator->delayAndFire(state, Transition(noEdges), 0.5000000039999998869), ViolatedInvariantError);
}

// The successor's delay may not pass an invariant of the state it leaves.
TEST(StepSynchronisation, DelayAndFireRefusesADelayPastAnInvariant)
{
    CompiledGenerator c("clock x; process P() { state A { x <= 5 }, B; init A; trans A -> B {}; } system P;");
    Edge* edges[] = {c.edge("P", "A"), nullptr};
    ConcreteState state(*c.state);
    EXPECT_THROW(c.generator->delayAndFire(state, Transition(edges), 10), ViolatedInvariantError);
    ConcreteState within(*c.state);
    c.generator->delayAndFire(within, Transition(edges), 5);
    EXPECT_EQ(within.getLocation(0)->name, "B");
}

// A transition that one of higher priority pre-empts at the chosen delay is no move of the
// model; where the higher one's guard fails it is, up to the strict end the offer closes.
TEST(StepSynchronisation, FireCheckedRefusesATransitionOfLowerPriority)
{
    struct Case
    {
        const char* name;
        const char* model;
    };
    const Case cases[] = {
        {"channels",
         "clock x; chan a, b; chan priority a < b;\n"
         "process P() { state A, B; init A; trans A -> B { sync a!; }, A -> B { sync b!; }; }\n"
         "process Q() { state A, B; init A; trans A -> B { sync a?; }, A -> B { guard x >= 2; sync b?; }; }\n"
         "system P, Q;"},
        {"processes", "clock x; chan a, b;\n"
                      "process P() { state A, B; init A; trans A -> B { sync a!; }, A -> B { sync b!; }; }\n"
                      "process Q() { state A, B; init A; trans A -> B { sync a?; }; }\n"
                      "process R() { state A, B; init A; trans A -> B { guard x >= 2; sync b?; }; }\n"
                      "system P, Q < R;"},
    };
    for (const Case& k : cases) {
        CompiledGenerator c(k.model);
        const bool channels = k.name[0] == 'c';
        Edge* lower[] = {c.edge("P", "A", 0), c.edge("Q", "A", 0), nullptr};
        Edge* higher[] = {c.edge("P", "A", 1), c.edge(channels ? "Q" : "R", "A", channels ? 1 : 0), nullptr};
        const ConcreteSuccessors offers = c.enumerate();
        ASSERT_EQ(offers.transitions.size(), 2U) << k.name;
        const DelayRanges& before = offers.transitions[0].ranges;
        ASSERT_EQ(before.size(), 1U) << k.name;
        EXPECT_EQ(before[0].start, 0) << k.name;
        EXPECT_LT(before[0].finish, 2) << k.name;
        EXPECT_GT(before[0].finish, 2 - 1e-6) << k.name;
        EXPECT_EQ(offers.transitions[1].ranges, (DelayRanges{{2, inf}})) << k.name;
        const auto fire = [&](Edge** edges, double d) {
            ConcreteState state(*c.state);
            c.generator->delayAndFire(state, Transition(edges), d);
            return state.getLocation(0)->name;
        };
        EXPECT_EQ(fire(lower, before[0].finish), "B") << k.name;
        EXPECT_EQ(fire(higher, 2), "B") << k.name;
        try {
            fire(lower, 2);
            ADD_FAILURE() << k.name << ": the pre-empted transition was taken";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "Invalid edge received") << k.name;
        }
    }
}

}  // namespace step_test
