// Games whose locations are entered only at a lower bound of their invariants (met on entry,
// before any delay), in the whole modelling language (clock arrays indexed through a struct
// field, a copy through a function with reference parameters, urgency): what the solver
// decides and what its strategy lets "E<> ... under S" reach, in both strategy stores.
// tests/models/games/lower_bound_target.xml: P0 (the opponent's) enters L1 (x >= 3) once
// x >= 3; P1's controllable move enters L2 (c[1] >= 1), where the opponent loops.
// tests/models/games/under_strategy_lower_bound.xml: the controller wins by never moving P0
// out of L0; P0's move into L2 (c[1] >= 1) lets the opponent reach L3. Also the bounds of a
// clock copied into one that another process reads, under each extrapolation.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "games/tests/game_checker_fixture.h"
#include "tests/support/paths.h"

namespace {

using games_testing::GameSession;
using games_testing::letter;

std::string modelText(const std::string& relative)
{
    std::ifstream in(tolmar_test::sourcePath(relative));
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << relative;
    return text.str();
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The face c[1] = 1 of P1.L2's lower bound was taken for a time-lock that forced the
// opponent's loop there, so waiting in L2 counted as safe from c[1] = 1 on (wrong T).
TEST(LowerBoundGames, AnEdgeIntoALowerBoundIsTakenOnceTheBoundIsMetAndTimeIsUnbounded)
{
    const std::string model = modelText("tests/models/games/lower_bound_target.xml");
    const struct
    {
        const char* name;
        std::string xml;
    } cases[] = {
        {"as found", model},
        {"P0.L1 entered from x >= 1", replaced(model, "x &gt;= 3", "x &gt;= 1")},
        {"without P1", replaced(model, "system P0, P1;", "system P0;")},
    };
    for (const auto& c : cases) {
        for (const int store : {0, 1}) {
            Options options;
            options.strategyStore = static_cast<StrategyStore>(store);
            GameSession session;
            session.loadXmlText(c.xml, options);
            EXPECT_EQ(letter(*session.run("control: A[] !P0.L1")), 'F') << c.name << ", store " << store;
            EXPECT_EQ(letter(*session.run("E<> P0.L1")), 'T') << c.name << ", store " << store;
        }
    }
}

// The saved strategy allows P0.L0 -> L2 only where y < 1, which never holds where it could
// be taken (y = x >= 1 once P1 has passed its urgent L1, c[1] = y): no run, no simulation
// and no exploration under it may take that move.
TEST(LowerBoundGames, AWonSafetyStrategyKeepsItsExplorationOutOfWhatItAvoids)
{
    const std::string model = modelText("tests/models/games/under_strategy_lower_bound.xml");
    for (const int store : {0, 1}) {
        Options options;
        options.strategyStore = static_cast<StrategyStore>(store);
        GameSession session;
        session.loadXmlText(model, options);
        EXPECT_EQ(letter(*session.run("strategy S = control: A[] !P0.L3")), 'T') << "store " << store;
        EXPECT_EQ(letter(*session.run("E<> P0.L3 under S")), 'F') << "store " << store;
        EXPECT_EQ(letter(*session.run("A[] !P0.L3 under S")), 'T') << "store " << store;
        EXPECT_EQ(letter(*session.run("E<> P0.L2 under S")), 'F') << "store " << store;
        EXPECT_EQ(letter(*session.run("E<> P0.L3")), 'T') << "store " << store;
    }
}

// P1 copies y into c[1] on its way from the urgent L1, and P0 enters L2 only at c[1] >= 1: y
// matters to P0 through the copy, though no location of P1 compares it. Freed by the
// extrapolation (P1's own locations need nothing of it), y lost its equality with x: the
// copy then took c[1] below 1, where P1 cannot leave L1 with P0 in L2, a deadlock that no
// run reaches (y = x >= 1 there), and the strategy kept moves from such valuations.
TEST(LowerBoundGames, AClockCopiedIntoOneAnotherProcessReadsKeepsItsBounds)
{
    const std::string model = modelText("tests/models/games/under_strategy_lower_bound.xml");
    for (const Extrapolation extrapolation :
         {Extrapolation::AUTOMATIC, Extrapolation::NONE, Extrapolation::DIFFERENCE, Extrapolation::LOCATION_BASED}) {
        Options options;
        options.extrapolation = extrapolation;
        GameSession session;
        session.loadXmlText(model, options);
        const int kind = static_cast<int>(extrapolation);
        EXPECT_EQ(letter(*session.run("E<> P0.L2 && P1.L1 && deadlock")), 'F') << "extrapolation " << kind;
        EXPECT_EQ(letter(*session.run("E<> P0.L2 && P1.L1")), 'T') << "extrapolation " << kind;
        EXPECT_EQ(letter(*session.run("strategy S = control: A[] !P0.L3")), 'T') << "extrapolation " << kind;
        EXPECT_EQ(letter(*session.run("E<> P0.L2 under S")), 'F') << "extrapolation " << kind;
    }
}

}  // namespace
