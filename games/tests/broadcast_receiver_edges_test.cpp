// A broadcast receiver with two edges on the channel: it stays out only where neither edge's
// guard holds. R receives b into L1 while x <= 1 and into L2 from x >= 2; the sender S resets
// x, so stepping its move back reads nothing of x from the target and the whole source
// region comes from the piece's condition. That condition must negate both guards: with one
// of them the sender alone seemed possible where R must join.
// - Reachability: S sends (the controller's), S.L1 && R.L0 is the goal, and from x >= 1 the
//   opponent may leave S for Lost. Alone only in (1, 2), by then the opponent may move: F.
// - Safety: S sends (the opponent's) while v == 0, and the controller sets v = 1 at once. At
//   x = 0 the broadcast takes R along: T.
// - The symbolic checker: S sends alone exactly when x is in (1, 2).
// Each with R's edges in both orders, as one edge under a select, and in a template whose
// parameters give the bounds.
#include <gtest/gtest.h>

#include <string>

#include "games/tests/game_checker_fixture.h"

namespace {

using games_testing::GameSession;
using games_testing::letter;

struct Receiver
{
    const char* name;
    // The process R (the template and its instance), entering L1 or L2 by b?.
    const char* text;
};

const Receiver receivers[] = {
    {"the edge into L1 first", "process R() { state L0, L1, L2; init L0; trans L0 -> L1 { guard x <= 1; sync b?; },"
                               " L0 -> L2 { guard x >= 2; sync b?; }; }\n"},
    {"the edge into L2 first", "process R() { state L0, L1, L2; init L0; trans L0 -> L2 { guard x >= 2; sync b?; },"
                               " L0 -> L1 { guard x <= 1; sync b?; }; }\n"},
    // i = 0: x <= 1, i = 1: x >= 2 (and x <= 11), both into L1.
    {"a select", "process R() { state L0, L1; init L0; trans L0 -> L1 { select i : int[0,1];"
                 " guard x <= 1 + 10 * i && x >= 2 * i; sync b?; }; }\n"},
    {"template parameters", "process Q(const int low, const int high) { state L0, L1, L2; init L0; trans"
                            " L0 -> L1 { guard x <= low; sync b?; }, L0 -> L2 { guard x >= high; sync b?; }; }\n"
                            "R = Q(1, 2);\n"},
};

TEST(BroadcastReceiverEdges, TheSenderAloneNegatesEveryGuardOfTheReceiverLeftOut)
{
    for (const Receiver& r : receivers) {
        {
            GameSession session;
            session.loadText("clock x; broadcast chan b;\n"
                             "process S() { state L0, L1, Lost; init L0; trans L0 -> L1 { sync b!; assign x = 0; },"
                             " L0 -u-> Lost { guard x >= 1; }; }\n" +
                             std::string(r.text) + "system S, R;");
            EXPECT_EQ(letter(*session.run("control: A<> S.L1 && R.L0")), 'F') << r.name;
            EXPECT_EQ(letter(*session.run("E<> S.L1 && R.L0")), 'T') << r.name;
        }
        {
            GameSession session;
            session.loadText("clock x; int[0,1] v; broadcast chan b;\n"
                             "process S() { state L0, L1; init L0; trans L0 -u-> L1 { guard v == 0; sync b!;"
                             " assign x = 0; }; }\n"
                             "process C() { state L0, L1; init L0; trans L0 -> L1 { assign v = 1; }; }\n" +
                             std::string(r.text) + "system S, C, R;");
            EXPECT_EQ(letter(*session.run("control: A[] !(S.L1 && R.L0)")), 'T') << r.name;
        }
        {
            // The symbolic checker: y, never reset, tells when S sent (no time passes in S.L1), by
            // x = 5 (beyond 11 the selected guard fails too).
            GameSession session;
            session.loadText(
                "clock x, y; broadcast chan b;\n"
                "process S() { state L0 { x <= 5 }, L1 { x <= 0 }; init L0; trans L0 -> L1 { sync b!; assign x = 0; };"
                " }\n" +
                std::string(r.text) + "system S, R;");
            const struct
            {
                const char* query;
                char status;
            } reach[] = {{"E<> S.L1 && R.L0 && y > 1 && y < 2", 'T'},
                         {"E<> S.L1 && R.L0 && (y <= 1 || y >= 2)", 'F'},
                         {"E<> S.L1 && !R.L0 && y > 1 && y < 2", 'F'}};
            for (const auto& [query, status] : reach) {
                EXPECT_EQ(letter(*session.run(query)), status) << query << ", " << r.name;
            }
        }
    }
}

}  // namespace
