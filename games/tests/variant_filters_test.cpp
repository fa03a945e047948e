// The solver variants on compiled models: the Büchi refinement, the cooperative phase of
// testing games, the time-optimal solve with its upper-bound stage, and the interruption of
// each.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "games/buchi_filter.h"
#include "games/optimal_filter.h"
#include "games/testing_filter.h"
#include "games/tests/solver_fixture.h"
#include "games/upper_bound_filter.h"
#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/filter_names.h"
#include "pipeline/telemetry.h"
#include "tests/support/paths.h"

namespace {

using games_testing::CallStrategy;
using games_testing::Game;
using games_testing::VerdictSink;

std::string model(const char* name)
{
    return tolmar_test::sourcePath(std::string("tests/models/games/") + name);
}

// The graph of the tests: counts the refinement steps and the cooperation requests.
class WatchedGraph : public zarn::ZarnStorageStateSet
{
public:
    WatchedGraph() : ZarnStorageStateSet(false) {}
    int buchiSteps = 0;
    int cooperations = 0;
    bool buchiStep(bool requeueAvoid, zarn::WaitingList& list, Expression* goal) override
    {
        ++buchiSteps;
        return ZarnStorageStateSet::buchiStep(requeueAvoid, list, goal);
    }
    void setProperty(const char* key, const void* value) override
    {
        const bool* cooperate = pipeline::received(zarn::key::ZARNCOOPERATE, key, value);
        if (cooperate != nullptr && *cooperate) ++cooperations;
        ZarnStorageStateSet::setProperty(key, value);
    }
};

// The game's graph replaced by a watched one.
WatchedGraph& watch(Game& game)
{
    auto graph = std::make_shared<WatchedGraph>();
    pipeline::send(*graph, pipeline::key::SYSTEM, game.model.system.get());
    graph->setZoneStorage(std::make_shared<base::DataAllocator>());
    graph->setDiscreteStorage(game.graph->discreteStorage);
    game.graph = graph;
    return *graph;
}

// Keeps the value the solver reports.
class ValueSink : public pipeline::Sink<int>
{
public:
    int told = 0;
    int value = -1;
    bool put(int* reported) override
    {
        ++told;
        if (reported != nullptr) value = *reported;
        return true;
    }
};

// --- Büchi ------------------------------------------------------------------------------

// G1 is a dead end, G2 leads back to A: the controller wins by always choosing G2, which the
// first solve cannot tell (it counts G1 as a goal reached).
constexpr const char* TWO_GOALS = R"(clock x;
process P() { state A { x <= 1 }, G1, G2 { x <= 1 }; init A;
  trans A -> G1 { assign x = 0; }, A -> G2 { assign x = 0; }, G2 -> A { assign x = 0; }; }
system P;)";

TEST(BuchiFilterTest, VerdictsWithAndWithoutRefinement)
{
    struct Case
    {
        std::string xml;
        bool fromFile;
        const char* goal;
        bool won;
        bool refined;
    };
    const Case cases[] = {
        // Every goal node reached wins at once: no refinement.
        {model("buchi_cycle.xml"), true, "P.G", true, false},
        // G is reached but never wins again: the refinement cuts it away.
        {model("buchi_tie.xml"), true, "P.G", false, true},
        // Cutting G1 away leaves G2 winning: won after one refinement.
        {TWO_GOALS, false, "P.G1 || P.G2", true, true},
        // Only the dead end counts.
        {TWO_GOALS, false, "P.G1", false, true},
    };
    for (const Case& c : cases) {
        Game game("false", c.goal, 0, c.xml, c.fromFile);
        WatchedGraph& graph = watch(game);
        CallStrategy strategy(game);
        zarn::ZarnBuchiFilter filter(game.configuration, game.graph.get());
        game.configure(filter, false, true, false, &strategy);
        VerdictSink sink;
        filter.connect(&sink);
        EXPECT_EQ(c.won, game.solve(filter)) << c.goal;
        EXPECT_EQ(c.won ? 1 : 0, sink.told) << c.goal;
        EXPECT_EQ(c.refined, graph.buchiSteps > 0) << c.goal;
        // A lost game keeps the opponent's part only.
        const bool keptCounter =
            std::find(strategy.calls.begin(), strategy.calls.end(), "release 1") != strategy.calls.end();
        EXPECT_EQ(!c.won, keptCounter) << c.goal;
        // The node sets leave the graph with the filter's finish.
        EXPECT_EQ(nullptr, graph.goalNodes);
        EXPECT_EQ(nullptr, graph.winningGoalNodes);
    }
}

TEST(BuchiFilterTest, TheSafetyPartOfTheObjectiveIsAvoided)
{
    // A[] (not P.T && A<> P.G): the states to avoid are those of T, which the environment
    // cannot force before the controller leaves A.
    Game game("P.T", "P.G", 0, model("buchi_cycle.xml"));
    zarn::ZarnBuchiFilter filter(game.configuration, game.graph.get());
    game.configure(filter, false);
    EXPECT_TRUE(game.solve(filter));

    Game never("P.A", "P.G", 0, model("buchi_cycle.xml"));
    zarn::ZarnBuchiFilter avoiding(never.configuration, never.graph.get());
    never.configure(avoiding, false);
    EXPECT_FALSE(never.solve(avoiding));
}

// --- Testing games ------------------------------------------------------------------------

TEST(TestingFilterTest, TheCooperativePhaseRunsOnlyWhenTheGameAloneIsLost)
{
    struct Case
    {
        const char* file;
        const char* avoid;
        const char* goal;
        bool safety;
        bool withStrategy;
        bool won;
        bool cooperated;
    };
    const Case cases[] = {
        // Won alone: told once, no cooperation.
        {"tie.xml", "false", "P.G1", false, true, true, false},
        {"tie.xml", "P.Bad", "false", true, true, true, false},
        // Lost alone, the goal met, nothing to avoid and no strategy to fill: won as it is.
        {"cooperative.xml", "false", "P.G", false, false, true, false},
        // The same with a strategy: the cooperative game decides.
        {"cooperative.xml", "false", "P.G", false, true, true, true},
        // States to avoid met: the cooperative game decides.
        {"cooperative.xml", "P.Bad", "P.G", false, false, true, true},
        // Safety lost alone: the environment helps by staying out of Bad.
        {"cooperative.xml", "P.Bad", "false", true, false, true, true},
        // Never met: lost without cooperation.
        {"cooperative.xml", "false", "P.A && x > 5", false, true, false, false},
        // A must be left: lost even with help.
        {"cooperative.xml", "!P.A", "false", true, false, false, true},
    };
    for (const Case& c : cases) {
        const std::string where = std::string(c.file) + " " + c.goal + " " + c.avoid;
        Game game(c.avoid, c.goal, 0, model(c.file));
        WatchedGraph& graph = watch(game);
        CallStrategy strategy(game);
        auto inner = c.safety ? zarn::ZarnFilter::createSafety(game.configuration, game.graph.get())
                              : zarn::ZarnFilter::createReach(game.configuration, game.graph.get());
        zarn::ZarnTestingFilter filter(game.graph.get(), std::move(inner));
        game.configure(filter, c.safety, true, false, c.withStrategy ? &strategy : nullptr);
        VerdictSink sink;
        filter.connect(&sink);
        EXPECT_EQ(c.won, game.solve(filter)) << where;
        EXPECT_EQ(c.won ? 1 : 0, sink.told) << where;
        EXPECT_EQ(c.cooperated ? 1 : 0, graph.cooperations) << where;
        if (c.cooperated && c.withStrategy) EXPECT_TRUE(strategy.swappedOnce) << where;
    }
}

// --- The upper-bound stage ------------------------------------------------------------------

// Records the successors that pass and gives their states back.
class SuccessorRecorder : public pipeline::Sink<pipeline::Successor>
{
public:
    std::vector<dbm::fed_t> zones;
    bool put(pipeline::Successor* successor) override
    {
        zones.push_back(successor->state->zone);
        successor->state->release();
        return true;
    }
};

TEST(UpperBoundFilterTest, CutsTheTimeClockToTheBoundMinusTheCost)
{
    Game game("false", "P.Goal", 0, model("optimal.xml"));
    System& system = *game.model.system;
    zarn::ZarnUpperBoundFilter stage;
    pipeline::send(stage, pipeline::key::SYSTEM, &system);
    ASSERT_EQ(system.layout().timeClock, stage.clock);
    SuccessorRecorder recorder;
    stage.connect(&recorder);

    struct Case
    {
        int32_t bound;
        const char* cost;
        bool passes;
        int32_t largestTime;  // the time clock's largest value left; -1 when unbounded
    };
    const Case cases[] = {
        {10, "0", true, 10},
        {10, "4", true, 6},
        {4, "4", true, 0},
        // A cost above the bound drops the successor although its zone is not empty.
        {4, "5", false, 0},
        // Far beyond the zone's range nothing is cut, nothing wraps.
        {2000000000, "0", true, -1},
        {2000000000, "-2000000000", true, -1},
        {-2000000000, "2000000000", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bound << " " << c.cost);
        recorder.zones.clear();
        stage.bound = c.bound;
        stage.costExpression = game.model.formula(c.cost);
        // The time clock and x, free from 0.
        SymbolicState* state = system.createInitialState();
        state->zone.releaseClock(static_cast<uint32_t>(system.layout().timeClock));
        state->zone.delay();
        pipeline::Successor successor{state, Transition{pipeline::emptyTransition()}, nullptr};
        EXPECT_EQ(c.passes, stage.put(&successor));
        ASSERT_EQ(c.passes ? 1u : 0u, recorder.zones.size());
        if (!c.passes) continue;
        dbm::fed_t zone = recorder.zones.front();
        EXPECT_EQ(c.largestTime < 0, zone.isUnbounded());
        if (c.largestTime >= 0) {
            EXPECT_EQ(c.largestTime, zone.maxOnClockAxis(static_cast<uint32_t>(system.layout().timeClock)));
        }
    }
}

// --- Time-optimal games ---------------------------------------------------------------------

// The solver with its graph, stages and waiting list in view.
class OpenOptimal : public zarn::ZarnOptimalFilter
{
public:
    using zarn::ZarnOptimalFilter::ZarnOptimalFilter;
    using zarn::ZarnOptimalFilter::serializerFeed;
    bool extrapolates() const { return extrapolation != nullptr; }
};

// A time-optimal game of the model with bound and cost formulas.
struct OptimalGame
{
    Game game;
    OpenOptimal filter;
    ValueSink sink;

    OptimalGame(const std::string& xml, bool fromFile, const char* bound, const char* cost,
                zarn::Strategy* strategy = nullptr, bool silent = true)
        : game("false", "P.Goal", 0, xml, fromFile), filter(game.configuration, game.graph.get())
    {
        game.job->addCompiled(game.model.formula(bound));
        game.job->addCompiled(game.model.formula(cost));
        telemetry = std::make_shared<pipeline::DefaultTelemetryCollector>();
        pipeline::send(filter, pipeline::key::TELEMETRY, telemetry.get());
        game.configure(filter, false, silent, false, strategy);
        filter.connect(&sink);
    }
    std::shared_ptr<pipeline::DefaultTelemetryCollector> telemetry;
};

TEST(OptimalFilterTest, ReportsTheLeastTimeOrTheLastBoundOfALostTightening)
{
    // A -> Goal from x > 3: 3 is the infimum, never reached.
    constexpr const char* STRICT = R"(clock x;
process P() { state A { x <= 10 }, Goal; init A; trans A -> Goal { guard x > 3; }; }
system P;)";
    struct Case
    {
        std::string xml;
        bool fromFile;
        const char* bound;
        const char* cost;
        bool won;
        int told;
        int value;
    };
    const Case cases[] = {
        {model("optimal.xml"), true, "268435455", "0", true, 1, 3},
        {model("optimal.xml"), true, "20", "1", true, 1, 4},
        // Lost under the bound and never won: the sink is not told.
        {model("optimal.xml"), true, "2", "0", false, 0, -1},
        // Won once, then lost by the tightening: the sink still hears the bound.
        {STRICT, false, "268435455", "0", false, 1, 3},
        // Bounds beyond the zone's range.
        {model("optimal.xml"), true, "2000000000", "0", true, 1, 3},
        {model("optimal.xml"), true, "1073741823", "0", true, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bound << " " << c.cost << (c.fromFile ? "" : " strict"));
        OptimalGame optimal(c.xml, c.fromFile, c.bound, c.cost);
        EXPECT_EQ(c.won, optimal.game.solve(optimal.filter));
        EXPECT_EQ(c.told, optimal.sink.told);
        EXPECT_EQ(c.value, optimal.sink.value);
    }
}

TEST(OptimalFilterTest, TheTelemetryShowsTheBound)
{
    OptimalGame optimal(model("optimal.xml"), true, "268435455", "0");
    const pipeline::TelemetryEntry* entry = optimal.telemetry->find("Known best");
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(1, entry->id);
    EXPECT_EQ("ZarnOptimalFilter", entry->group);
    EXPECT_EQ("time units", entry->unit);
    EXPECT_EQ(0x100, entry->flags);
    EXPECT_EQ(1073741823, entry->provider->getTelemetry(1));
    EXPECT_TRUE(optimal.game.solve(optimal.filter));
    EXPECT_EQ(3, entry->provider->getTelemetry(1));
    try {
        entry->provider->getTelemetry(2);
        ADD_FAILURE() << "no failure";
    } catch (const Bug& e) {
        EXPECT_STREQ("Unknown statistics ID", e.what());
    }
}

TEST(OptimalFilterTest, ASuccessorOfTwoZonesBecomesTwoNodes)
{
    OptimalGame optimal(model("optimal.xml"), true, "268435455", "0");
    System& system = *optimal.game.model.system;
    const auto x = static_cast<uint32_t>(system.layout().clocks.size() - 1);
    SymbolicState* state = system.createInitialState();
    state->zone.delay();
    dbm::fed_t late = state->zone;
    state->zone.constrain(x, 0, dbm::boundLE(1));
    late.constrain(0, x, dbm::boundLE(-5));
    late.constrain(x, 0, dbm::boundLE(6));
    state->zone.addFed(late);
    ASSERT_EQ(2u, state->zone.size());

    pipeline::Successor successor{state, Transition{pipeline::emptyTransition()}, nullptr};
    optimal.filter.serializerFeed()->put(&successor);
    EXPECT_EQ(2, optimal.game.graph->nodeCount);
    optimal.filter.finish();
}

TEST(OptimalFilterTest, WithoutExtrapolationTheBoundStillCuts)
{
    Game game("false", "P.Goal", 0, model("optimal.xml"));
    // As the checker registers --extrapolation 1.
    game.configuration.remove(pipeline::name::EXTRAPOLATION_FILTER);
    game.configuration.alias(pipeline::name::ZARN_EXTRAPOLATION_FILTER, pipeline::name::EXTRAPOLATION_FILTER);
    game.job->addCompiled(game.model.formula("268435455"));
    game.job->addCompiled(game.model.formula("0"));
    OpenOptimal filter(game.configuration, game.graph.get());
    ASSERT_FALSE(filter.extrapolates());
    game.configure(filter, false);
    ValueSink sink;
    filter.connect(&sink);
    EXPECT_TRUE(game.solve(filter));
    EXPECT_EQ(3, sink.value);
}

// --- Interruption ---------------------------------------------------------------------------

TEST(VariantStopTest, AStopEndsEveryVariantWithoutAVerdict)
{
    enum Kind { BUCHI, TESTING, OPTIMAL };
    for (const Kind kind : {BUCHI, TESTING, OPTIMAL}) {
        SCOPED_TRACE(kind);
        const char* file = kind == BUCHI ? "buchi_cycle.xml" : kind == TESTING ? "cooperative.xml" : "optimal.xml";
        Game game("false", kind == OPTIMAL ? "P.Goal" : "P.G", 0, model(file));
        game.job->addCompiled(game.model.formula("268435455"));
        game.job->addCompiled(game.model.formula("0"));
        std::unique_ptr<pipeline::Filter<SymbolicState, int>> filter;
        if (kind == BUCHI) filter = zarn::ZarnBuchiFilter::create(game.configuration, game.graph.get());
        if (kind == TESTING) {
            filter = zarn::ZarnTestingFilter::create(
                game.graph.get(), zarn::ZarnFilter::createReach(game.configuration, game.graph.get()));
        }
        if (kind == OPTIMAL) filter = zarn::ZarnOptimalFilter::create(game.configuration, game.graph.get());
        game.configure(*filter, false, false);
        game.job->stopAt = 1;
        ValueSink sink;
        filter->connect(&sink);
        EXPECT_FALSE(game.solve(*filter));
        EXPECT_EQ(1, game.job->ticks);
        EXPECT_EQ(0, sink.told);
    }
}

}  // namespace
