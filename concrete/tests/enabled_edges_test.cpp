// Enabled edges with their delay ranges: the guard's window cut by the invariant bound,
// receivers nobody can send to, a violated invariant, integration in slices with its horizon
// checks; the transition's ranges cut by the invariants of the state it reaches after the
// update (clocks set stay put, a copied clock or one set from a value read from another moves
// on with it); and the restriction
// to what a strategy allows, whose walk over the strategy's answers always ends.
#include "concrete/errors.h"
#include "concrete/tests/compiled_generator.h"
#include "pipeline/tests/inert_strategy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace enabled_edges_test {

using concrete_testing::CompiledGenerator;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The model C: P goes from A to B after x >= 2, setting n; A's invariant, B's invariant and
// the update are the parameters (an empty invariant is none).
std::string modelC(const std::string& assignment = "n = 1", const std::string& targetInvariant = "",
                   const std::string& sourceInvariant = "x &lt;= 5", const std::string& declarations = "")
{
    const auto invariant = [](const std::string& text) {
        return text.empty() ? std::string() : "<label kind='invariant'>" + text + "</label>";
    };
    return "<nta><declaration>int n = 0; clock x;" + declarations +
           "</declaration><template><name>P</name><location id='a'><name>A</name>" + invariant(sourceInvariant) +
           "</location><location id='b'><name>B</name>" + invariant(targetInvariant) +
           "</location><init ref='a'/><transition><source ref='a'/><target ref='b'/>"
           "<label kind='guard'>x &gt;= 2</label><label kind='assignment'>" +
           assignment + "</label></transition></template><system>system P;</system></nta>";
}

DelayRanges rangesOf(const std::vector<EnabledEdge>& enabled, size_t i = 0)
{
    return i < enabled.size() ? enabled[i].ranges : DelayRanges{};
}

struct UpdateCase
{
    const char* name;
    const char* assignment;
    const char* targetInvariant;
    DelayRanges expected;
};

class TargetInvariant : public ::testing::TestWithParam<UpdateCase>
{};

TEST_P(TargetInvariant, CutsTheTransitionAfterTheUpdate)
{
    CompiledGenerator c(modelC(GetParam().assignment, GetParam().targetInvariant, "x &lt;= 5", "clock y;"));
    c.setClock("y", 0.25);
    // The edge's own window is the guard's under the source invariant, whatever its target.
    const std::vector<EnabledEdge> enabled = c.generator->enabledEdges(*c.state, inf);
    ASSERT_EQ(enabled.size(), 1U);
    EXPECT_EQ(enabled[0].edge, c.edge("P", "A"));
    EXPECT_EQ(enabled[0].ranges, (DelayRanges{{2, 5}}));
    EXPECT_FALSE(enabled[0].committed);
    const ConcreteSuccessors result = c.enumerate();
    EXPECT_EQ(result.transitions.empty() ? DelayRanges{} : result.transitions[0].ranges, GetParam().expected);
    // Every end of what is offered is taken when sent back.
    for (const TimedTransition& entry : result.transitions) {
        for (const DelayRange& range : entry.ranges) {
            for (const double d : {range.start, range.finish}) {
                ConcreteState state(*c.state);
                EXPECT_NO_THROW(c.generator->delayAndFire(state, entry.transition, d)) << d;
            }
        }
    }
}

// A clock set from a value that does not move at one rate (a product of clocks) has no window
// the offers could give exactly: where an invariant reads it, refused clearly rather than
// offered wrong (x = y * y into x <= 4 holds only up to y = 2, a one-rate reading would offer
// up to 5); where none does, offered as any transition.
TEST(TargetInvariantOfAComputedClock, AValueWithoutOneRateIsRefusedWhereAnInvariantReadsIt)
{
    struct Case
    {
        const char* assignment;
        const char* targetInvariant;
        bool refused;
        DelayRanges offered;
    };
    for (const Case& c : {Case{"x = y * y", "x &lt;= 4", true, {}}, Case{"x = y * y - y", "x &lt;= 4", true, {}},
                          Case{"x = y * y", "", false, {{2, 5}}}, Case{"x = y * y", "y &lt;= 4", false, {{2, 3.75}}}}) {
        CompiledGenerator g(modelC(c.assignment, c.targetInvariant, "x &lt;= 5", "clock y;"));
        g.setClock("y", 0.25);
        if (c.refused) {
            EXPECT_THROW(g.enumerate(), InvalidStateReachedError) << c.assignment << " into " << c.targetInvariant;
        } else {
            const ConcreteSuccessors result = g.enumerate();
            ASSERT_EQ(result.transitions.size(), 1U) << c.assignment << " into " << c.targetInvariant;
            EXPECT_EQ(result.transitions[0].ranges, c.offered) << c.assignment << " into " << c.targetInvariant;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TargetInvariant,
    ::testing::Values(UpdateCase{"NoTargetInvariant", "n = 1", "", {{2, 5}}},
                      UpdateCase{"ResetIntoABoundBelowTheGuard", "n = 1, x = 0", "x &lt;= 1", {{2, 5}}},
                      UpdateCase{"NoResetTargetBoundCuts", "n = 1", "x &lt;= 3", {{2, 3}}},
                      UpdateCase{"NoResetTargetBoundBelowTheGuard", "n = 1", "x &lt;= 1", {}},
                      // A value set stops the clock; a copy moves on with its source, y = 0.25 + d.
                      UpdateCase{"ClockCopiedPastTheBound", "x = y", "x &lt;= 1", {}},
                      UpdateCase{"ClockCopiedWithinTheBound", "x = y", "x &lt;= 3", {{2, 2.75}}},
                      UpdateCase{"DoubleAssigned", "x = 0.5", "x &lt;= 1", {{2, 5}}},
                      // A value read from y moves on as y does: x = 1.25 + d, 0.5 + 2d, 3.75 - d.
                      UpdateCase{"ClockSetAboveAnotherPastTheBound", "x = y + 1", "x &lt;= 3", {}},
                      UpdateCase{"ClockSetAboveAnotherWithinTheBound", "x = y + 1", "x &lt;= 4", {{2, 2.75}}},
                      UpdateCase{"ClockSetToTwiceAnother", "x = 2 * y", "x &lt;= 5", {{2, 2.25}}},
                      UpdateCase{"ClockSetAgainstAnother", "x = 4 - y", "x &lt;= 1.5", {{2.25, 5}}},
                      UpdateCase{"OtherClockResetDoesNotStopX", "y = 0", "x &lt;= 3", {{2, 3}}}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return info.param.name; });

TEST(Enumeration, ModelCListsItsEdgeWithTheInvariantAsLargestDelay)
{
    CompiledGenerator c(modelC());
    const ConcreteSuccessors result = c.enumerate();
    EXPECT_EQ(result.state, c.state.get());
    ASSERT_EQ(result.transitions.size(), 1U);
    EXPECT_EQ(result.transitions[0].transition.edges[0], c.edge("P", "A"));
    EXPECT_EQ(result.transitions[0].transition.edges[1], nullptr);
    EXPECT_EQ(result.transitions[0].ranges, (DelayRanges{{2, 5}}));
    EXPECT_EQ(result.maxDelay, 5);
    EXPECT_TRUE(result.gantt.empty());

    // Later in the same location, the ranges count from now.
    c.setClock("x", 3);
    const ConcreteSuccessors later = c.enumerate();
    ASSERT_EQ(later.transitions.size(), 1U);
    EXPECT_EQ(later.transitions[0].ranges, (DelayRanges{{0, 2}}));
    EXPECT_EQ(later.maxDelay, 2);

    // Without an invariant the range and the largest delay are unbounded.
    CompiledGenerator open(modelC("n = 1", "", ""));
    const ConcreteSuccessors unbounded = open.enumerate();
    ASSERT_EQ(unbounded.transitions.size(), 1U);
    EXPECT_EQ(unbounded.transitions[0].ranges, (DelayRanges{{2, inf}}));
    EXPECT_EQ(unbounded.maxDelay, inf);
}

TEST(EnabledEdges, AReceiverNobodyCanSendToIsLeftOut)
{
    // c[i]? may use c[0] or c[1]; its lowest code is c[1]'s.
    const std::string receiver = "process P() { state a, b; init a; trans a -> b { sync c[i]?; }; }\n";
    const std::string model = "chan c[2]; chan d; int i = 0;\n" + receiver;

    CompiledGenerator alone(model + "process Q() { state q0, q1; init q0; trans q0 -> q1 { sync d!; }; }\n"
                                    "system P, Q;");
    const std::vector<EnabledEdge> onlyQ = alone.generator->enabledEdges(*alone.state, inf);
    ASSERT_EQ(onlyQ.size(), 1U);
    EXPECT_EQ(onlyQ[0].edge, alone.edge("Q", "q0"));

    // A sender on c[0] alone keeps the receiver: any channel of its code set counts.
    CompiledGenerator paired(model + "process Q() { state q0, q1; init q0; trans q0 -> q1 { sync c[0]!; }; }\n"
                                     "system P, Q;");
    ASSERT_EQ(paired.edge("P", "a")->syncCodes.size(), 2U);
    ASSERT_EQ(paired.generator->enabledEdges(*paired.state, inf).size(), 2U);
    const ConcreteSuccessors result = paired.enumerate();
    ASSERT_EQ(result.transitions.size(), 1U);
    EXPECT_EQ(result.transitions[0].transition.edges[0], paired.edge("Q", "q0"));
    EXPECT_EQ(result.transitions[0].transition.edges[1], paired.edge("P", "a"));
    EXPECT_EQ(result.transitions[0].ranges, (DelayRanges{{0, inf}}));
}

TEST(EnabledEdges, AViolatedInvariantAtTheStartGivesNothing)
{
    // P's committed location ends the invariant bound before Q's violated invariant is read.
    CompiledGenerator c("clock x;\n"
                        "process P() { state a, b; commit a; init a; trans a -> b {}; }\n"
                        "process Q() { state q0 { x <= 1 }, q1; init q0; trans q0 -> q1 {}; }\n"
                        "system P, Q;");
    c.setClock("x", 2);
    EXPECT_TRUE(c.generator->enabledEdges(*c.state, inf).empty());
    const ConcreteSuccessors result = c.enumerate();
    EXPECT_TRUE(result.transitions.empty());
    EXPECT_EQ(result.maxDelay, 0);
}

// y's rate reads y, so time is integrated in slices; the guard reads x, which runs at rate 1.
std::string hybridModel(const std::string& invariant, const std::string& more = "")
{
    return "clock x, y;\n"
           "process P() { state a { y' == -y" +
           invariant + " }, b; " + more +
           " init a; trans a -> b { guard x >= 2; }; }\n"
           "system P;";
}

TEST(EnabledEdges, IntegratedSlicesFollowTheHorizon)
{
    struct Case
    {
        const char* invariant;
        double horizon;
        double finish;
    };
    // An invariant that breaks ends the slices and keeps what was found.
    for (const Case& k : {Case{"", 5, 5}, Case{" && x <= 3", 10, 3}}) {
        CompiledGenerator c(hybridModel(k.invariant));
        c.options.discretization = 0.25;
        const DelayRanges ranges = rangesOf(c.generator->enabledEdges(*c.state, k.horizon));
        ASSERT_EQ(ranges.size(), 1U) << k.invariant;
        EXPECT_NEAR(ranges[0].start, 2, 1e-6) << k.invariant;
        EXPECT_NEAR(ranges[0].finish, k.finish, 1e-6) << k.invariant;
    }
}

TEST(EnabledEdges, AHorizonThatIntegrationCannotReachIsRefused)
{
    CompiledGenerator c(hybridModel(""));
    for (const double horizon : {inf, std::nan("")}) {
        try {
            c.generator->enabledEdges(*c.state, horizon);
            FAIL() << "no error for the horizon " << horizon;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Invalid horizon: Cannot be infinite or NaN");
        }
    }
    // So large that a step no longer shortens it.
    try {
        c.generator->enabledEdges(*c.state, 1e300);
        FAIL() << "no error for a horizon of 1e300";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Invalid horizon: Too large", 0), 0U) << e.what();
    }

    // Where no time may pass, the horizon plays no part.
    CompiledGenerator urgent(hybridModel("", "urgent a;"));
    EXPECT_EQ(rangesOf(urgent.generator->enabledEdges(*urgent.state, inf)), DelayRanges{});
    urgent.setClock("x", 2);
    EXPECT_EQ(rangesOf(urgent.generator->enabledEdges(*urgent.state, inf)), (DelayRanges{{0, 0}}));
}

// A strategy whose answer comes from a function of the time of the state it is asked in.
class ScriptedStrategy : public pipeline_testing::InertStrategy
{
public:
    std::function<pipeline::ActionWindow(double)> answer;
    int calls = 0;

    pipeline::ActionWindow actionInterval(const ConcreteState& state, const Transition&) override
    {
        ++calls;
        return answer(state.getClockValuesConst().first[1]);
    }
};

class StrategyRestriction : public ::testing::Test
{
protected:
    // C without invariants: its edge is enabled on [2, +infinity).
    CompiledGenerator c{modelC("n = 1", "", "")};
    std::shared_ptr<ScriptedStrategy> strategy = std::make_shared<ScriptedStrategy>();

    StrategyRestriction() { c.generator->attachStrategy(strategy); }

    std::vector<TimedTransition> entry(DelayRanges ranges)
    {
        Edge* edges[2] = {c.edge("P", "A"), nullptr};
        return {{Transition::intern(Transition(edges)), std::move(ranges)}};
    }
};

TEST_F(StrategyRestriction, KeepsTheAllowedDelays)
{
    strategy->answer = [](double) { return pipeline::ActionWindow{inf, 1, 4, true}; };
    std::vector<TimedTransition> list = entry({{0, 2}, {3, 10}});
    c.generator->restrictToStrategy(*c.state, list, inf);
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0].ranges, (DelayRanges{{1, 2}, {3, 4}}));

    // Windows answered at later times count from the time they were asked at.
    strategy->answer = [](double now) {
        return now < 3 ? pipeline::ActionWindow{3, 1, 0, true} : pipeline::ActionWindow{inf, 0, 0.5, true};
    };
    list = entry({{0, 10}});
    c.generator->restrictToStrategy(*c.state, list, inf);
    ASSERT_EQ(list.size(), 1U);
    ASSERT_EQ(list[0].ranges.size(), 1U);
    EXPECT_NEAR(list[0].ranges[0].start, 3, 1e-5);
    EXPECT_NEAR(list[0].ranges[0].finish, 3.5, 1e-5);

    // An entry the strategy never allows goes.
    strategy->answer = [](double) { return pipeline::ActionWindow{1, 0, 0, false}; };
    list = entry({{0, 10}});
    c.generator->restrictToStrategy(*c.state, list, inf);
    EXPECT_TRUE(list.empty());
}

TEST_F(StrategyRestriction, AStrategyAllowingEverythingEndsAtOnce)
{
    for (const double span : {inf, 1.0}) {
        strategy->calls = 0;
        strategy->answer = [span](double) { return pipeline::ActionWindow{span, 0, inf, true}; };
        const ConcreteSuccessors result = c.enumerate(inf);
        ASSERT_EQ(result.transitions.size(), 1U);
        EXPECT_EQ(result.transitions[0].ranges, (DelayRanges{{2, inf}}));
        EXPECT_EQ(strategy->calls, 1) << span;
    }
}

TEST_F(StrategyRestriction, AWalkThatCannotEndIsRefusedAndOneThatEndsIsNot)
{
    // A single instant at every question: the allowed delays never cover what follows.
    strategy->answer = [](double) { return pipeline::ActionWindow{0.5, 0, 0, true}; };
    try {
        c.enumerate(inf);
        FAIL() << "no error for a walk without end";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "The strategy's allowed delays do not end: no end after 100000 answers");
    }
    EXPECT_EQ(strategy->calls, static_cast<int>(TraceGenerator::MAX_STRATEGY_ANSWERS));

    // The same strategy under a finite horizon: one instant per answer up to the horizon.
    strategy->calls = 0;
    const ConcreteSuccessors result = c.enumerate(10);
    ASSERT_EQ(result.transitions.size(), 1U);
    EXPECT_EQ(strategy->calls, 20);  // t = 0, 0.500002, ..., 9.500038; 10.00004 is past 10
    for (const DelayRange& r : result.transitions[0].ranges) {
        EXPECT_EQ(r.start, r.finish);
        EXPECT_GE(r.start, 2);
    }

    // A negative span counts as 0: the questions still move on.
    strategy->calls = 0;
    strategy->answer = [](double) { return pipeline::ActionWindow{-5, 0, 0, true}; };
    std::vector<TimedTransition> list = entry({{0, 9e-6}});
    c.generator->restrictToStrategy(*c.state, list, inf);
    EXPECT_EQ(strategy->calls, 5);  // t = 0, 2e-6, 4e-6, 6e-6, 8e-6
}

}  // namespace

}  // namespace enabled_edges_test
