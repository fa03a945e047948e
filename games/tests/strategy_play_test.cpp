// The concrete play of game strategies: the window list, delays drawn over a solved game's
// windows (uniform under an invariant, by the exponential rate without one, and the rate
// errors), ties between processes, delays that fall between windows, synchronisation, urgent
// and committed states, waiting (the same in both stores, only inside the winning region, and
// on a diagonal up to rounding), and runs of the simulator that follow a solved strategy.
// Margins of the statistical checks are at least five standard deviations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/options.h"
#include "concrete/errors.h"
#include "concrete/tests/trace_generator_access.h"
#include "concrete/trace_generator.h"
#include "games/strategy.h"
#include "games/tests/solver_fixture.h"
#include "model/basic_expressions.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "model/variable.h"

namespace {

using games_testing::Game;
using Access = concrete_testing::TraceGeneratorAccess;

constexpr double INF = std::numeric_limits<double>::infinity();

// One process: A, G; the controllable A -> G within x in [2, 3]; INVARIANT is A's.
std::string windowModel(const char* invariant)
{
    return std::string(R"(<nta><declaration>clock x;</declaration>
<template><name>P</name>
<location id="a"><name>A</name>)") +
           invariant + R"(</location>
<location id="g"><name>G</name></location>
<init ref="a"/>
<transition><source ref="a"/><target ref="g"/><label kind="guard">x &gt;= 2 &amp;&amp; x &lt;= 3</label></transition>
</template><system>system P;</system></nta>)";
}
const std::string WINDOW = windowModel(R"(<label kind="invariant">x &lt;= 5</label>)");
const std::string WINDOW_FREE = windowModel("");

Location* locationNamed(const System& system, const std::string& process, const std::string& name)
{
    for (Location* location : system.findProcess(process)->locations) {
        if (location->name == name) return location;
    }
    return nullptr;
}

// The index-th edge out of the process's location.
Edge* edgeOf(const System& system, const std::string& process, const std::string& from, size_t index = 0)
{
    const Location* location = locationNamed(system, process, from);
    return system.findProcess(process)->outgoing.at(static_cast<size_t>(location->number)).at(index).get();
}

// A solved game: A<> P.G on a window model, strategy of the given store.
struct Solved
{
    Game game;
    std::shared_ptr<zarn::Strategy> strategy;
    std::unique_ptr<ConcreteState> state;
    Location* a;
    Edge* toG;

    Solved(const std::string& model, StrategyStore store) : game("false", "P.G", 0, model, false)
    {
        strategy = zarn::makeStrategy(store, false, game.graph, game.model.system.get(), StrategyGeneration::SOME,
                                      false, game.objective(false));
        auto filter = game.solver(false, true, false, strategy.get());
        strategy->winning = game.solve(*filter);
        state = ConcreteState::createInitial(*game.model.system);
        a = locationNamed(*game.model.system, "P", "A");
        toG = edgeOf(*game.model.system, "P", "A");
    }

    // The mean delay of calls nextMove(+infinity) from the state; each must take A -> G
    // within its window [2, 3). NaN after a failure.
    double meanDelay(int calls)
    {
        double sum = 0;
        for (int i = 0; i < calls; ++i) {
            const auto [edge, delay] = strategy->nextMove(*state, INF);
            if (edge != toG || !(delay >= 2.0 && delay < 3.0)) {
                ADD_FAILURE() << "call " << i << ": delay " << delay << (edge != toG ? ", another edge" : "");
                return std::nan("");
            }
            sum += delay;
        }
        return sum / calls;
    }
};

// A strategy that answers delayInterval from a table of windows (a null edge for waiting).
class WindowStrategy : public zarn::Strategy
{
public:
    explicit WindowStrategy(const std::shared_ptr<System>& system)
        : zarn::Strategy(nullptr, system, false, StrategyGeneration::SOME, true, {})
    {
    }
    std::map<const Edge*, std::pair<double, double>> windows;

    bool delayInterval(const ConcreteState&, const Edge* edge, double& lower, double& upper) override
    {
        const auto found = windows.find(edge);
        if (found == windows.end()) return false;
        lower = found->second.first;
        upper = found->second.second;
        return true;
    }
    void delay(SymbolicState&) override {}
    bool restrictTransition(SymbolicState&, const Transition&) override { return false; }
    pipeline::ActionWindow actionInterval(const ConcreteState&, const Transition&) override { return {}; }
    void addEntry(uint64_t, uint64_t, uint32_t, const dbm::fed_t&, uint64_t, zarn::StrategyPart) override {}
    void release(zarn::StrategyPart) override {}
    void clear() override {}
    void swapResults() override {}
    void printEntries(std::ostream&) override {}
};

// A compiled model with a window strategy over it and its initial state.
struct Windows
{
    checker_testing::CompiledModel model;
    std::shared_ptr<WindowStrategy> strategy;
    std::unique_ptr<ConcreteState> state;

    explicit Windows(const std::string& text)
        : model(text, false),
          strategy(std::make_shared<WindowStrategy>(model.system)),
          state(ConcreteState::createInitial(*model.system))
    {
    }
    Edge* edge(const std::string& process, const std::string& from, size_t index = 0) const
    {
        return edgeOf(*model.system, process, from, index);
    }
};

TEST(StrategyPlayTest, WindowListMergesWhatOverlapsOrTouches)
{
    const double afterOne = std::nextafter(1.0, INF);
    struct Case
    {
        std::vector<std::pair<double, double>> inserted;
        DelayRanges expected;
    };
    const Case cases[] = {
        {{{0, 1}, {1, 2}}, {{0, 2}}},
        {{{0, 1}, {afterOne, 2}}, {{0, 2}}},
        {{{0, 1}, {1.5, 2}}, {{0, 1}, {1.5, 2}}},
        {{{3, 4}, {0, 1}, {1.5, 2}, {0.5, 3.5}}, {{0, 4}}},
        {{{2, 1}, {0, 0}}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        DelayRanges windows;
        for (const auto& [lower, upper] : c.inserted) zarn::Strategy::insertWindow(windows, lower, upper);
        EXPECT_EQ(c.expected, windows);
    }
}

TEST(StrategyPlayTest, SolvedGameMovesUniformlyInsideTheEdgeWindow)
{
    base::RandomGenerator::setSeedCounter(84);
    Solved s(WINDOW, StrategyStore::FEDERATIONS);
    ASSERT_TRUE(s.strategy->winning);
    // Uniform on [2, 3): standard deviation of the mean 0.29 / sqrt(10^5) = 0.0009.
    EXPECT_NEAR(2.5, s.meanDelay(100000), 0.005);
    // A bound before the window: nothing proposed.
    EXPECT_EQ(nullptr, s.strategy->nextMove(*s.state, 1.5).first);

    // The decision-diagram form plays the same windows.
    Solved d(WINDOW, StrategyStore::DECISION_DIAGRAMS);
    EXPECT_NEAR(2.5, d.meanDelay(1000), 0.05);

    // Once the goal is met it stays met until the next run.
    EXPECT_FALSE(s.strategy->goalReached);
    Location* a = s.state->getLocation(0);
    s.state->setLocation(0, locationNamed(*s.game.model.system, "P", "G"));
    EXPECT_EQ(nullptr, s.strategy->nextMove(*s.state, INF).first);
    EXPECT_TRUE(s.strategy->goalReached);
    s.state->setLocation(0, a);
    s.strategy->nextMove(*s.state, INF);
    EXPECT_TRUE(s.strategy->goalReached);
    s.strategy->reset();
    s.strategy->nextMove(*s.state, INF);
    EXPECT_FALSE(s.strategy->goalReached);
}

TEST(StrategyPlayTest, WithoutInvariantTheRateDrawsTheDelay)
{
    base::RandomGenerator::setSeedCounter(841);
    Solved s(WINDOW_FREE, StrategyStore::FEDERATIONS);
    ASSERT_TRUE(s.strategy->winning);
    s.a->setExponentialRate(std::make_shared<DoubleConstant>(1.0), QORL::expression_t());
    // 2 + E[fmod(X, 1)] for X exponential with rate 1: 2 + (1 - 2/e) / (1 - 1/e).
    const double e = std::exp(1.0);
    EXPECT_NEAR(2 + (1 - 2 / e) / (1 - 1 / e), s.meanDelay(100000), 0.005);

    // Rate 0 never acts by itself: no edge, and waiting lasts to the end of the window.
    s.a->setExponentialRate(std::make_shared<DoubleConstant>(0.0), QORL::expression_t());
    EXPECT_EQ(nullptr, s.strategy->nextMove(*s.state, INF).first);
    double lower = 0;
    double upper = 0;
    ASSERT_TRUE(s.strategy->delayInterval(*s.state, nullptr, lower, upper));
    EXPECT_LT(lower, upper);
    EXPECT_EQ(upper, s.strategy->nextDelay(*s.state));

    auto negative = std::make_shared<DoubleConstant>(-1.0);
    negative->position = QORL::position_t(30, 32);
    s.a->setExponentialRate(negative, QORL::expression_t());
    try {
        s.strategy->nextMove(*s.state, INF);
        ADD_FAILURE() << "no error for a negative rate";
    } catch (const NegativeExponentialRate& e) {
        EXPECT_STREQ("$Exponential_rate_is_negative", e.what());
        EXPECT_EQ("Rate -1.000000 in P.A", e.getContext());
        EXPECT_EQ(30u, e.getPosition().start);
    }

    s.a->setExponentialRate(nullptr, QORL::expression_t());
    s.a->position = QORL::position_t(20, 21);
    for (bool waiting : {false, true}) {
        try {
            waiting ? s.strategy->nextDelay(*s.state) : s.strategy->nextMove(*s.state, INF).second;
            ADD_FAILURE() << "no error for a missing rate";
        } catch (const MissingInvariantAndRate& e) {
            EXPECT_STREQ("$Unspecified_delay_due_to_missing_invariant_and_exponential_rate", e.what());
            EXPECT_EQ("P.A", e.getContext());
            EXPECT_EQ(20u, e.getPosition().start);
        }
    }
}

// Two processes, each A -> G (controllable) under x <= 5.
const char TWO[] = R"(<nta><declaration>clock x;</declaration>
<template><name>T</name>
<location id="a"><name>A</name><label kind="invariant">x &lt;= 5</label></location>
<location id="g"><name>G</name></location>
<init ref="a"/>
<transition><source ref="a"/><target ref="g"/></transition>
<transition><source ref="a"/><target ref="g"/></transition>
</template><system>P = T(); Q = T(); system P, Q;</system></nta>)";

TEST(StrategyPlayTest, EqualSmallestDelaysAreABalancedTie)
{
    base::RandomGenerator::setSeedCounter(842);
    Windows w(TWO);
    Edge* p = w.edge("P", "A");
    Edge* q = w.edge("Q", "A");
    w.strategy->windows = {{p, {1, 1}}, {q, {1, 1}}};
    constexpr int CALLS = 100000;
    int byP = 0;
    for (int i = 0; i < CALLS; ++i) {
        const auto [edge, delay] = w.strategy->nextMove(*w.state, INF);
        ASSERT_EQ(1.0, delay);
        ASSERT_TRUE(edge == p || edge == q);
        byP += edge == p ? 1 : 0;
    }
    // Standard deviation of the share 0.5 / sqrt(10^5) = 0.0016.
    EXPECT_NEAR(0.5, static_cast<double>(byP) / CALLS, 0.008);

    // A smaller delay wins outright.
    w.strategy->windows[q] = {0.5, 0.5};
    for (int i = 0; i < 100; ++i) EXPECT_EQ(q, w.strategy->nextMove(*w.state, INF).first);

    // One process with one point window draws nothing.
    w.strategy->windows = {{p, {1, 1}}};
    const base::RandomGenerator twin = w.strategy->random;
    EXPECT_EQ(std::make_pair(p, 1.0), w.strategy->nextMove(*w.state, INF));
    base::RandomGenerator fresh = twin;
    EXPECT_EQ(fresh.uniform01(), w.strategy->random.uniform01());
}

TEST(StrategyPlayTest, DelaysBetweenWindowsMoveToTheNextWindow)
{
    base::RandomGenerator::setSeedCounter(843);
    Windows w(TWO);
    Edge* early = w.edge("P", "A", 0);
    Edge* late = w.edge("P", "A", 1);
    w.strategy->windows = {{early, {0, 1}}, {late, {2, 3}}};
    int lateCount = 0;
    constexpr int CALLS = 20000;
    for (int i = 0; i < CALLS; ++i) {
        const auto [edge, delay] = w.strategy->nextMove(*w.state, INF);
        ASSERT_FALSE(delay > 1 && delay < 2) << delay;
        const auto& window = w.strategy->windows.at(edge);
        ASSERT_LE(window.first, delay);
        ASSERT_LE(delay, window.second);
        lateCount += edge == late ? 1 : 0;
    }
    // The span [0, 3) is drawn: the gap's third goes to the late edge, at 2.
    EXPECT_NEAR(2.0 / 3, static_cast<double>(lateCount) / CALLS, 0.02);
}

// P: A with three controllable edges to B: sending on the urgent channel u (while open is
// 1), receiving on c, and without synchronisation. Q listens on u and sends on c. R starts
// committed in R0 with a controllable edge to R1.
const char SYNC[] = R"(<nta><declaration>clock x; urgent chan u; chan c; int open = 1;</declaration>
<template><name>P</name>
<location id="a"><name>A</name><label kind="invariant">x &lt;= 5</label></location>
<location id="b"><name>B</name></location>
<init ref="a"/>
<transition><source ref="a"/><target ref="b"/><label kind="guard">open == 1</label><label kind="synchronisation">u!</label></transition>
<transition><source ref="a"/><target ref="b"/><label kind="synchronisation">c?</label></transition>
<transition><source ref="a"/><target ref="b"/></transition>
</template>
<template><name>Q</name>
<location id="q"><name>Q0</name></location>
<init ref="q"/>
<transition><source ref="q"/><target ref="q"/><label kind="synchronisation">u?</label></transition>
<transition><source ref="q"/><target ref="q"/><label kind="synchronisation">c!</label></transition>
</template>
<template><name>R</name>
<location id="r0"><name>R0</name><committed/></location>
<location id="r1"><name>R1</name></location>
<init ref="r0"/>
<transition><source ref="r0"/><target ref="r1"/></transition>
</template><system>system P, Q, R;</system></nta>)";

TEST(StrategyPlayTest, SynchronisationUrgencyAndCommittedLocations)
{
    base::RandomGenerator::setSeedCounter(844);
    Windows w(SYNC);
    Edge* send = w.edge("P", "A", 0);
    Edge* receive = w.edge("P", "A", 1);
    Edge* plain = w.edge("P", "A", 2);
    Edge* leave = w.edge("R", "R0");
    Location* r1 = locationNamed(*w.model.system, "R", "R1");
    const uint32_t rSlot = static_cast<uint32_t>(w.model.system->findProcess("R")->number);
    struct Case
    {
        const char* name;
        bool committed;  // R in R0, else R1
        bool urgent;     // R1 urgent
        std::map<const Edge*, std::pair<double, double>> windows;
        std::pair<Edge*, double> expected;
        // The urgent output is enabled now (open is 1): no time passes.
        bool open = true;
    };
    const Case cases[] = {
        {"receiving edges are skipped", false, false, {{receive, {0, 5}}}, {nullptr, 0}},
        // The output's window opens later (open is 0 now): it closes where it opens.
        {"an urgent channel pins the window", false, false, {{send, {1, 2}}, {receive, {0, 5}}}, {send, 1}, false},
        {"a committed location elsewhere blocks", true, false, {{send, {0, 2}}}, {nullptr, 0}},
        {"the committed process moves now", true, false, {{send, {0, 2}}, {leave, {0, 3}}}, {leave, 0}},
        {"not later", true, false, {{leave, {1, 3}}}, {nullptr, 0}},
        {"an urgent state collapses windows", false, true, {{send, {0, 2}}}, {send, 0}},
        {"and drops later edges", false, true, {{plain, {1, 4}}}, {nullptr, 0}},
        // An allowance whose window ends before it opens leaves no window at all.
        {"a window that ends before it opens is no move", false, false, {{plain, {2, 1}}}, {nullptr, 0}},
        {"beside another edge's window", false, false, {{plain, {2, 1}}, {send, {1, 2}}}, {send, 1}, false},
        // An enabled urgent output lets no time pass: a state as urgent as an urgent location.
        {"an enabled urgent output is taken now", false, false, {{send, {0, 2}}, {plain, {1, 4}}}, {send, 0}},
        {"and drops every later edge", false, false, {{plain, {1, 4}}}, {nullptr, 0}},
    };
    ConcreteEvalContext context(w.state.get());
    Variable* opened = nullptr;
    for (Variable* variable : w.model.system->layout().intVariables) {
        if (variable->getName() == "open") opened = variable;
    }
    ASSERT_NE(nullptr, opened);
    for (const Case& c : cases) {
        opened->setValue(context, c.open ? 1 : 0);
        w.state->setLocation(rSlot, c.committed ? leave->source : r1);
        r1->setUrgent(c.urgent);
        w.strategy->windows = c.windows;
        const auto [edge, delay] = w.strategy->nextMove(*w.state, INF);
        EXPECT_EQ(c.expected.first, edge) << c.name;
        EXPECT_EQ(c.expected.second, delay) << c.name;
    }
    r1->setUrgent(false);
}

TEST(StrategyPlayTest, WaitingDelays)
{
    base::RandomGenerator::setSeedCounter(845);
    Windows w(TWO);
    // No waiting allowed.
    EXPECT_EQ(0.0, w.strategy->nextDelay(*w.state));
    // A point: its delay, nothing drawn.
    w.strategy->windows = {{nullptr, {2, 2}}};
    const base::RandomGenerator twin = w.strategy->random;
    EXPECT_EQ(2.0, w.strategy->nextDelay(*w.state));
    base::RandomGenerator fresh = twin;
    EXPECT_EQ(fresh.uniform01(), w.strategy->random.uniform01());
    // Two processes under x <= 5 draw uniformly; the smaller draw counts.
    w.strategy->windows = {{nullptr, {1, 3}}};
    double sum = 0;
    constexpr int CALLS = 20000;
    for (int i = 0; i < CALLS; ++i) {
        const double delay = w.strategy->nextDelay(*w.state);
        ASSERT_GE(delay, 1.0);
        ASSERT_LT(delay, 3.0);
        sum += delay;
    }
    // The least of two uniforms on [1, 3): mean 1 + 2/3, deviation of the mean 0.47 / 141.
    EXPECT_NEAR(1 + 2.0 / 3, sum / CALLS, 0.02);

    // A sink (no edge, no invariant, no rate) draws nothing: Q's uniform draw decides, and
    // with both processes in sinks the wait lasts to the window's end.
    Location* g = locationNamed(*w.model.system, "P", "G");
    w.state->setLocation(0, g);
    for (int i = 0; i < 100; ++i) {
        const double delay = w.strategy->nextDelay(*w.state);
        ASSERT_GE(delay, 1.0);
        ASSERT_LT(delay, 3.0);
    }
    w.state->setLocation(1, locationNamed(*w.model.system, "Q", "G"));
    EXPECT_EQ(3.0, w.strategy->nextDelay(*w.state));
}

// No time passes in a committed or urgent location: the strategy does not wait there, whatever
// its waiting window, and draws nothing (a location without rate would refuse the draw).
TEST(StrategyPlayTest, NoWaitWhereTimeCannotPass)
{
    base::RandomGenerator::setSeedCounter(847);
    Windows w(SYNC);
    w.strategy->windows = {{nullptr, {1, 3}}};
    Location* r1 = locationNamed(*w.model.system, "R", "R1");
    const uint32_t rSlot = static_cast<uint32_t>(w.model.system->findProcess("R")->number);
    EXPECT_EQ(0.0, w.strategy->nextDelay(*w.state)) << "R committed";
    w.state->setLocation(rSlot, r1);
    r1->setUrgent(true);
    EXPECT_EQ(0.0, w.strategy->nextDelay(*w.state)) << "R urgent";
    r1->setUrgent(false);
}

TEST(StrategyPlayTest, SimulationsFollowTheSolvedStrategy)
{
    // Pr[<=10](<> P.G) under the strategy, run by the simulator's step loop.
    base::RandomGenerator::setSeedCounter(846);
    Solved s(WINDOW, StrategyStore::FEDERATIONS);
    Options options;
    TraceGenerator generator(*s.game.model.system, &options);
    generator.attachStrategy(s.strategy);
    const Location* goal = locationNamed(*s.game.model.system, "P", "G");
    constexpr int RUNS = 200;
    int reached = 0;
    for (int run = 0; run < RUNS; ++run) {
        const base::EngineLife::Run begun = generator.beginRun();
        auto state = ConcreteState::createInitial(*s.game.model.system);
        s.strategy->reset();
        Access::maxDelay(generator) = INF;
        generator.computeCurrentRates(*state);
        double time = 0;
        for (int step = 0; step < 10 && state->getLocation(0) != goal; ++step) {
            generator.setPendingMove(generator.strategyMove(*state, 10 - time));
            const auto [delayOnly, d] = generator.nextEvent(*state);
            if (d != 0) generator.delay(*state, d);
            time += d;
            if (time > 10) break;
            if (!delayOnly) {
                Edge* edge = generator.chooseEdge(*state);
                ConcreteEvalContext context(state.get());
                generator.fireTransition(*state, context, generator.matchReceivers(*state, edge));
            }
        }
        if (state->getLocation(0) == goal && time <= 10) {
            ++reached;
            EXPECT_GE(time, 2.0);
            EXPECT_LT(time, 3.0);
        }
    }
    EXPECT_GE(reached, RUNS * 99 / 100);
}

// S's controllable output on b is received by R's uncontrollable edge: the synchronisation
// is the opponent's (a transition is the controller's only when every edge is), and the race
// takes it while the strategy proposes nothing. Once R can no longer receive, the output is
// the strategy's again and the race leaves it alone.
const char MIXED[] = R"(<nta><declaration>clock x; broadcast chan b; int n;</declaration>
<template><name>TS</name>
<location id="l0"><name>L0</name><label kind="invariant">x &lt;= 2</label></location>
<location id="g"><name>Goal</name></location>
<init ref="l0"/>
<transition><source ref="l0"/><target ref="g"/><label kind="synchronisation">b!</label></transition>
</template>
<template><name>TR</name>
<location id="l0"><name>L0</name><label kind="invariant">x &lt;= 2</label></location>
<location id="l1"><name>L1</name></location>
<init ref="l0"/>
<transition controllable="false"><source ref="l0"/><target ref="l1"/><label kind="guard">x &gt;= 1 &amp;&amp; n == 0</label><label kind="synchronisation">b?</label></transition>
</template><system>S = TS(); R = TR(); system S, R;</system></nta>)";

TEST(StrategyPlayTest, AnOutputTheOpponentReceivesIsTheOpponentsToTake)
{
    base::RandomGenerator::setSeedCounter(848);
    Windows w(MIXED);
    Options options;
    TraceGenerator generator(*w.model.system, &options);
    generator.attachStrategy(w.strategy);
    Edge* send = w.edge("S", "L0");
    Edge* receive = w.edge("R", "L0");
    constexpr int RUNS = 200;
    for (int run = 0; run < RUNS; ++run) {
        const base::EngineLife::Run begun = generator.beginRun();
        auto state = ConcreteState::createInitial(*w.model.system);
        Access::events(generator).clear();
        generator.setPendingMove({});
        generator.computeCurrentRates(*state);
        const auto [delayOnly, d] = generator.nextEvent(*state);
        // Within R's window [1, 2], drawn uniformly.
        ASSERT_FALSE(delayOnly);
        ASSERT_GE(d, 1.0);
        ASSERT_LE(d, 2.0);
        generator.delay(*state, d);
        const std::vector<Edge*> taken = generator.matchReceivers(*state, generator.chooseEdge(*state));
        ASSERT_EQ((std::vector<Edge*>{send, receive, nullptr}), taken);
    }

    // R unable to receive: nothing joins S's output, which the race leaves to the strategy;
    // as it proposes nothing, time runs to the invariants' end and stops there.
    auto state = ConcreteState::createInitial(*w.model.system);
    ConcreteEvalContext context(state.get());
    for (Variable* variable : w.model.system->layout().intVariables) {
        if (variable->getName() == "n") variable->setValue(context, 1);
    }
    const base::EngineLife::Run begun = generator.beginRun();
    Access::events(generator).clear();
    generator.setPendingMove({});
    const auto [delayOnly, d] = generator.nextEvent(*state);
    EXPECT_TRUE(delayOnly);
    EXPECT_EQ(2.0, d);
    generator.delay(*state, d);
    EXPECT_THROW(generator.nextEvent(*state), TimeLockError);
}

// C moves L0 -> L1 (x <= 3) and back at x >= 3, resetting x; the opponent's E moves L0 -> Bad
// at 3 < x < 4. Avoiding Bad, the controller moves to L1 by x = 3, or waits for ever from
// x >= 4 (its wait entry there): in L0 its winning region is x <= 3 and 4 <= x.
const char WAIT_OR_MOVE[] = R"(<nta><declaration>clock x;</declaration>
<template><name>C</name>
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="l1"><name>L1</name><label kind="invariant">x &lt;= 3</label></location>
<init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/></transition>
<transition><source ref="l1"/><target ref="l0"/><label kind="guard">x &gt;= 3</label><label kind="assignment">x = 0</label></transition>
</template>
<template><name>E</name>
<location id="e0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="bad"><name>Bad</name></location>
<init ref="e0"/>
<transition controllable="false"><source ref="e0"/><target ref="bad"/><label kind="guard">x &gt; 3 &amp;&amp; x &lt; 4</label></transition>
</template><system>system C, E;</system></nta>)";

// Both stores let the play wait exactly where time keeps the valuation inside the winning
// region, up to where it first leaves it: from x in [0, 3] up to 3 (never on into 3 < x < 4,
// towards the wait entry beyond) and from 4 <= x for ever.
TEST(StrategyPlayTest, BothStoresWaitInsideTheWinningRegionOnly)
{
    const struct
    {
        double x;
        double upper;
    } cases[] = {{0, 3}, {2.25, 0.75}, {3, 0}, {4, INF}, {7.5, INF}};
    for (const StrategyStore store : {StrategyStore::FEDERATIONS, StrategyStore::DECISION_DIAGRAMS}) {
        Game game("E.Bad", "false", 0, WAIT_OR_MOVE, false);
        const auto strategy =
            zarn::makeStrategy(store, true, game.graph, game.model.system.get(),
                               StrategyGeneration::WINNING_OF_ALL_STATES, false, game.objective(true));
        auto filter = game.solver(true, true, false, strategy.get());
        strategy->winning = game.solve(*filter);
        ASSERT_TRUE(strategy->winning);
        auto state = ConcreteState::createInitial(*game.model.system);
        double* clocks = state->getClockValues().first;
        const size_t last = state->getClockValues().second - 1;
        for (const auto& c : cases) {
            // The global time with x: never reset, they are equal until x is.
            clocks[last] = c.x;
            clocks[last - 1] = c.x;
            double lower = -1;
            double upper = -1;
            const std::string where =
                "store " + std::to_string(static_cast<int>(store)) + ", x = " + std::to_string(c.x);
            ASSERT_TRUE(strategy->delayInterval(*state, nullptr, lower, upper)) << where;
            EXPECT_EQ(0.0, lower) << where;
            if (c.upper == INF) {
                EXPECT_EQ(INF, upper) << where;
                continue;
            }
            EXPECT_NEAR(c.upper, upper, 1e-9) << where;
            EXPECT_LE(strategy->nextDelay(*state), c.upper + 1e-9) << where;
        }
    }
}

// A location with a receiving edge beside an ordinary one acts by itself: the wait drawn for
// it is the process's own draw over the window, not the window's end. P waits in A (rate 1)
// with an edge that receives on b, which no one sends, and one to G; Q is a sink.
const char RECEIVES_AND_MOVES[] = R"(<nta><declaration>clock x; broadcast chan b;</declaration>
<template><name>P</name>
<location id="a"><name>A</name><label kind="exponentialrate">1</label></location>
<location id="g"><name>G</name></location>
<init ref="a"/>
<transition><source ref="a"/><target ref="g"/><label kind="synchronisation">b?</label></transition>
<transition><source ref="a"/><target ref="g"/></transition>
</template>
<template><name>Q</name><location id="q"><name>Q0</name></location><init ref="q"/></template>
<system>system P, Q;</system></nta>)";

TEST(StrategyPlayTest, ALocationThatAlsoMovesByItselfDrawsItsWait)
{
    base::RandomGenerator::setSeedCounter(849);
    Windows w(RECEIVES_AND_MOVES);
    w.strategy->windows = {{nullptr, {0, 2}}};
    // Exponential of rate 1 folded into [0, 2): mean (1 - 3 e^-2) / (1 - e^-2), about 0.687;
    // the deviation of one draw is below 0.6, of the mean of 20000 below 0.005.
    constexpr int CALLS = 20000;
    double sum = 0;
    for (int i = 0; i < CALLS; ++i) {
        const double delay = w.strategy->nextDelay(*w.state);
        ASSERT_GE(delay, 0.0);
        ASSERT_LT(delay, 2.0);
        sum += delay;
    }
    EXPECT_NEAR((1 - 3 * std::exp(-2.0)) / (1 - std::exp(-2.0)), sum / CALLS, 0.025);
}

// A wait that ends within the tolerance of the windows is none: where the model judges an
// invariant's bound met (x = 2 - 4.4e-16 under x <= 2), the strategy's window may end a
// rounding error later, and the play must move there rather than wait on.
TEST(StrategyPlayTest, AWaitWithinTheWindowsToleranceIsNone)
{
    base::RandomGenerator::setSeedCounter(850);
    Windows w(RECEIVES_AND_MOVES);
    for (const double end : {4.4e-16, 1e-9, 1.5e-6}) {
        w.strategy->windows = {{nullptr, {0, end}}};
        EXPECT_EQ(0.0, w.strategy->nextDelay(*w.state)) << end;
    }
    // Beyond it the wait is drawn as any other.
    w.strategy->windows = {{nullptr, {0, 1e-3}}};
    const double wait = w.strategy->nextDelay(*w.state);
    EXPECT_GT(wait, 0.0);
    EXPECT_LT(wait, 1e-3);
}

// P leaves L0 at x = 1 resetting y, and in L1 waits for the opponent's forced move at x = 3:
// the strategy's region there lies on x - y = 1. Valuations met in a play sit on it only up to
// rounding (x = 1 + d and y = d), or up to where the model put a clock on a bound it missed
// (x - y = 1 + 1.4e-10, y = 1 - 2e-10), and both stores let them wait to x = 3 all the same.
const char ON_A_DIAGONAL[] = R"(<nta><declaration>clock x, y;</declaration>
<template><name>P</name>
<location id="l0"><name>L0</name><label kind="invariant">x &lt;= 1</label></location>
<location id="l1"><name>L1</name><label kind="invariant">x &lt;= 3</label></location>
<location id="g"><name>G</name></location>
<init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/><label kind="guard">x &gt;= 1</label><label kind="assignment">y = 0</label></transition>
<transition controllable="false"><source ref="l1"/><target ref="g"/><label kind="guard">x &gt;= 3</label></transition>
</template><system>system P;</system></nta>)";

TEST(StrategyPlayTest, AValuationOnADiagonalUpToRoundingWaits)
{
    // x - y is 1 + 2.2e-16, 1 - 1.1e-16 and 1 exactly; then x - y off 1 by 1.4e-10 and 3e-14
    // both ways, and y within 2e-10 of 1 (x - y on 1).
    const struct
    {
        double y;
        double off;
    } cases[] = {{8.0 / 6, 0},     {2.0 / 3, 0}, {1.0 / 3, 0},  {0.25, 1.4e-10},
                 {0.25, -1.4e-10}, {0.5, 3e-14}, {0.5, -3e-14}, {1 - 2e-10, 0}};
    for (const StrategyStore store : {StrategyStore::FEDERATIONS, StrategyStore::DECISION_DIAGRAMS}) {
        Game game("false", "P.G", 0, ON_A_DIAGONAL, false);
        const auto strategy = zarn::makeStrategy(store, false, game.graph, game.model.system.get(),
                                                 StrategyGeneration::SOME, false, game.objective(false));
        auto filter = game.solver(false, true, false, strategy.get());
        strategy->winning = game.solve(*filter);
        ASSERT_TRUE(strategy->winning);
        auto state = ConcreteState::createInitial(*game.model.system);
        state->setLocation(0, locationNamed(*game.model.system, "P", "L1"));
        double* clocks = state->getClockValues().first;
        for (const auto [y, off] : cases) {
            clocks[2] = 1 + y + off;
            clocks[1] = clocks[2];
            clocks[3] = y;
            const std::string where = "store " + std::to_string(static_cast<int>(store)) +
                                      ", y = " + std::to_string(y) + ", x - y off 1 by " +
                                      (std::ostringstream() << off).str();
            double lower = -1;
            double upper = -1;
            const bool waits = strategy->delayInterval(*state, nullptr, lower, upper);
            EXPECT_TRUE(waits) << where;
            if (!waits) continue;
            EXPECT_EQ(0.0, lower) << where;
            EXPECT_NEAR(2 - y, upper, 1e-9) << where;
            EXPECT_GT(strategy->nextDelay(*state), 0.0) << where;
        }
    }
}

// A run's clocks as the plays read them, which code beside the plays (the strategy law) reads
// them by too: a clock within 5e-10 of an integer lies on it (a loop drawn short of a move at
// x = 5 leaves x = 5 - 2e-10 there), and a clock within 5e-10 of an integer apart from an
// earlier one keeps that difference exactly; further off (a clock kept 1e-9 off a strict
// bound) the values stay as they are.
TEST(StrategyPlayTest, AValuationIsReadOnTheIntegersItMissesByRounding)
{
    const struct
    {
        std::vector<double> values;  // the reference clock first
        std::vector<double> read;
    } cases[] = {
        {{0, 5 - 2e-10}, {0, 5}},
        {{0, 5 + 4e-10}, {0, 5}},
        {{0, 5 - 6e-10}, {0, 5 - 6e-10}},
        {{0, 3 - 1e-9}, {0, 3 - 1e-9}},
        {{0, 0.25, 1.25 + 1.4e-10}, {0, 0.25, 1.25}},
        {{0, 0.25, 1.25 - 1.4e-10}, {0, 0.25, 1.25}},
        {{0, 0.25, 1.25 + 6e-10}, {0, 0.25, 1.25 + 6e-10}},
        {{0, 2 - 1e-10, 0.5}, {0, 2, 0.5}},
    };
    std::vector<double> read;
    std::vector<std::pair<uint32_t, double>> anchors;
    for (const auto& [values, expected] : cases) {
        zarn::Strategy::valuationAsRead(values.data(), values.size(), static_cast<uint32_t>(values.size()), read,
                                        anchors);
        std::ostringstream where;
        where.precision(17);
        for (const double v : values) where << v << " ";
        ASSERT_EQ(expected.size(), read.size()) << where.str();
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], read[i]) << where.str() << "clock " << i;
    }
}

// The solved game of a model in both stores, with its initial state.
struct BothStores
{
    struct Solved
    {
        std::unique_ptr<Game> game;
        std::shared_ptr<zarn::Strategy> strategy;
        std::unique_ptr<ConcreteState> state;
    };
    std::vector<Solved> stores;

    // avoid / goal as Game takes them; safety: the objective is avoid.
    BothStores(const std::string& model, const char* avoid, const char* goal, bool safety)
    {
        for (const StrategyStore store : {StrategyStore::FEDERATIONS, StrategyStore::DECISION_DIAGRAMS}) {
            Solved s;
            s.game = std::make_unique<Game>(avoid, goal, 0, model, false);
            s.strategy = zarn::makeStrategy(store, false, s.game->graph, s.game->model.system.get(),
                                            StrategyGeneration::SOME, false, s.game->objective(safety));
            auto filter = s.game->solver(safety, true, false, s.strategy.get());
            s.strategy->winning = s.game->solve(*filter);
            s.state = ConcreteState::createInitial(*s.game->model.system);
            stores.push_back(std::move(s));
        }
    }
};

// P0 may move to Bad; P2's move to L1 sends on an urgent broadcast channel, enabled at once,
// so no time passes before it. The controller avoids Bad by taking P2's output.
const char URGENT_OUTPUT[] = R"(<nta><declaration>clock x; urgent broadcast chan b;</declaration>
<template><name>P0</name>
<location id="a0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="a1"><name>Bad</name><label kind="exponentialrate">1</label></location>
<init ref="a0"/><transition><source ref="a0"/><target ref="a1"/></transition>
</template>
<template><name>P2</name>
<location id="c0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="c1"><name>L1</name><label kind="exponentialrate">1</label></location>
<init ref="c0"/><transition><source ref="c0"/><target ref="c1"/><label kind="synchronisation">b!</label></transition>
</template><system>system P0, P2;</system></nta>)";

// Where the strategy's move is an urgent output enabled now, the play neither waits nor draws
// a delay: the move's window is [0, 0] and the wait is none.
TEST(StrategyPlayTest, AnUrgentOutputIsTakenAtOnce)
{
    base::RandomGenerator::setSeedCounter(851);
    BothStores both(URGENT_OUTPUT, "P0.Bad", "false", true);
    for (BothStores::Solved& s : both.stores) {
        ASSERT_TRUE(s.strategy->winning);
        Edge* send = edgeOf(*s.game->model.system, "P2", "L0");
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(0.0, s.strategy->nextDelay(*s.state));
            EXPECT_EQ(std::make_pair(send, 0.0), s.strategy->nextMove(*s.state, INF));
        }
    }
}

// P moves round its loop from x >= 2 under x <= 5; the opponent's Q may move to Q1 and, through
// the controller's edge back, set v = 2. In (L, Q0) with v = 2 the winning region holds the
// whole stretch of x below 5 where y > 1, which the decision diagrams' federation splits at
// x = 1: the loop's window runs from x = 2 to 5 in both stores, wherever x starts.
const char LOOP_AT_BOUND[] = R"(<nta><declaration>clock x, y; int[0,3] v = 3;</declaration>
<template><name>P</name>
<location id="l"><name>L</name><label kind="invariant">x &lt;= 5</label><label kind="exponentialrate">1</label></location>
<location id="bad"><name>Bad</name><label kind="exponentialrate">1</label></location>
<init ref="l"/>
<transition><source ref="l"/><target ref="l"/><label kind="guard">x &gt;= 2</label><label kind="assignment">x = 0</label></transition>
</template>
<template><name>Q</name>
<location id="q0"><name>Q0</name><label kind="exponentialrate">1</label></location>
<location id="q1"><name>Q1</name><label kind="exponentialrate">3</label></location>
<init ref="q0"/>
<transition controllable="false"><source ref="q0"/><target ref="q1"/></transition>
<transition><source ref="q1"/><target ref="q0"/><label kind="guard">y &gt;= 1</label><label kind="assignment">v = 2</label></transition>
</template><system>system P, Q;</system></nta>)";

TEST(StrategyPlayTest, BothStoresOfferAMoveOverTheWholeStretchOfTheRegion)
{
    base::RandomGenerator::setSeedCounter(852);
    BothStores both(LOOP_AT_BOUND, "P.Bad", "false", true);
    for (BothStores::Solved& s : both.stores) {
        ASSERT_TRUE(s.strategy->winning);
        const System& system = *s.game->model.system;
        Edge* loop = edgeOf(system, "P", "L");
        ConcreteEvalContext context(s.state.get());
        for (Variable* variable : system.layout().intVariables) {
            if (variable->getName() == "v") variable->setValue(context, 2);
        }
        double* clocks = s.state->getClockValues().first;
        for (const double x : {0.0, 0.25, 0.78625487549026107, 1.0, 1.5, 2.0, 3.75, 5.0}) {
            clocks[2] = x;
            clocks[3] = x + 11.78299972843262;
            clocks[1] = clocks[3];
            const std::string where = "store " + std::to_string(&s - both.stores.data()) + ", x = " + std::to_string(x);
            double lower = -1;
            double upper = -1;
            ASSERT_TRUE(s.strategy->delayInterval(*s.state, loop, lower, upper)) << where;
            EXPECT_NEAR(std::max(0.0, 2 - x), lower, 1e-9) << where;
            EXPECT_NEAR(5 - x, upper, 1e-9) << where;
            const auto [edge, delay] = s.strategy->nextMove(*s.state, INF);
            EXPECT_EQ(loop, edge) << where;
            EXPECT_GE(delay, lower) << where;
            EXPECT_LE(delay, upper) << where;
        }
    }
}

// P1 goes to the urgent L1 within x <= 1; there the opponent moves to the goal L2 at once,
// and the controller's way back needs x >= 1. At x < 1 in L1 only the opponent can move, and
// the state is won: the play proposes no move there, in either store, and asks the strategy
// about no move whose guard is false.
const char ONLY_THE_OPPONENT_MOVES[] = R"(<nta><declaration>clock x;</declaration>
<template><name>P1</name>
<location id="b0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="b1"><name>L1</name><label kind="invariant">x &lt;= 1</label><urgent/></location>
<location id="b2"><name>L2</name><label kind="exponentialrate">1</label></location>
<init ref="b0"/>
<transition><source ref="b0"/><target ref="b1"/></transition>
<transition controllable="false"><source ref="b1"/><target ref="b2"/></transition>
<transition><source ref="b1"/><target ref="b0"/><label kind="guard">x &gt;= 1</label><label kind="assignment">x = 0</label></transition>
</template><system>system P1;</system></nta>)";

TEST(StrategyPlayTest, AStateOnlyTheOpponentLeavesProposesNoMove)
{
    base::RandomGenerator::setSeedCounter(854);
    BothStores both(ONLY_THE_OPPONENT_MOVES, "false", "P1.L2", false);
    for (BothStores::Solved& s : both.stores) {
        ASSERT_TRUE(s.strategy->winning);
        const System& system = *s.game->model.system;
        s.state->setLocation(0, locationNamed(system, "P1", "L1"));
        double* clocks = s.state->getClockValues().first;
        for (const double x : {0.0, 0.5, 0.999}) {
            clocks[1] = clocks[2] = x;
            const std::string where = "store " + std::to_string(&s - both.stores.data()) + ", x = " + std::to_string(x);
            try {
                EXPECT_EQ(nullptr, s.strategy->nextMove(*s.state, INF).first) << where;
                EXPECT_EQ(0.0, s.strategy->nextDelay(*s.state)) << where;
            } catch (const std::exception& e) {
                ADD_FAILURE() << where << ": " << e.what();
            }
        }
        // At x = 1 the controller's way back is open, and the play takes it at once.
        clocks[1] = clocks[2] = 1;
        EXPECT_EQ(std::make_pair(edgeOf(system, "P1", "L1", 1), 0.0), s.strategy->nextMove(*s.state, INF));
    }
}

// P0 loops at will in a location without invariant (rate 1); P2 must reset g at g = 3, its
// invariant's bound. Every state wins (Bad has no way in). A rate's draw past its window lets
// the later move come first: P0 loops before P2's move only when its draw says so, and does
// not shrink its delays towards g = 3 for ever (folded into its window it always came first).
const char LOOP_BESIDE_A_MOVE_AT_A_BOUND[] = R"(<nta><declaration>clock g;</declaration>
<template><name>P0</name>
<location id="a"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="bad"><name>Bad</name></location>
<init ref="a"/><transition><source ref="a"/><target ref="a"/></transition>
</template>
<template><name>P2</name>
<location id="c"><name>L0</name><label kind="invariant">g &lt;= 3</label><label kind="exponentialrate">1</label></location>
<init ref="c"/><transition><source ref="c"/><target ref="c"/><label kind="guard">g &gt;= 3</label><label kind="assignment">g = 0</label></transition>
</template><system>system P0, P2;</system></nta>)";

TEST(StrategyPlayTest, ARateDrawPastItsWindowLetsALaterMoveComeFirst)
{
    base::RandomGenerator::setSeedCounter(855);
    BothStores both(LOOP_BESIDE_A_MOVE_AT_A_BOUND, "P0.Bad", "false", true);
    for (BothStores::Solved& s : both.stores) {
        ASSERT_TRUE(s.strategy->winning);
        const System& system = *s.game->model.system;
        Edge* loop = edgeOf(system, "P0", "L0");
        Edge* reset = edgeOf(system, "P2", "L0");
        double* clocks = s.state->getClockValues().first;
        const std::string store = "store " + std::to_string(&s - both.stores.data());
        // w before the bound: P0 comes first with probability 1 - e^-w (0.1% at w = 1e-3);
        // P2's move is taken at w.
        for (const double w : {1e-3, 1e-7}) {
            clocks[1] = clocks[2] = 3 - w;
            int resets = 0;
            constexpr int CALLS = 2000;
            for (int i = 0; i < CALLS; ++i) {
                const auto [edge, delay] = s.strategy->nextMove(*s.state, INF);
                ASSERT_TRUE(edge == loop || edge == reset) << store;
                if (edge == reset) {
                    ++resets;
                    EXPECT_NEAR(w, delay, 1e-12) << store;
                } else {
                    EXPECT_LT(delay, w) << store;
                }
            }
            EXPECT_GE(resets, CALLS * 98 / 100) << store << ", w = " << w;
            // Asked for a move due now, the play leaves the later move to be asked for: it
            // does not loop within w either.
            int loops = 0;
            for (int i = 0; i < CALLS; ++i) loops += s.strategy->nextMove(*s.state, 0).first == loop;
            EXPECT_LE(loops, CALLS / 50) << store << ", w = " << w;
        }
        // Far from the bound the loop comes first as often as its rate says: e^-2 of the
        // draws pass w = 2.
        clocks[1] = clocks[2] = 1;
        int loops = 0;
        constexpr int CALLS = 20000;
        for (int i = 0; i < CALLS; ++i) loops += s.strategy->nextMove(*s.state, INF).first == loop;
        // Standard deviation of the share about 0.0024.
        EXPECT_NEAR(1 - std::exp(-2.0), static_cast<double>(loops) / CALLS, 0.015) << store;
    }
}

}  // namespace
