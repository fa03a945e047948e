// The committed rule in the game solver's successors: a broadcast whose committed receiver
// has a clock guard is no move of the sender alone where that guard fails. P0 enters the
// committed L1 by x = 2 and joins b only from x >= 1; P1 sends b once P0 is in L1. Entering
// L1 before x = 1 leads to a state without a move.
#include "games/zarn_model_checker.h"

#include <gtest/gtest.h>

#include <string>

#include "games/tests/game_checker_fixture.h"

namespace {

using games_testing::GameSession;
using games_testing::letter;

std::string model(const char* entry, const char* send)
{
    return std::string("clock x; broadcast chan b; int[0,1] v;\n"
                       "process P0() { state L0 { x <= 2 }, L1, L2; commit L1; init L0; trans L0 ") +
           entry +
           " L1 { assign v = 1; }, L1 -> L2 { guard x >= 1; sync b?; }; }\n"
           "process P1() { state L0, L1; init L0; trans L0 " +
           send +
           " L1 { guard v == 1; sync b!; }; }\n"
           "system P0, P1;";
}

TEST(CommittedBroadcastGame, TheSenderAloneIsNoMoveWhereTheCommittedReceiverCannotJoin)
{
    struct Case
    {
        const char* entry;  // the arrow of P0's step into L1
        const char* send;   // the arrow of P1's broadcast
        const char* query;
        char status;
    };
    const Case cases[] = {
        // The opponent enters L1 before x = 1, where nothing can move.
        {"-u->", "->", "control: A<> P1.L1", 'F'},
        // The controller waits for x = 1 before it enters L1.
        {"->", "->", "control: A<> P1.L1", 'T'},
        // The controller enters L1 at once; the opponent's broadcast cannot follow there.
        {"->", "-u->", "control: A[] not P1.L1", 'T'},
        {"-u->", "-u->", "control: A[] not P1.L1", 'F'},
    };
    for (const Case& c : cases) {
        for (const int8_t extrapolation : {int8_t{0}, int8_t{1}}) {
            Options options;
            options.extrapolation = static_cast<Extrapolation>(extrapolation);
            GameSession session;
            session.loadText(model(c.entry, c.send), options);
            EXPECT_EQ(letter(*session.run(c.query)), c.status)
                << "P0 " << c.entry << ", P1 " << c.send << ": " << c.query << " extrapolation " << int{extrapolation};
        }
    }
}

}  // namespace
