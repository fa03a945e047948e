// The committed rule on broadcasts whose receivers have clock guards. The zone of a state is
// cut into pieces by which receivers join; a committed receiver whose guard fails in a piece
// is left out there, and such a piece is a move only when some other process it moves is
// committed. Every verdict is derived by hand (in the comments) and must hold under both
// exact state representations and both plain search orders, for reachability and liveness.
#include "checker/model_checker.h"

#include "checker/tests/model_checker_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace broadcast_committed_test {
namespace {

using checker::ModelChecker;
using checker_testing::parsedJob;

struct Expected
{
    const char* query;
    bool holds;
};

struct Model
{
    const char* name;
    std::string text;
    std::vector<Expected> verdicts;
};

// P0 enters the committed L1 (setting v) and joins b only from x >= 1; P1 sends b once v is
// set. In L1 with x < 1 the only candidate is P1's b! alone, which moves no committed
// process: that state has no move, and P1 reaches L1 only together with P0's step to L2.
std::string committedReceiver(const char* start = "")
{
    return std::string("clock x; broadcast chan b; int[0,1] v;\n"
                       "process P0() { state L0") +
           start +
           ", L1, L2; commit L1; init L0; trans L0 -> L1 { assign v = 1; }, "
           "L1 -> L2 { guard x >= 1; sync b?; }; }\n"
           "process P1() { state L0, L1; init L0; trans L0 -> L1 { guard v == 1; sync b!; }; }\n"
           "system P0, P1;";
}

// Beside the committed receiver P0 (x >= 1), P2 joins only while x < 1 and P3 always. At
// P0.L1 the pieces are {P0, P3} for x >= 1 and {P2, P3} for x < 1; the second moves no
// committed process. With L1 not committed both are moves.
std::string severalReceivers(bool committed)
{
    return std::string("clock x; broadcast chan b; int[0,1] v;\n"
                       "process P0() { state L0, L1, L2; ") +
           (committed ? "commit L1; " : "") +
           "init L0; trans L0 -> L1 { assign v = 1; }, L1 -> L2 { guard x >= 1; sync b?; }; }\n"
           "process P1() { state L0, L1; init L0; trans L0 -> L1 { guard v == 1; sync b!; }; }\n"
           "process P2() { state L0, L1; init L0; trans L0 -> L1 { guard x < 1; sync b?; }; }\n"
           "process P3() { state L0, L1; init L0; trans L0 -> L1 { sync b?; }; }\n"
           "system P0, P1, P2, P3;";
}

const std::vector<Model> MODELS = {
    {"committed receiver",
     committedReceiver(),
     {
         {"E<> P1.L1 && P0.L1", false},
         {"E<> P1.L1 && P0.L1 && x < 1", false},
         {"E<> P0.L1 && x < 1", true},
         {"E<> P1.L1 && P0.L2", true},
         // The broadcast happens at x >= 1 with no delay in L1 before it.
         {"E<> P0.L2 && x < 1", false},
         {"A[] P1.L1 imply P0.L2", true},
         // P0 may stay in L0 for ever.
         {"A<> P1.L1", false},
     }},
    // P0 must leave L0 by x = 2: before x = 1 it enters the state without a move, which ends
    // a maximal run short of P1.L1.
    {"committed receiver forced",
     committedReceiver(" { x <= 2 }"),
     {
         {"E<> P0.L1 && x < 1", true},
         {"E<> P1.L1 && P0.L1", false},
         {"E<> P1.L1", true},
         {"A<> P0.L1", true},
         {"A<> P1.L1", false},
         {"E[] not P1.L1", true},
         {"P0.L1 --> P1.L1", false},
     }},
    // The same with a clock array and a channel array reached through select variables.
    {"committed receiver through selects",
     "clock x[2]; broadcast chan b[2]; int[0,1] v;\n"
     "process P0() { state L0 { x[0] <= 2 }, L1, L2; commit L1; init L0; trans L0 -> L1 { assign v = 1; }, "
     "L1 -> L2 { select i : int[0,1]; guard x[i] >= 1; sync b[i]?; }; }\n"
     "process P1() { state L0, L1; init L0; trans L0 -> L1 { select j : int[0,1]; guard v == 1; sync b[j]!; }; }\n"
     "system P0, P1;",
     {
         {"E<> P0.L1 && x[1] < 1", true},
         {"E<> P1.L1 && P0.L1", false},
         {"E<> P1.L1", true},
         {"A<> P1.L1", false},
     }},
    {"several receivers, committed",
     severalReceivers(true),
     {
         {"E<> P2.L1", false},
         {"E<> P3.L1 && P0.L1", false},
         {"E<> P3.L1 && P0.L2 && P2.L0", true},
         {"A[] P1.L1 imply (P0.L2 && P3.L1 && P2.L0)", true},
     }},
    {"several receivers, not committed",
     severalReceivers(false),
     {
         {"E<> P2.L1 && P3.L1 && P0.L1", true},
         {"E<> P3.L1 && P0.L2 && P2.L0", true},
         {"E<> P2.L1 && P0.L2", false},
     }},
    // The committed sender moves alone where its receiver's guard fails: that is a move.
    {"committed sender",
     "clock x; broadcast chan b;\n"
     "process P0() { state L0, L1; init L0; trans L0 -> L1 { guard x >= 1; sync b?; }; }\n"
     "process P1() { state S0, S1, S2; commit S1; init S0; trans S0 -> S1 {}, S1 -> S2 { sync b!; }; }\n"
     "system P0, P1;",
     {
         {"E<> P1.S2 && P0.L0 && x < 1", true},
         {"E<> P1.S2 && P0.L1", true},
         {"A[] P1.S1 imply P0.L0", true},
     }},
};

TEST(BroadcastCommitted, BroadcastPiecesKeepTheCommittedRule)
{
    for (const Model& model : MODELS) {
        QORL::Document document;
        ASSERT_TRUE(QORL::loadModelText(model.text.c_str(), document, true)) << model.name;
        ASSERT_TRUE(document.errors.empty()) << model.name << ": " << document.errors.front().message;
        for (const auto representation : {StateRepresentation::DBM, StateRepresentation::COMPACT_DBM}) {
            Options chosen;
            chosen.stateRepresentation = representation;
            ModelChecker checker(document, chosen);
            checker.load();
            ASSERT_TRUE(document.errors.empty()) << model.name;
            for (const auto order : {SearchOrder::BREADTH_FIRST, SearchOrder::DEPTH_FIRST}) {
                chosen.searchOrder = order;
                checker.setOptions(chosen);
                for (const Expected& verdict : model.verdicts) {
                    auto job = parsedJob(document, verdict.query);
                    checker.modelCheck(job);
                    std::ostringstream where;
                    where << model.name << " -R" << static_cast<int>(representation) << " -o" << static_cast<int>(order)
                          << ": " << verdict.query;
                    EXPECT_EQ(job->status, verdict.holds ? ::Verdict::SATISFIED : ::Verdict::NOT_SATISFIED)
                        << where.str();
                }
            }
        }
    }
}

}  // namespace
}  // namespace broadcast_committed_test
