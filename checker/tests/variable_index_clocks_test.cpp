// Clocks reached through an index that is not a constant: an assignment c[k] = 0 resets one
// element, but none for certain, so the bounds of every element must survive the edge; a
// read c[k] >= 5 reads every element k may reach. Each model below has its verdict derived
// by hand (in the comment above it) and is checked under every extrapolation option, with
// and without a trace; every satisfied reachability query must come with a trace that
// replays from the initial state to a state of the goal. The token ring compares the sup of
// a station's rotation time written with clock arrays indexed by a station's field against
// the same ring written with scalar clocks and against the bound derived by hand.
#include "checker/model_checker.h"

#include "checker/tests/model_checker_fixture.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/trace_replay.h"
#include "query/property_builder.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using checker::ModelChecker;
using checker_testing::ModelCheckTest;
using checker_testing::TestJob;

// Without extrapolation these models' clocks grow without bound and a search that must be
// exhaustive never ends: every extrapolation that keeps the state space finite.
constexpr Extrapolation everyExtrapolation[] = {Extrapolation::AUTOMATIC, Extrapolation::DIFFERENCE,
                                                Extrapolation::LOCATION_BASED, Extrapolation::LOWER_UPPER};

struct Verdict
{
    const char* query;
    bool holds;
};

struct Case
{
    const char* name;
    const char* model;
    std::vector<Verdict> verdicts;
};

// Clocks start equal; B -> C needs c[0] >= 5 and resets c[k] with k = 0, so c[1] >= 5 ever
// after and Bad (c[1] < 5) cannot be reached.
const char* const resetThroughVariable = R"(clock c[2]; int[0,1] k;
process P() { state B, C, Bad; init B;
  trans B -> C { guard c[0] >= 5; assign c[k] = 0; }, C -> Bad { guard c[1] < 5; }; }
system P;)";

// A holds c[0] <= 3 and leaves at c[0] >= 3: c[2] is reset at time 3. B -> C at time t >= 5
// copies c[2] (= t - 3 >= 2) into c[k] = c[0]; c[1] = t >= 5 is kept. So in C c[0] >= 2
// and c[1] >= 5, and c[0] == 2 is reached at t = 5.
const char* const copyThroughVariables = R"(clock c[3]; int[0,2] k, j = 2;
process P() { state A { c[0] <= 3 }, B, C, Bad; init A;
  trans A -> B { guard c[0] >= 3; assign c[2] = 0; },
        B -> C { guard c[0] >= 5; assign c[k] = c[j]; },
        C -> Bad { guard c[1] < 5; }, C -> Bad { guard c[0] < 2; }; }
system P;)";

// A is left at time t in [1, 2] resetting c[0]: in B, c[1] - c[0] = t <= 2. Bad needs
// c[k] = c[1] >= 10 with c[0] < 1, that is c[1] - c[0] > 9: never.
const char* const guardReadsThroughVariable = R"(clock c[2]; int[0,1] k;
process P() { state A { c[0] <= 2 }, B, Bad; init A;
  trans A -> B { guard c[0] >= 1; assign c[0] = 0, k = 1; },
        B -> Bad { guard c[k] >= 10 && c[0] < 1; }; }
system P;)";

// S is left at time t >= 2 resetting c[0] and pointing k at c[1]; A holds c[1] <= 3, so in
// A c[0] = c[1] - t <= 1: c[0] > 1 is never seen, c[0] == 1 is (t = 2, c[1] = 3).
const char* const invariantReadsThroughVariable = R"(clock c[2]; int[0,1] k;
process P() { state S, A { c[k] <= 3 }, Bad; init S;
  trans S -> A { guard c[1] >= 2; assign k = 1, c[0] = 0; }, A -> Bad { guard c[0] > 1; }; }
system P;)";

// The reset of the first model made by a function through a reference parameter, then by
// loops: one that resets the element k names (as before: Bad is out of reach) and one that
// resets every element (then c[1] < 5 holds right after B -> C).
const char* const resetsInFunctions = R"(clock c[2]; int[0,1] k; int[0,2] way;
void reset(clock &x) { x = 0; }
void resetOne() { for (i : int[0,1]) if (i == k) c[i] = 0; }
void resetAll() { int i; for (i = 0; i < 2; i++) c[i] = 0; }
process P() { state B, C, Bad; init B;
  trans B -> C { guard c[0] >= 5; assign way = 0, reset(c[k]); },
        B -> C { guard c[0] >= 5; assign way = 1, resetOne(); },
        B -> C { guard c[0] >= 5; assign way = 2, resetAll(); },
        C -> Bad { guard c[1] < 5; }; }
system P;)";

// One edge per select value: c[i] is reset and k remembers i, so the other clock, c[1 - k],
// is at least 5 in C.
const char* const selectIndexedReset = R"(clock c[2]; int[0,1] k;
process P() { state B, C, Bad; init B;
  trans B -> C { select i : int[0,1]; guard c[0] >= 5; assign c[i] = 0, k = i; },
        C -> Bad { guard c[1 - k] < 5; }; }
system P;)";

// The first model with the clock array and the index handed to a template by reference.
const char* const arrayParameter = R"(clock c[2]; int[0,1] k;
process P(clock &d[2], int[0,1] &i) { state B, C, Bad; init B;
  trans B -> C { guard d[0] >= 5; assign d[i] = 0; }, C -> Bad { guard d[1] < 5; }; }
Q = P(c, k);
system Q;)";

// A whole clock array copied: d is reset at time 3 (A holds c[0] <= 3), c := d at t >= 5,
// so c[0] = t - 3 >= 2 in C.
const char* const wholeArrayCopy = R"(clock c[2], d[2];
process P() { state A { c[0] <= 3 }, B, C, Bad; init A;
  trans A -> B { guard c[0] >= 3; assign d[0] = 0, d[1] = 0; },
        B -> C { guard c[0] >= 5; assign c = d; },
        C -> Bad { guard c[0] < 2; }; }
system P;)";

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        {"reset through a variable",
         resetThroughVariable,
         {{"E<> P.Bad", false}, {"E<> P.C", true}, {"E<> P.C && c[1] == 5", true}, {"A[] P.C imply c[1] >= 5", true}}},
        {"copy through variables",
         copyThroughVariables,
         {{"E<> P.Bad", false}, {"E<> P.C && c[0] == 2", true}, {"A[] P.C imply c[0] >= 2 && c[1] >= 5", true}}},
        {"guard reads through a variable",
         guardReadsThroughVariable,
         {{"E<> P.Bad", false}, {"E<> P.B && c[k] >= 10", true}}},
        {"invariant reads through a variable",
         invariantReadsThroughVariable,
         {{"E<> P.Bad", false}, {"E<> P.A && c[0] == 1", true}}},
        {"resets in functions",
         resetsInFunctions,
         {{"E<> P.Bad && way == 0", false},
          {"E<> P.Bad && way == 1", false},
          {"E<> P.Bad && way == 2", true},
          {"E<> P.C && way == 0", true}}},
        {"reset through a select", selectIndexedReset, {{"E<> P.Bad", false}, {"E<> P.C && k == 1", true}}},
        {"clock array parameter", arrayParameter, {{"E<> Q.Bad", false}, {"E<> Q.C", true}}},
        {"whole array copy", wholeArrayCopy, {{"E<> P.Bad", false}, {"E<> P.C && c[0] == 2", true}}},
    };
    return table;
}

class VariableIndexClocksTest : public ModelCheckTest
{
protected:
    // A checker over a fresh document of the model text, with the fixture's options.
    std::unique_ptr<ModelChecker> load(const char* text)
    {
        model = std::make_unique<QORL::Document>();
        EXPECT_TRUE(QORL::loadModelText(text, *model, true)) << text;
        EXPECT_TRUE(model->errors.empty()) << (model->errors.empty() ? "" : model->errors.front().message);
        auto checker = std::make_unique<ModelChecker>(*model, options);
        checker->load();
        return checker;
    }

    std::shared_ptr<TestJob> ask(ModelChecker& checker, const std::string& text)
    {
        auto query = checker_testing::parsedJob(*model, text);
        checker.modelCheck(query);
        return query;
    }

    // Answers the query; a satisfied reachability query with a trace asked for must come
    // with a trace that replays to its goal.
    std::shared_ptr<TestJob> verdict(ModelChecker& checker, const char* query, const std::string& where)
    {
        auto answered = ask(checker, query);
        const bool reachability = answered->query.type == PT_EF;
        if (reachability && answered->status == ::Verdict::SATISFIED &&
            options.diagnosticTrace != DiagnosticTrace::NONE) {
            EXPECT_NE(answered->trace, nullptr) << where;
            if (answered->trace != nullptr) {
                auto goal = checker_testing::parsedJob(*model, query);
                checker.compileProperty(*goal);
                SymbolicState* initial = checker.getSystem()->createInitialState();
                std::shared_ptr<pipeline::Path> path;
                try {
                    path = checker.findSuccessor(*initial, answered->trace, goal->getCompiled(0));
                } catch (const std::exception& e) {
                    ADD_FAILURE() << where << ": " << e.what();
                }
                initial->release();
                EXPECT_NE(path, nullptr) << where;
            }
        }
        return answered;
    }

    std::unique_ptr<QORL::Document> model;
};

TEST_F(VariableIndexClocksTest, VerdictsUnderEveryExtrapolationWithAndWithoutTraces)
{
    for (const Case& c : cases()) {
        for (const Extrapolation extrapolation : everyExtrapolation) {
            for (const DiagnosticTrace trace : {DiagnosticTrace::NONE, DiagnosticTrace::SOME}) {
                options.extrapolation = extrapolation;
                options.diagnosticTrace = trace;
                const std::unique_ptr<ModelChecker> loaded = load(c.model);
                ModelChecker& checker = *loaded;
                for (const Verdict& v : c.verdicts) {
                    const std::string where = std::string(c.name) + ", " + v.query + ", extrapolation " +
                                              std::to_string(static_cast<int>(extrapolation)) + ", trace " +
                                              std::to_string(static_cast<int>(trace));
                    auto answered = verdict(checker, v.query, where);
                    EXPECT_EQ(answered->status, v.holds ? ::Verdict::SATISFIED : ::Verdict::NOT_SATISFIED)
                        << where << ": " << checker.getMessage();
                }
            }
        }
    }
}

// A timed-token ring of n stations passing the token instantly. A station that receives the
// token transmits synchronous data for exactly SA; then, if the token came early (less than
// TTRT since its previous arrival, the synchronous time not counted), it may transmit
// asynchronous data until TTRT + SA after its previous arrival, and passes the token on.
// x is the time since the station's previous arrival, made the time since the current one
// (z) when it passes the token on. At time 0 station 0 holds the token and every x is 0.
//
// The rotation time of station 0 (x in Idle, just before an arrival) is at most
// TTRT + n SA, reached in the first round: station 0 sends asynchronous data until time
// TTRT + SA, and every other station, reached later than TTRT, sends only SA. In a later
// round, with m the last station that sends asynchronous data, m passes the token at most
// TTRT + SA after its previous arrival p, and from p to station 0's arrival a stations
// m .. n-1 each sent SA: the rotation is at most p + TTRT + SA + (n-1-m) SA - a <= TTRT;
// without asynchronous data it is n SA <= TTRT. So the sup is TTRT + n SA.
std::string tokenRing(int n, bool arrays)
{
    const std::string head = "const int N = " + std::to_string(n) +
                             "; const int TTRT = 100; const int SA = 10;\n"
                             "typedef int[0,N-1] id_t; chan tok[N];\n";
    if (arrays) {
        // The clocks of a station are found through a field of its record.
        return head + R"(typedef struct { id_t id; } station_t;
clock x[N], z[N];
process Station(const id_t id) {
  station_t me = { id };
  state Start, Idle, Sync { z[me.id] <= SA }, Async { x[me.id] <= TTRT + SA };
  commit Start; init Start;
  trans Start -> Sync { guard id == 0; }, Start -> Idle { guard id != 0; },
    Idle -> Sync { sync tok[me.id]?; assign z[me.id] = 0; },
    Sync -> Idle { guard z[me.id] == SA && x[me.id] >= TTRT + SA; sync tok[(me.id + 1) % N]!;
                   assign x[me.id] = z[me.id]; },
    Sync -> Async { guard z[me.id] == SA && x[me.id] < TTRT + SA; },
    Async -> Idle { sync tok[(me.id + 1) % N]!; assign x[me.id] = z[me.id]; }; }
system Station;)";
    }
    return head + R"(process Station(const id_t id) {
  clock x, z;
  state Start, Idle, Sync { z <= SA }, Async { x <= TTRT + SA };
  commit Start; init Start;
  trans Start -> Sync { guard id == 0; }, Start -> Idle { guard id != 0; },
    Idle -> Sync { sync tok[id]?; assign z = 0; },
    Sync -> Idle { guard z == SA && x >= TTRT + SA; sync tok[(id + 1) % N]!; assign x = z; },
    Sync -> Async { guard z == SA && x < TTRT + SA; },
    Async -> Idle { sync tok[(id + 1) % N]!; assign x = z; }; }
system Station;)";
}

TEST_F(VariableIndexClocksTest, TokenRingRotationSupWithAndWithoutArrays)
{
    for (const int n : {3, 4, 5}) {
        const std::string expected = "sup: " + std::to_string(100 + 10 * n) + ":";
        for (const bool arrays : {true, false}) {
            for (const Extrapolation extrapolation : everyExtrapolation) {
                options.extrapolation = extrapolation;
                options.diagnosticTrace = DiagnosticTrace::SOME;
                const std::unique_ptr<ModelChecker> loaded = load(tokenRing(n, arrays).c_str());
                ModelChecker& checker = *loaded;
                const std::string where = "N = " + std::to_string(n) + (arrays ? ", arrays" : ", scalars") +
                                          ", extrapolation " + std::to_string(static_cast<int>(extrapolation));
                ask(checker, arrays ? "sup{Station(0).Idle}: x[0]" : "sup{Station(0).Idle}: Station(0).x");
                EXPECT_EQ(checker.getMessage().rfind(expected, 0), 0u) << where << ": " << checker.getMessage();
                // Station 1 first gets the token late (at TTRT + SA); in the second round
                // it is early and sends asynchronous data.
                EXPECT_EQ(verdict(checker, "E<> Station(1).Async", where)->status, ::Verdict::SATISFIED) << where;
            }
        }
    }
}

}  // namespace
