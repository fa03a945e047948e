// The combination of enabled edges into transitions (internal edges, binary pairs, broadcast
// groups split by the receivers enabled at each delay), the committed rule, the determinism
// check of broadcast inputs, the clipping by urgent channels and the gantt values: on whole
// compiled models, and on hand-set delay ranges of their edges.
#include "concrete/errors.h"
#include "concrete/tests/compiled_generator.h"
#include "concrete/tests/open_ranges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace enumeration_test {

using concrete_testing::CompiledGenerator;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Ranges with an open end, as combinations leave them before the offer closes them.
using concrete_testing::closedOpen;
using concrete_testing::openClosed;
using concrete_testing::openOpen;
// Exact ranges as a state whose clocks are 0 and run at rate 1 offers them: open ends closed.
DelayRanges offered(DelayRanges exact)
{
    closeOpenEnds(exact, 0, 1);
    return exact;
}

struct Entry
{
    std::vector<Edge*> edges;
    DelayRanges ranges;

    friend bool operator==(const Entry&, const Entry&) = default;
};

std::vector<Entry> entries(const std::vector<TimedTransition>& list)
{
    std::vector<Entry> out;
    for (const TimedTransition& t : list) {
        Entry e{{}, t.ranges};
        for (Edge* const* edge = t.transition.edges; *edge != nullptr; ++edge) {
            e.edges.push_back(*edge);
        }
        out.push_back(e);
    }
    return out;
}

void PrintTo(const Entry& e, std::ostream* os)
{
    *os << e.edges.size() << " edges:";
    for (const DelayRange& r : e.ranges) {
        *os << " " << r;
    }
}

// A sender S and two receivers R1 and R2 of the channel b, in separate processes; R1 has a
// second receiving edge. The channel's kind is the parameter.
std::string syncModel(const std::string& kind)
{
    return kind + " b;\n"
                  "process S() { state s0, s1; init s0; trans s0 -> s1 { sync b!; }; }\n"
                  "process R1() { state r0, r1; init r0; trans r0 -> r1 { sync b?; }, r0 -> r1 { sync b?; }; }\n"
                  "process R2() { state r0, r1; init r0; trans r0 -> r1 { sync b?; }; }\n"
                  "system S, R1, R2;";
}

class HandSetRanges : public ::testing::Test
{
protected:
    CompiledGenerator binary{syncModel("chan")};
    CompiledGenerator broadcast{syncModel("broadcast chan")};

    static std::vector<TimedTransition> build(CompiledGenerator& c, const std::vector<EnabledEdge>& enabled)
    {
        return buildTimedTransitions(*c.system, enabled, *c.state);
    }
    static EnabledEdge s(CompiledGenerator& c, DelayRanges r) { return {c.edge("S", "s0"), std::move(r), false}; }
    static EnabledEdge r1(CompiledGenerator& c, DelayRanges r, size_t i = 0)
    {
        return {c.edge("R1", "r0", i), std::move(r), false};
    }
    static EnabledEdge r2(CompiledGenerator& c, DelayRanges r) { return {c.edge("R2", "r0"), std::move(r), false}; }
};

TEST_F(HandSetRanges, BinaryPairsShareTheirDelays)
{
    CompiledGenerator& c = binary;
    EXPECT_EQ(entries(build(c, {s(c, {{0, 5}}), r2(c, {{5, 9}})})),
              (std::vector<Entry>{{{c.edge("S", "s0"), c.edge("R2", "r0")}, {{5, 5}}}}));
    // A receiver that shares no delay makes no pair; a sender without receiver nothing.
    EXPECT_EQ(entries(build(c, {s(c, {{0, 5}}), r1(c, {{6, 9}}), r2(c, {{1, 2}, {4, 8}})})),
              (std::vector<Entry>{{{c.edge("S", "s0"), c.edge("R2", "r0")}, {{1, 2}, {4, 5}}}}));
    EXPECT_TRUE(build(c, {s(c, {{0, 5}})}).empty());
}

TEST_F(HandSetRanges, BroadcastSplitsTheSenderByTheReceiversEnabled)
{
    CompiledGenerator& c = broadcast;
    Edge* S = c.edge("S", "s0");
    Edge* R1 = c.edge("R1", "r0");
    Edge* R2 = c.edge("R2", "r0");
    struct Case
    {
        const char* name;
        std::vector<EnabledEdge> enabled;
        std::vector<Entry> expected;
    };
    const Case cases[] = {
        {"StaggeredReceivers",
         {s(c, {{0, 10}}), r1(c, {{2, 5}}), r2(c, {{4, 8}})},
         {{{S, R1}, {closedOpen(2, 4)}},
          {{S, R1, R2}, {{4, 5}}},
          {{S, R2}, {openClosed(5, 8)}},
          {{S}, {closedOpen(0, 2), openClosed(8, 10)}}}},
        {"NoReceiver", {s(c, {{0, 10}})}, {{{S}, {{0, 10}}}}},
        {"IdenticalReceivers", {s(c, {{0, 10}}), r1(c, {{0, 10}}), r2(c, {{0, 10}})}, {{{S, R1, R2}, {{0, 10}}}}},
        // A receiver outside the sender's delays yields no entry without ranges.
        {"ReceiverOutsideTheSender", {s(c, {{0, 10}}), r2(c, {{12, 20}})}, {{{S}, {{0, 10}}}}},
        {"TwoInputsOfOneProcessApart",
         {s(c, {{0, 10}}), r1(c, {{0, 2}}), r1(c, {{3, 6}}, 1)},
         {{{S, R1}, {{0, 2}}}, {{S, c.edge("R1", "r0", 1)}, {{3, 6}}}, {{S}, {openOpen(2, 3), openClosed(6, 10)}}}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(entries(build(c, k.enabled)), k.expected) << k.name;
    }
}

TEST_F(HandSetRanges, TwoInputsOfOneProcessAtOneDelayAreRefused)
{
    CompiledGenerator& c = broadcast;
    // Also where the sender is never enabled with them.
    for (const DelayRanges& sender : {DelayRanges{{0, 10}}, DelayRanges{{20, 30}}}) {
        try {
            build(c, {s(c, sender), r1(c, {{0, 4}}), r1(c, {{3, 6}}, 1)});
            FAIL() << "no error for two inputs of R1";
        } catch (const NonDeterministicInputs& e) {
            EXPECT_STREQ(e.what(), "$Non_deterministic_input_is_not_supported_by_SMC");
            EXPECT_EQ(e.getContext(), "b?");
            EXPECT_EQ(e.getPosition().start, c.edge("R1", "r0")->syncSource.getPosition().start);
        }
    }
}

TEST_F(HandSetRanges, SenderAndReceiverOfOneProcessNeverSynchronise)
{
    for (const char* kind : {"chan", "broadcast chan"}) {
        CompiledGenerator c("chan d; " + std::string(kind) +
                            " b;\n"
                            "process P() { state a, z; init a; trans a -> z { sync b!; }, a -> z { sync b?; }; }\n"
                            "system P;");
        const std::vector<Entry> expected =
            kind[0] == 'b' ? std::vector<Entry>{{{c.edge("P", "a")}, {{0, inf}}}} : std::vector<Entry>{};
        EXPECT_EQ(entries(c.enumerate().transitions), expected) << kind;
    }
}

TEST(CommittedRule, OnlyTransitionsWithACommittedEdgeAreListed)
{
    // R2 is committed; R1 and T are not. The pair of S with R2 is listed whatever the order
    // of the receivers, as the symbolic successor takes it.
    const auto model = [](const std::string& order) {
        return "chan c;\n"
               "process S() { state s0, s1; init s0; trans s0 -> s1 { sync c!; }; }\n"
               "process R1() { state r0, r1; init r0; trans r0 -> r1 { sync c?; }; }\n"
               "process R2() { state r0, r1; commit r0; init r0; trans r0 -> r1 { sync c?; }, r0 -> r1 {}; }\n"
               "process T() { state t0, t1; init t0; trans t0 -> t1 {}; }\n"
               "system " +
               order + ";";
    };
    CompiledGenerator first(model("S, R1, R2, T"));
    EXPECT_EQ(entries(first.enumerate().transitions),
              (std::vector<Entry>{{{first.edge("R2", "r0", 1)}, {{0, 0}}},
                                  {{first.edge("S", "s0"), first.edge("R2", "r0")}, {{0, 0}}}}));

    CompiledGenerator second(model("S, R2, R1, T"));
    EXPECT_EQ(entries(second.enumerate().transitions),
              (std::vector<Entry>{{{second.edge("R2", "r0", 1)}, {{0, 0}}},
                                  {{second.edge("S", "s0"), second.edge("R2", "r0")}, {{0, 0}}}}));
    EXPECT_EQ(second.enumerate().maxDelay, 0);
}

TEST(CommittedRule, BroadcastGroupsNeedACommittedMember)
{
    // R2 is committed: only the group with it is allowed, and S alone is not.
    CompiledGenerator c("clock x; broadcast chan b;\n"
                        "process S() { state s0, s1; init s0; trans s0 -> s1 { sync b!; }; }\n"
                        "process R1() { state r0, r1; init r0; trans r0 -> r1 { sync b?; }; }\n"
                        "process R2() { state r0, r1; commit r0; init r0; trans r0 -> r1 { sync b?; }; }\n"
                        "system S, R1, R2;");
    Edge* S = c.edge("S", "s0");
    const std::vector<EnabledEdge> enabled = {
        {S, {{0, 10}}, false}, {c.edge("R1", "r0"), {{0, 4}}, false}, {c.edge("R2", "r0"), {{2, 6}}, true}};
    EXPECT_EQ(entries(buildTimedTransitions(*c.system, enabled, *c.state)),
              (std::vector<Entry>{{{S, c.edge("R1", "r0"), c.edge("R2", "r0")}, {{2, 4}}},
                                  {{S, c.edge("R2", "r0")}, {openClosed(4, 6)}}}));
}

TEST(Enumeration, BroadcastOfAWholeModel)
{
    CompiledGenerator c("clock x; broadcast chan b;\n"
                        "process S() { state s0 { x <= 10 }, s1; init s0; trans s0 -> s1 { sync b!; }; }\n"
                        "process R1() { state r0, r1; init r0; trans r0 -> r1 { guard x >= 2 && x <= 5; sync b?; }; }\n"
                        "process R2() { state r0, r1; init r0; trans r0 -> r1 { guard x >= 4 && x <= 8; sync b?; }; }\n"
                        "system S, R1, R2;");
    Edge* S = c.edge("S", "s0");
    Edge* R1 = c.edge("R1", "r0");
    Edge* R2 = c.edge("R2", "r0");
    const ConcreteSuccessors result = c.enumerate();
    // The open ends where a receiver's closed window starts or ends are closed a margin in.
    EXPECT_EQ(entries(result.transitions), (std::vector<Entry>{{{S, R1}, offered({closedOpen(2, 4)})},
                                                               {{S, R1, R2}, {{4, 5}}},
                                                               {{S, R2}, offered({openClosed(5, 8)})},
                                                               {{S}, offered({closedOpen(0, 2), openClosed(8, 10)})}}));
    EXPECT_EQ(result.maxDelay, 10);
    // Equal edge arrays are one interned array.
    EXPECT_EQ(result.transitions[0].transition.edges, c.enumerate().transitions[0].transition.edges);
}

TEST(Enumeration, AnUrgentChannelCutsEveryEntry)
{
    // The synchronisation on the urgent u can happen from x >= 3 on, whichever side waits for
    // it; C's edges are enabled from 1 and from 5.
    for (const auto& [senderGuard, receiverGuard] : {std::pair{"x >= 3", "true"}, std::pair{"true", "x >= 3"}}) {
        CompiledGenerator c(std::string("clock x; urgent chan u;\n") +
                            "process A() { state a0 { x <= 10 }, a1; init a0; trans a0 -> a1 { guard " + senderGuard +
                            "; sync u!; }; }\n" + "process B() { state b0, b1; init b0; trans b0 -> b1 { guard " +
                            receiverGuard + "; sync u?; }; }\n" +
                            "process C() { state c0, c1; init c0;"
                            " trans c0 -> c1 { guard x >= 1; }, c0 -> c1 { guard x >= 5; }; }\n"
                            "system A, B, C;");
        const ConcreteSuccessors result = c.enumerate();
        EXPECT_EQ(entries(result.transitions), (std::vector<Entry>{{{c.edge("C", "c0")}, {{1, 3}}},
                                                                   {{c.edge("A", "a0"), c.edge("B", "b0")}, {{3, 3}}}}))
            << senderGuard;
        EXPECT_EQ(result.maxDelay, 3);

        // Without an urgent entry nothing is cut.
        std::vector<TimedTransition> list = {result.transitions[0]};
        list[0].ranges = {{1, inf}};
        EXPECT_EQ(applyUrgentChannels(*c.system, list, *c.state), inf);
        EXPECT_EQ(list[0].ranges, (DelayRanges{{1, inf}}));
    }
}

TEST(Enumeration, NoEnabledEdgeStillGivesTheLargestDelay)
{
    CompiledGenerator c("clock x;\n"
                        "process P() { state a { x <= 7 }, b; init a; trans a -> b { guard x >= 9; }; }\n"
                        "system P;");
    const ConcreteSuccessors result = c.enumerate();
    EXPECT_TRUE(result.transitions.empty());
    EXPECT_EQ(result.maxDelay, 7);
}

TEST(Enumeration, GanttValuesOfTheEntriesThatHold)
{
    CompiledGenerator c("int n = 1;\n"
                        "process P() { state a; init a; }\n"
                        "system P;\n"
                        "gantt {\n"
                        "  G: n == 1 -> 3, n == 2 -> 4, n >= 1 -> 5;\n"
                        "  H: true -> -n;\n"
                        "}");
    const ConcreteSuccessors result = c.enumerate();
    ASSERT_EQ(result.gantt.size(), 3U);
    EXPECT_EQ(result.gantt[0].id, 0U);
    EXPECT_EQ(result.gantt[0].value, 3);
    EXPECT_EQ(result.gantt[1].id, 0U);
    EXPECT_EQ(result.gantt[1].value, 5);
    EXPECT_EQ(result.gantt[2].id, 1U);
    EXPECT_EQ(result.gantt[2].value, -1);
}

}  // namespace

namespace {

// A state that a strict bound leaves less time than the offer's margin still offers what it
// can take at once, and its largest delay is 0: it is no deadlock, as it is none in the
// symbolic semantics. Sent back, the end of a range before the strict bound is accepted, with
// its edge and alone.
TEST(Enumeration, AStrictBoundCloseAheadStillOffersWhatCanBeTakenNow)
{
    CompiledGenerator c("clock x;\n"
                        "process P() { state a { x < 1 }, b { x < 1 }, z; init a; trans a -> b {}, b -> z {}; }\n"
                        "system P;");
    const ConcreteSuccessors first = c.enumerate();
    ASSERT_EQ(first.transitions.size(), 1U);
    const double finish = first.transitions[0].ranges.back().finish;
    EXPECT_LT(finish, 1);
    EXPECT_GT(finish, 1 - 1e-6);
    EXPECT_EQ(first.maxDelay, finish);

    Edge* ab[] = {c.edge("P", "a"), nullptr};
    ConcreteState inB(*c.state);
    c.generator->delayAndFire(inB, Transition(ab), finish);
    ASSERT_EQ(inB.getLocation(0)->name, "b");
    for (const double left : {finish, 5e-10, 1e-13}) {
        ConcreteState state(inB);
        state.getClockValues().first[c.clockIndex("x")] = 1 - left;
        const ConcreteSuccessors next = c.generator->enumerateTransitions(*c.system, state, inf);
        ASSERT_EQ(next.transitions.size(), 1U) << left;
        EXPECT_EQ(next.transitions[0].transition.edges[0], c.edge("P", "b")) << left;
        EXPECT_EQ(next.transitions[0].ranges.front().start, 0) << left;
        EXPECT_GE(next.maxDelay, 0) << left;
        EXPECT_LT(next.maxDelay, left) << left;
        Edge* bz[] = {c.edge("P", "b"), nullptr};
        c.generator->delayAndFire(state, Transition(bz), next.transitions[0].ranges.back().finish);
        EXPECT_EQ(state.getLocation(0)->name, "z") << left;
    }
}

}  // namespace

namespace {

// The margin kept inside a strict bound follows the clock the bound reads, not the global
// time: a loop under x < 1 guarded x > 0 offers the same range late in a run as at its start,
// and both its ends are accepted when sent back.
TEST(Enumeration, TheStrictMarginFollowsTheClockTheBoundReads)
{
    CompiledGenerator c("clock x;\n"
                        "process P() { state a { x < 1 }; init a; trans a -> a { guard x > 0; assign x = 0; }; }\n"
                        "system P;");
    const DelayRange expected{STRICT_MARGIN, 1 - 4 * STRICT_MARGIN};
    for (const double time : {0.0, 10.0, 1e7, 2.5e8, 1e12}) {
        ConcreteState state(*c.state);
        state.getClockValues().first[1] = time;
        const ConcreteSuccessors offers = c.generator->enumerateTransitions(*c.system, state, inf);
        ASSERT_EQ(offers.transitions.size(), 1U) << time;
        ASSERT_EQ(offers.transitions[0].ranges, (DelayRanges{expected})) << time;
        EXPECT_EQ(offers.maxDelay, expected.finish) << time;
        Edge* loop[] = {c.edge("P", "a"), nullptr};
        for (const double d : {expected.start, expected.finish}) {
            ConcreteState sent(state);
            c.generator->delayAndFire(sent, Transition(loop), d);
            EXPECT_EQ(sent.getClockValuesConst().first[c.clockIndex("x")], 0) << time << " " << d;
        }
    }
}

// A loop that needs time (y > 0, then y = 0) under x < c, taken at the finish of its offered
// range again and again: every landing still offers the loop, which the symbolic semantics
// takes there too, and each finish sent back is accepted. Time alone up to the largest delay
// is accepted as well, and goes no farther than the loop.
TEST(Enumeration, ALoopTakenAtTheFinishOfItsRangeIsOfferedAgain)
{
    for (const char* bound : {"1", "4", "4000000"}) {
        CompiledGenerator c(std::string("clock x, y;\n"
                                        "process P() { state a { x < ") +
                            bound +
                            " }; init a; trans a -> a { guard y > 0; assign y = 0; }; }\n"
                            "system P;");
        Edge* loop[] = {c.edge("P", "a"), nullptr};
        Edge* alone[] = {nullptr};
        ConcreteState state(*c.state);
        for (int step = 0; step < 10; ++step) {
            const ConcreteSuccessors offers = c.generator->enumerateTransitions(*c.system, state, inf);
            ASSERT_EQ(offers.transitions.size(), 1U) << bound << " at step " << step;
            const DelayRange& range = offers.transitions[0].ranges.back();
            EXPECT_GT(range.start, 0) << bound << " at step " << step;
            EXPECT_LE(range.finish, offers.maxDelay) << bound << " at step " << step;
            ConcreteState waited(state);
            c.generator->delayAndFire(waited, Transition(alone), offers.maxDelay);
            c.generator->delayAndFire(state, Transition(loop), range.finish);
            EXPECT_EQ(state.getClockValuesConst().first[c.clockIndex("y")], 0) << bound << " at step " << step;
        }
    }
}

// A closed guard bound within rounding of a strict invariant bound leaves a range too short
// for the margin: it is not offered beyond the largest delay, where it would be refused.
TEST(Enumeration, ARangeTooShortForTheMarginIsNotOfferedBeyondTheLargestDelay)
{
    CompiledGenerator c("clock x, y;\n"
                        "process P() { state a { x < 2 }, b; init a; trans a -> b { guard y >= 1; }; }\n"
                        "system P;");
    for (const double gap : {1e-13, 5e-10, 2e-9}) {
        ConcreteState state(*c.state);
        state.getClockValues().first[c.clockIndex("x")] = 1;
        state.getClockValues().first[c.clockIndex("y")] = gap;
        const ConcreteSuccessors offers = c.generator->enumerateTransitions(*c.system, state, inf);
        for (const TimedTransition& entry : offers.transitions) {
            for (const DelayRange& r : entry.ranges) {
                EXPECT_LE(r.finish, offers.maxDelay) << gap;
            }
        }
    }
}

}  // namespace

namespace {

// A receiver on a channel array indexed by a variable listens on the one channel its index
// gives in the state, not on every channel its index could give: S sends on ka[w] and on
// ba[w], R receives on ka[v % 2] and, once x >= 1, on ba[v], Q on ka[1 - v]. Every entry is
// accepted when sent back at the start and inside each of its ranges.
TEST(Enumeration, AReceiverOnAChannelArrayListensOnTheChannelItsIndexGives)
{
    struct Case
    {
        int v;
        int w;
        // The entries' edges by name ("S.ka" is S's send on ka), in order.
        std::vector<std::vector<std::string>> expected;
        // The first delay of each entry.
        std::vector<double> starts;
    };
    const Case cases[] = {
        {0, 0, {{"S.ka", "R.ka"}, {"S.ba", "R.ba"}, {"S.ba"}}, {0, 1, 0}},
        {1, 1, {{"S.ka", "R.ka"}, {"S.ba", "R.ba"}, {"S.ba"}}, {0, 1, 0}},
        // The offer the fault made here (S.ka with R.ka on ka[0] while R listens on ka[1]) was
        // refused when sent back, and the broadcast went only with R, never alone.
        {1, 0, {{"S.ka", "Q.ka"}, {"S.ba"}}, {0, 0}},
        {0, 1, {{"S.ka", "Q.ka"}, {"S.ba"}}, {0, 0}},
    };
    for (const Case& k : cases) {
        const std::string text = "chan ka[2]; broadcast chan ba[2]; clock x;\n"
                                 "int[0,1] v = " +
                                 std::to_string(k.v) + ", w = " + std::to_string(k.w) +
                                 ";\n"
                                 "process S() { state s0, s1; init s0;\n"
                                 "  trans s0 -> s1 { sync ka[w]!; }, s0 -> s1 { sync ba[w]!; }; }\n"
                                 "process R() { state r0, r1; init r0;\n"
                                 "  trans r0 -> r1 { sync ka[v % 2]?; }, r0 -> r1 { guard x >= 1; sync ba[v]?; }; }\n"
                                 "process Q() { state q0, q1; init q0; trans q0 -> q1 { sync ka[1 - v]?; }; }\n"
                                 "system S, R, Q;";
        CompiledGenerator c(text);
        const std::map<std::string, Edge*> named = {{"S.ka", c.edge("S", "s0", 0)},
                                                    {"S.ba", c.edge("S", "s0", 1)},
                                                    {"R.ka", c.edge("R", "r0", 0)},
                                                    {"R.ba", c.edge("R", "r0", 1)},
                                                    {"Q.ka", c.edge("Q", "q0", 0)}};
        std::vector<std::vector<Edge*>> expected;
        for (const std::vector<std::string>& names : k.expected) {
            expected.emplace_back();
            for (const std::string& name : names) {
                expected.back().push_back(named.at(name));
            }
        }
        const ConcreteSuccessors offers = c.enumerate();
        std::vector<std::vector<Edge*>> edges;
        std::vector<double> starts;
        for (const Entry& e : entries(offers.transitions)) {
            edges.push_back(e.edges);
            starts.push_back(e.ranges.front().start);
        }
        const std::string label = "v = " + std::to_string(k.v) + ", w = " + std::to_string(k.w);
        EXPECT_EQ(edges, expected) << label;
        EXPECT_EQ(starts, k.starts) << label;
        for (const TimedTransition& entry : offers.transitions) {
            for (const double d : {entry.ranges.front().start, entry.ranges.front().start + 0.5}) {
                ConcreteState sent(*c.state);
                EXPECT_NO_THROW(c.generator->delayAndFire(sent, entry.transition, d)) << label << " at " << d;
            }
        }
    }
}

}  // namespace

}  // namespace enumeration_test
