// The text of a partially observable game's strategy, built over hand-made set graphs on
// tests/models/po_choice.xml (SKIP 0, left 1, right 2): the result lines, node numbering
// along cycles, observation changes, deadlock lines and the safe moves read from the edges.
#include "games/po_strategy.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "games/po_set_graph.h"
#include "games/tests/po_game_fixture.h"

namespace po_strategy_test {
namespace {

using po_testing::POGame;
using zarn::ALL_ACTIONS;
using zarn::DELAY_ACTION;

// Observation P.A is bit 0, the losing predicate P.Bad bit 1, the winning one P.Goal bit 2.
const std::vector<std::string> expressions = {"P.A", "P.Bad", "P.Goal"};

class StrategyText
{
public:
    StrategyText() : game("po_choice.xml", expressions)
    {
        strategy = std::make_shared<zarn::POStrategy>(game.model.system, game.job);
        strategy->setGraph = game.graph;
    }

    // The initial set (location Init) with the partition number.
    zarn::POObservationSet* initial(int32_t partition)
    {
        SymbolicState* s = game.state("Init", "", partition);
        zarn::POObservationSet* set = game.graph->addSet(*s);
        s->release();
        return set;
    }

    // Another set of one state in the location, with the partition number.
    zarn::POObservationSet* set(const std::string& location, int32_t partition)
    {
        SymbolicState* s = game.state(location, "", partition);
        zarn::POStoredState* stored = game.storage->insert(*s);
        s->release();
        zarn::POObservationSet* made = game.graph->copySet({{stored}});
        game.storage->release(stored);
        return made;
    }

    std::string print(bool safety, bool winning)
    {
        strategy->safety = safety;
        strategy->winning = winning;
        std::ostringstream out;
        strategy->printResult(out);
        return out.str();
    }

    POGame game;
    std::shared_ptr<zarn::POStrategy> strategy;
};

// A winning loop S0 -left-> S1 -right-> S0, S1 -right-> S2 (P.Goal also observed), S1 -right-> S3
// (S1's observation): each set once, the loop a GOTO back to node 0, no change lines towards S3.
TEST(POStrategyText, WinningMovesAlongACycle)
{
    StrategyText t;
    zarn::POObservationSet* s0 = t.initial(0);
    zarn::POObservationSet* s1 = t.set("A", 1);
    zarn::POObservationSet* s2 = t.set("Goal", 5);
    zarn::POObservationSet* s3 = t.set("A", 1);
    t.game.graph->addEdge(s0, s1, 1);
    t.game.graph->addEdge(s1, s0, 2);
    t.game.graph->addEdge(s1, s2, 2);
    t.game.graph->addEdge(s1, s3, 2);
    for (zarn::POObservationSet* s : {s0, s1, s2, s3}) t.game.graph->setWinning(s);
    t.game.graph->setWinningActions(s0, {1});
    t.game.graph->setWinningActions(s1, {2});
    // A won game shows no deadlocks.
    t.game.graph->setDeadlocks(s0, {ALL_ACTIONS, 2});

    const std::string text = "Displaying the strategies to win:\n\n"
                             "Node n° 0\n  ==> left\n    ++ (  P.A  )\n    GOTO 1\n\n"
                             "Node n° 1\n  ==> right\n    -- (  P.A  )\n    GOTO 0\n    ++ (  P.Goal  )\n    GOTO 2\n"
                             "    GOTO 3\n\n"
                             "Node n° 2\n  Observations: P.A  P.Goal  \n  End Of Strategy\n\n"
                             "Node n° 3\n  Observations: P.A  \n  End Of Strategy\n\n";
    EXPECT_EQ(t.print(false, true), text);
    // Built once: a second print walks the same nodes.
    EXPECT_EQ(t.print(false, true), text);
    EXPECT_EQ(t.strategy->nodes.size(), 4u);
    EXPECT_EQ(t.strategy->root, &t.strategy->nodes.front());
}

// A set decided by nothing still shows its safe moves: those none of whose edges reaches a
// losing set, in the order of their first edges (newest first), each choice put in front.
TEST(POStrategyText, SafeMovesComeFromTheEdges)
{
    StrategyText t;
    zarn::POObservationSet* s0 = t.initial(0);
    zarn::POObservationSet* bad = t.set("Bad", 2);
    zarn::POObservationSet* a = t.set("A", 1);
    t.game.graph->setLosing(bad);
    t.game.graph->addEdge(s0, bad, 1);
    t.game.graph->addEdge(s0, a, 1);
    t.game.graph->addEdge(s0, a, 2);
    t.game.graph->addEdge(s0, a, DELAY_ACTION);

    EXPECT_EQ(t.print(true, true), "Displaying the strategies to not lose:\n\n"
                                   "Node n° 0\n  ==> right\n    ++ (  P.A  )\n    GOTO 1\n\n"
                                   "  ==> delay\n    ++ (  P.A  )\n    GOTO 1\n\n"
                                   "Node n° 1\n  Observations: P.A  \n  End Of Strategy\n\n");
}

// A lost safety game follows the moves into losing sets; the choices are made on first use.
TEST(POStrategyText, LosingMoves)
{
    StrategyText t;
    zarn::POObservationSet* s0 = t.initial(0);
    zarn::POObservationSet* bad = t.set("Bad", 2);
    zarn::POObservationSet* a = t.set("A", 1);
    zarn::POObservationSet* late = t.set("Bad", 2);
    for (zarn::POObservationSet* s : {s0, bad, late}) t.game.graph->setLosing(s);
    t.game.graph->addEdge(s0, bad, 1);
    t.game.graph->addEdge(s0, a, 2);
    t.game.graph->addEdge(s0, late, DELAY_ACTION);

    EXPECT_EQ(t.print(true, false), "Displaying strategies that you lose:\n\n"
                                    "Node n° 0\n  ==> left\n    ++ (  P.Bad  )\n    GOTO 1\n\n"
                                    "  ==> delay\n    ++ (  P.Bad  )\n    GOTO 2\n\n"
                                    "Node n° 1\n  Observations: P.Bad  \n  End Of Strategy\n\n"
                                    "Node n° 2\n  Observations: P.Bad  \n  End Of Strategy\n\n");
}

// A game that cannot be won: the moves into sets that are not winning, then the set's
// deadlocks; the sets reached are shown with their winning moves (none here).
TEST(POStrategyText, DeadlockLinesOfALostGame)
{
    struct Case
    {
        zarn::POActionSet deadlocks;
        const char* line;
    };
    const Case cases[] = {
        {{}, ""},
        {{ALL_ACTIONS}, "  ==> Deadlocks: all actions except \n\n"},
        {{ALL_ACTIONS, 1}, "  ==> Deadlocks: all actions except left \n\n"},
        {{2, 1}, "  ==> Deadlocks: right left \n\n"},
    };
    for (const Case& c : cases) {
        StrategyText t;
        zarn::POObservationSet* s0 = t.initial(0);
        zarn::POObservationSet* a = t.set("A", 1);
        zarn::POObservationSet* goal = t.set("Goal", 4);
        t.game.graph->setWinning(goal);
        t.game.graph->addEdge(s0, a, DELAY_ACTION);
        t.game.graph->addEdge(s0, goal, 2);
        t.game.graph->addEdge(a, goal, 1);
        t.game.graph->setDeadlocks(s0, c.deadlocks);
        t.game.graph->setDeadlocks(a, {ALL_ACTIONS});

        EXPECT_EQ(t.print(false, false), std::string("Displaying strategies that you can't win:\n\n"
                                                     "Node n° 0\n  ==> delay\n    ++ (  P.A  )\n    GOTO 1\n\n") +
                                             c.line + "Node n° 1\n  Observations: P.A  \n  End Of Strategy\n\n")
            << c.line;
    }
}

// The initial set already decided against the text: one line, no newline.
TEST(POStrategyText, ResultLinesOfADecidedInitialSet)
{
    struct Case
    {
        bool safety;
        bool winning;
        uint32_t flags;
        const char* text;
    };
    const Case cases[] = {
        {false, true, 0, "Initset is not winning."},
        {true, true, zarn::SET_LOSING, "Initset is losing."},
        {true, false, 0, "Initset is not losing."},
        {false, false, zarn::SET_WINNING, "Initset is winning."},
    };
    for (const Case& c : cases) {
        StrategyText t;
        zarn::POObservationSet* s0 = t.initial(0);
        s0->flags |= c.flags;
        t.game.graph->addEdge(s0, t.set("A", 1), 1);
        EXPECT_EQ(t.print(c.safety, c.winning), c.text);
        EXPECT_TRUE(t.strategy->nodes.empty());
    }
}

// No initial set (the solver made none, or there is no graph): no text.
TEST(POStrategyText, NothingWithoutAnInitialSet)
{
    StrategyText t;
    EXPECT_EQ(t.print(false, false), "");
    t.strategy->setGraph.reset();
    EXPECT_EQ(t.print(true, true), "");
}

// A set that an undecided set stood for when the game ended was never explored: its node plays
// the moves of the set that stands for it, so the strategy goes on where the play does. Here
// S0 -left-> K, K covered by T (both of P.A), T -right-> U: K's node moves right into U's,
// where a node without the cover's moves would end the strategy at K.
TEST(POStrategyText, ACoveredSetPlaysTheMovesOfItsCover)
{
    StrategyText t;
    zarn::POObservationSet* s0 = t.initial(0);
    zarn::POObservationSet* k = t.set("A", 1);
    zarn::POObservationSet* cover = t.set("A", 1);
    zarn::POObservationSet* u = t.set("Goal", 4);
    t.game.graph->addEdge(s0, k, 1);
    t.game.graph->addEdge(cover, u, 2);
    t.game.graph->coverBy(k, cover);

    EXPECT_EQ(t.print(true, true), "Displaying the strategies to not lose:\n\n"
                                   "Node n° 0\n  ==> left\n    ++ (  P.A  )\n    GOTO 1\n\n"
                                   "Node n° 1\n  ==> right\n    ++ (  P.Goal  )\n    -- (  P.A  )\n    GOTO 2\n\n"
                                   "Node n° 2\n  Observations: P.Goal  \n  End Of Strategy\n\n");
    EXPECT_EQ(t.strategy->nodes[1].set, k);
}

}  // namespace
}  // namespace po_strategy_test
