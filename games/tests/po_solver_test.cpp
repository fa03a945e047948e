// The solver of partially observable games (zarn::POZarnFilter) on the fixture games, with
// exact zones (the registry without extrapolation): verdicts of both modes, an initial zone
// cut by an observation, a second game on the same filter, the bound on observations, and
// who keeps the set graph.
#include "games/po_zarn_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "games/keys.h"
#include "games/po_set_graph.h"
#include "games/po_strategy.h"
#include "games/tests/po_game_fixture.h"
#include "games/waiting_list.h"
#include "model/exceptions.h"
#include "pipeline/filter_names.h"

namespace po_solver_test {
namespace {

using po_testing::POGame;

// The solver of one game, configured as the game checker configures it (default search
// orders), with a strategy sharing its graph.
class Solver
{
public:
    Solver(POGame& game, bool safety) : game(game), safety(safety ? 1 : 0)
    {
        game.configuration.remove(pipeline::name::ZARN_EXTRAPOLATION_FILTER);
        game.configuration.setFactory(zarn::name::PO_WAITING_LIST, &zarn::SingleSetWaitingList::create);
        strategy = std::make_shared<zarn::POStrategy>(game.model.system, game.job);
        filter = safety ? zarn::POZarnFilter::createSafety(game.configuration, strategy.get())
                        : zarn::POZarnFilter::createReach(game.configuration, strategy.get());
        pipeline::send(*filter, pipeline::key::JOB, game.job.get());
        pipeline::send(*filter, pipeline::key::SYSTEM, game.model.system.get());
        pipeline::send(*filter, zarn::key::ZARNFORWARDSEARCH, &forward);
        pipeline::send(*filter, zarn::key::ZARNBACKWARDSEARCH, &backward);
        pipeline::send(*filter, zarn::key::ZARNDEFAULTSEARCH, &this->safety);
        filter->init();
    }

    ~Solver()
    {
        if (filter != nullptr) filter->finish();
    }

    // The verdict from the state (the system's initial state when none is given).
    bool solve(SymbolicState* initial = nullptr)
    {
        SymbolicState* state = initial != nullptr ? initial : game.model.system->createInitialState();
        const bool verdict = filter->put(state);
        state->release();
        return verdict;
    }

    std::string text(bool won)
    {
        strategy->winning = won;
        strategy->safety = safety != 0;
        std::ostringstream out;
        strategy->printResult(out);
        return out.str();
    }

    POGame& game;
    int32_t safety;
    SearchOrder forward = SearchOrder::BREADTH_FIRST;
    BackwardsOrder backward = BackwardsOrder::DEPTH_FIRST;
    std::shared_ptr<zarn::POStrategy> strategy;
    std::unique_ptr<zarn::POZarnFilter> filter;
};

// Reachability: the observation, the constant 0 and the goal; safety: the observation, the
// negated condition and the constant 0.
TEST(POZarnFilter, VerdictsOfTheFixtureGames)
{
    struct Case
    {
        const char* model;
        std::vector<std::string> expressions;
        bool safety;
        bool verdict;
    };
    const Case cases[] = {
        // Seeing A tells the controller which of left and right reaches Goal.
        {"po_choice.xml", {"P.A", "0", "P.Goal"}, false, true},
        // Seeing only Init, A and B look the same: no single action wins from both.
        {"po_choice.xml", {"P.Init", "0", "P.Goal"}, false, false},
        {"po_choice.xml", {"P.A", "!(!P.Bad)", "0"}, true, true},
        // Nothing is losing: the list runs dry and the safety game is won.
        {"po_choice.xml", {"P.A", "!true", "0"}, true, true},
        // Waiting until the guard opens, then go.
        {"po_wait.xml", {"P.Init", "0", "P.Goal"}, false, true},
        // Seeing x >= 2 tells whether the environment moved early (s = 0) or late (s = 1).
        {"po_timing.xml", {"x >= 2", "0", "P.Goal"}, false, true},
        {"po_timing.xml", {"P.Init", "0", "P.Goal"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.expressions.front() + (c.safety ? " safety" : " reach"));
        POGame game(c.model, c.expressions);
        Solver solver(game, c.safety);
        EXPECT_EQ(solver.solve(), c.verdict);
        // The same game again on the same filter: a fresh initial set, the same verdict.
        EXPECT_EQ(solver.solve(), c.verdict);
    }
}

// The text of the won game: "right" while A is not seen (from B it reaches Goal; A may be
// seen next), then "left" once A is seen. Waiting is no winning move: B would stay for ever.
TEST(POZarnFilter, TheStrategyReadsTheSolvedGraph)
{
    POGame game("po_choice.xml", {"P.A", "0", "P.Goal"});
    Solver solver(game, false);
    const bool won = solver.solve();
    ASSERT_TRUE(won);
    EXPECT_EQ(solver.text(won),
              "Displaying the strategies to win:\n\n"
              "Node n° 0\n  ==> right\n    ++ (  P.A  )\n    GOTO 1\n    ++ (  P.Goal  )\n    GOTO 2\n\n"
              "Node n° 1\n  ==> left\n    ++ (  P.Goal  )\n    -- (  P.A  )\n    GOTO 2\n\n"
              "Node n° 2\n  Observations: P.Goal  \n  End Of Strategy\n\n");
}

// An initial zone that lies in two observations is not solved: 0 in both modes, no set.
TEST(POZarnFilter, AnInitialZoneAcrossObservationsIsNotSolved)
{
    for (const bool safety : {false, true}) {
        POGame game("po_wait.xml", {"x >= 1", safety ? "!true" : "0", safety ? "0" : "P.Goal"});
        Solver solver(game, safety);
        EXPECT_FALSE(solver.solve(game.state("Init", "x <= 2")));
        EXPECT_EQ(solver.filter->graph()->size(), 0u);
        EXPECT_EQ(solver.text(false), "");
        // Inside one observation the same filter solves.
        EXPECT_TRUE(solver.solve(game.state("Init", "x <= 0")));
    }
}

// The loop stops once the initial set is decided, with forward work left; the next game on
// the filter starts from an empty list (the table above plays every game twice).
TEST(POZarnFilter, StopsOnceTheInitialSetIsDecided)
{
    POGame game("po_choice.xml", {"P.A", "0", "P.Goal"});
    Solver solver(game, false);
    ASSERT_TRUE(solver.solve());
    size_t queued = 0;
    for (int32_t p = 0; p < 8; ++p) {
        zarn::POSetList sets;
        solver.filter->graph()->findSets(p, sets);
        for (zarn::POObservationSet* set : sets) queued += (set->flags & zarn::SET_QUEUED_FORWARD) != 0 ? 1 : 0;
    }
    EXPECT_GT(queued, 0u);
}

// Bit i of a partition number is compiled expression i: 30 observations and the two
// predicates fit, one more does not.
TEST(POZarnFilter, AtMostThirtyObservations)
{
    for (const size_t observations : {30u, 31u}) {
        std::vector<std::string> expressions(observations, "P.A");
        expressions.insert(expressions.end(), {"0", "P.Goal"});
        POGame game("po_choice.xml", expressions);
        Solver solver(game, false);
        if (observations == 30) {
            EXPECT_TRUE(solver.solve());
            continue;
        }
        SymbolicState* initial = game.model.system->createInitialState();
        try {
            solver.filter->put(initial);
            ADD_FAILURE() << "no failure";
        } catch (const LogicError& e) {
            EXPECT_STREQ(e.what(), "Partially observable games support at most 30 observations");
        }
        initial->release();
        EXPECT_EQ(solver.filter->graph()->size(), 0u);
    }
}

// The filter frees the graph when no strategy shares it; a strategy keeps it (and its sets).
TEST(POZarnFilter, TheGraphLivesAsLongAsItsLastHolder)
{
    POGame game("po_choice.xml", {"P.A", "0", "P.Goal"});
    std::weak_ptr<zarn::POZarnSetGraph> graph;
    {
        Solver solver(game, false);
        solver.solve();
        graph = solver.filter->graph();
        EXPECT_EQ(solver.strategy->setGraph, graph.lock());
        solver.filter->finish();
        solver.filter.reset();
        EXPECT_FALSE(graph.expired());
        EXPECT_NE(solver.text(true).find("Node n° 2"), std::string::npos);
    }
    EXPECT_TRUE(graph.expired());

    game.configuration.setFactory(zarn::name::PO_WAITING_LIST, &zarn::SingleSetWaitingList::create);
    auto filter = zarn::POZarnFilter::createReach(game.configuration, nullptr);
    graph = filter->graph();
    filter.reset();
    EXPECT_TRUE(graph.expired());
}

// games/po_start.xml (P: L0 -(x >= 1)-> L1): an initial set in the goal's observation is won,
// one in the avoided states' lost, before any key is taken: no tick, no other set.
TEST(POZarnFilter, AnInitialSetInAPredicatesObservationIsDecidedAtOnce)
{
    const struct
    {
        std::vector<std::string> expressions;
        bool safety;
        bool verdict;
    } cases[] = {
        {{"0", "P.L0"}, false, true},
        {{"P.L0", "0", "P.L0"}, false, true},
        {{"P.L0", "0"}, true, false},
        {{"P.L1", "P.L0", "P.L0"}, true, false},  // weak until: a state to avoid loses even at the goal
    };
    for (const auto& c : cases) {
        POGame game("games/po_start.xml", c.expressions);
        Solver solver(game, c.safety);
        EXPECT_EQ(solver.solve(), c.verdict);
        EXPECT_EQ(game.job->ticks, 0u);
        EXPECT_EQ(solver.filter->graph()->size(), 1u);
        // The strategy's one node: nothing to do.
        const std::string text = solver.text(c.verdict);
        EXPECT_NE(text.find("Node n° 0\n  Observations: "), std::string::npos) << text;
        EXPECT_EQ(text.find("Node n° 1"), std::string::npos) << text;
    }
}

// One observation holds every value of n: the initial set explores 21 entries. Each entry
// ticks the job, and a stop in the middle of them abandons the set: no verdict, no set built
// from it. Without the stop the game is won: the controller keeps to step. Each tick reads
// the clock: an entry costs more as its set grows, and a period predicted from the cheap
// first entries left eight processes 9 s without a report.
TEST(POZarnFilter, AStopDuringASetsExplorationAbandonsIt)
{
    const std::string xml =
        R"(<nta><declaration>clock x; int[0,20] n;</declaration><template><name>P</name>)"
        R"(<location id="l"><name>L</name></location><location id="g"><name>Goal</name></location><init ref="l"/>)"
        R"(<transition action="step"><source ref="l"/><target ref="l"/><label kind="guard">n &lt; 20</label>)"
        R"(<label kind="assignment">n = n + 1</label></transition><transition action="step"><source ref="l"/>)"
        R"(<target ref="g"/><label kind="guard">n == 20</label></transition></template>)"
        R"(<system>system P;</system></nta>)";
    {
        POGame game(xml, {"0", "P.Goal"}, false);
        Solver solver(game, false);
        EXPECT_TRUE(solver.solve());
        // A forward and a backward key, 21 entries.
        EXPECT_GE(game.job->ticks, 23u);
        EXPECT_EQ(game.job->unevenTicks, game.job->ticks);
    }
    POGame game(xml, {"0", "P.Goal"}, false);
    Solver solver(game, false);
    game.job->onProgress = [&] {
        if (game.job->ticks == 5) pipeline::send(*solver.filter, pipeline::key::STOP, "Interrupted by the user");
    };
    EXPECT_FALSE(solver.solve());
    EXPECT_EQ(game.job->ticks, 5u);
    EXPECT_EQ(solver.filter->graph()->size(), 1u);
    EXPECT_TRUE(solver.filter->interrupted());
}

TEST(POZarnFilter, ARegistryWithoutTheSetWaitingListIsRefused)
{
    POGame game("po_choice.xml", {"P.A", "0", "P.Goal"});
    EXPECT_THROW(zarn::POZarnFilter::createReach(game.configuration, nullptr), Bug);
}

}  // namespace
}  // namespace po_solver_test
