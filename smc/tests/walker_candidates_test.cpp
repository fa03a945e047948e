// The transitions the random walker can fire from a state: lone edges, binary
// synchronisations with each enabled partner, broadcasts cut into stretches with a
// constant set of enabled receivers, the delay bound and the committed filter.
#include "smc/tests/walker_testing.h"

#include "model/tests/edge_testing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace {

using smc_testing::atLeast;
using smc_testing::atMost;
using smc_testing::between;
using smc_testing::WalkerModel;

constexpr double gap = 1e-9;

struct Expected
{
    std::vector<Edge*> edges;
    double lower;
    double upper;
};

std::vector<Edge*> edgesOf(const CandidateTransition& c)
{
    std::vector<Edge*> edges;
    for (Edge* const* e = c.edges; *e != nullptr; ++e) {
        edges.push_back(*e);
    }
    return edges;
}

// Same edges in the same order and the same bounds, exactly.
void expectCandidates(const std::vector<CandidateTransition>& actual, const std::vector<Expected>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE("candidate " + std::to_string(k));
        EXPECT_EQ(edgesOf(actual[k]), expected[k].edges);
        EXPECT_EQ(actual[k].lower, expected[k].lower);
        EXPECT_EQ(actual[k].upper, expected[k].upper);
    }
}

// An initiator I on broadcast channel b with window [0, 10] (guard true, delay bound 10)
// and receivers in processes of their own, each with a clock of its own.
struct Broadcast : WalkerModel
{
    int32_t b = channel("b", true);
    Process& sender = process("S");
    Edge* initiator = edge(sender, 0, 1, b);

    // A receiving edge in a new process, enabled while its clock is in [lo, hi].
    Edge* receiver(int32_t lo, int32_t hi)
    {
        const uint32_t c = clock("r" + std::to_string(system->layout().processes.size()));
        Process& p = process("R" + std::to_string(system->layout().processes.size()));
        return edge(p, 0, 1, -b, between(c, lo, hi));
    }
};

// Receivers' windows against the initiator's [0, 10]; a stretch lists the receivers (by
// their position in the case) that join the initiator in it.
struct Stretch
{
    std::vector<size_t> receivers;
    double lower;
    double upper;
};

struct BroadcastCase
{
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> windows;
    std::vector<Stretch> stretches;
};

TEST(WalkerBroadcast, CutsTheWindowWhereReceiversOpenAndClose)
{
    const std::vector<BroadcastCase> cases = {
        {"staggered",
         {{2, 5}, {4, 8}},
         {{{}, 0, 2 - gap}, {{0}, 2, 4 - gap}, {{0, 1}, 4, 5}, {{1}, 5 + gap, 8}, {{}, 8 + gap, 10}}},
        {"no receiver enabled", {{11, 12}}, {{{}, 0, 10}}},
        {"a receiver with the initiator's window", {{0, 10}}, {{{0}, 0, 10}}},
        {"a receiver open beyond both ends", {{0, 20}}, {{{0}, 0, 10}}},
        {"two receivers opening together", {{3, 10}, {3, 6}}, {{{}, 0, 3 - gap}, {{0, 1}, 3, 6}, {{0}, 6 + gap, 10}}},
        {"two receivers closing together",
         {{1, 6}, {2, 6}},
         {{{}, 0, 1 - gap}, {{0}, 1, 2 - gap}, {{0, 1}, 2, 6}, {{}, 6 + gap, 10}}},
    };
    for (const BroadcastCase& c : cases) {
        SCOPED_TRACE(c.name);
        Broadcast m;
        std::vector<Edge*> receivers;
        for (const auto& [lo, hi] : c.windows) {
            receivers.push_back(m.receiver(lo, hi));
        }
        m.finish();
        std::vector<Expected> expected;
        for (const Stretch& s : c.stretches) {
            Expected e{{m.initiator}, s.lower, s.upper};
            for (size_t r : s.receivers) {
                e.edges.push_back(receivers[r]);
            }
            expected.push_back(e);
        }
        expectCandidates(m.candidates(10), expected);
    }
}

TEST(WalkerBroadcast, EdgeWithoutSynchronisationIsOneCandidateOverItsWindow)
{
    WalkerModel m;
    const uint32_t x = m.clock("x");
    Process& p = m.process("P");
    Edge* e = m.edge(p, 0, 1, 0, between(x, 3, 7));
    m.finish();
    expectCandidates(m.candidates(100), {{{e}, 3, 7}});
    expectCandidates(m.candidates(5), {{{e}, 3, 5}});
}

// Several edges of one process can receive the same broadcast: a candidate still moves each
// process once, so every choice among them is a candidate of its own.
TEST(WalkerBroadcast, ProcessWithSeveralEnabledReceiversJoinsOnceInEachCandidate)
{
    {
        SCOPED_TRACE("both enabled throughout");
        Broadcast m;
        Process& p = m.process("P");
        Edge* a1 = m.edge(p, 0, 1, -m.b);
        Edge* a2 = m.edge(p, 0, 0, -m.b);
        Edge* r = m.receiver(0, 10);
        m.finish();
        Edge* i = m.initiator;
        expectCandidates(m.candidates(10), {{{i, a1, r}, 0, 10}, {{i, a2, r}, 0, 10}});
    }
    {
        SCOPED_TRACE("overlapping windows");
        Broadcast m;
        const uint32_t y = m.clock("y");
        Process& p = m.process("P");
        Edge* a1 = m.edge(p, 0, 1, -m.b, between(y, 2, 6));
        Edge* a2 = m.edge(p, 0, 0, -m.b, between(y, 4, 8));
        m.finish();
        Edge* i = m.initiator;
        expectCandidates(m.candidates(10), {{{i}, 0, 2 - gap},
                                            {{i, a1}, 2, 4 - gap},
                                            {{i, a1}, 4, 6},
                                            {{i, a2}, 4, 6},
                                            {{i, a2}, 6 + gap, 8},
                                            {{i}, 8 + gap, 10}});
    }
    {
        SCOPED_TRACE("two shared processes: their product, in opening order");
        Broadcast m;
        Process& p = m.process("P");
        Edge* a1 = m.edge(p, 0, 1, -m.b);
        Edge* a2 = m.edge(p, 0, 0, -m.b);
        Process& q = m.process("Q");
        Edge* b1 = m.edge(q, 0, 1, -m.b);
        Edge* b2 = m.edge(q, 0, 0, -m.b);
        m.finish();
        Edge* i = m.initiator;
        expectCandidates(m.candidates(10),
                         {{{i, a1, b1}, 0, 10}, {{i, a1, b2}, 0, 10}, {{i, a2, b1}, 0, 10}, {{i, a2, b2}, 0, 10}});
    }
}

// A sender S on binary channel c with window [0, 6] (x <= 6) and receivers elsewhere.
struct Binary : WalkerModel
{
    int32_t c = channel("c", false);
    uint32_t x = clock("x");
    uint32_t y = clock("y");
    Process& sender = process("S");
    Edge* send = edge(sender, 0, 1, c, atMost(x, 6));
    // Receives on c in the sender's own process: never its partner.
    Edge* ownReceive = edge(sender, 0, 1, -c);
};

TEST(WalkerBinary, OneCandidatePerEnabledPartnerOverTheIntersection)
{
    Binary m;
    Process& p1 = m.process("P1");
    Edge* r1 = m.edge(p1, 0, 1, -m.c, between(m.y, 2, 8));
    Process& p2 = m.process("P2");
    Edge* r2 = m.edge(p2, 0, 1, -m.c, atMost(m.y, 3));
    Process& p3 = m.process("P3");
    m.edge(p3, 0, 1, -m.c, between(m.y, 7, 9));                      // misses the sender's window
    m.edge(p3, 0, 1, -m.c, nullptr, std::make_shared<Constant>(0));  // guard false
    m.finish();
    expectCandidates(m.candidates(100), {{{m.send, r1}, 2, 6}, {{m.send, r2}, 0, 3}});
    // The delay bound cuts both.
    expectCandidates(m.candidates(2.5), {{{m.send, r1}, 2, 2.5}, {{m.send, r2}, 0, 2.5}});
}

TEST(WalkerBinary, ReceivingEdgesNeverInitiate)
{
    WalkerModel m;
    const int32_t c = m.channel("c", false);
    Process& p = m.process("P");
    m.edge(p, 0, 1, -c);
    Process& q = m.process("Q");
    m.edge(q, 0, 1, -c);
    m.finish();
    EXPECT_TRUE(m.candidates(10).empty());
}

TEST(WalkerBinary, PartnerProcessesAreExaminedOnlyWhenTheirLocationReceivesTheValue)
{
    Binary m;
    const int32_t d = m.channel("d", false);
    auto unrelated = std::make_shared<model_testing::CountingExpression>(1);
    auto otherChannel = std::make_shared<model_testing::CountingExpression>(1);
    Process& p1 = m.process("P1");
    m.edge(p1, 0, 1, -d, nullptr, unrelated);
    Process& p2 = m.process("P2");
    m.edge(p2, 0, 1, -d, nullptr, otherChannel);
    Edge* r = m.edge(p2, 0, 1, -m.c);
    m.finish();
    expectCandidates(m.candidates(10), {{{m.send, r}, 0, 6}});
    EXPECT_EQ(unrelated->evaluations, 0);     // P1 does not receive on c
    EXPECT_EQ(otherChannel->evaluations, 0);  // its synchronisation is not c?
}

// Guards that can no longer hold are refused even though the context they leave reads
// as the window [0, 0].
TEST(WalkerGuards, ClockGuardsPastTheirWindowEnableNothing)
{
    {
        SCOPED_TRACE("initiator");
        WalkerModel m;
        const uint32_t x = m.clock("x");
        Process& p = m.process("P");
        m.edge(p, 0, 1, 0, between(x, 1, 3));
        m.finish();
        m.clockValue(x) = 5;
        EXPECT_TRUE(m.candidates(10).empty());
    }
    {
        SCOPED_TRACE("partner");
        Binary m;
        Process& p1 = m.process("P1");
        m.edge(p1, 0, 1, -m.c, atMost(m.y, 1));
        m.finish();
        m.clockValue(m.y) = 2;
        EXPECT_TRUE(m.candidates(10).empty());
    }
    {
        SCOPED_TRACE("broadcast receiver");
        Broadcast m;
        const uint32_t y = m.clock("y");
        Process& p = m.process("P");
        m.edge(p, 0, 1, -m.b, atMost(y, 1));
        m.finish();
        m.clockValue(y) = 2;
        expectCandidates(m.candidates(10), {{{m.initiator}, 0, 10}});
    }
}

TEST(WalkerGuards, DelayBoundAndRates)
{
    WalkerModel m;
    const uint32_t x = m.clock("x");
    Process& p = m.process("P");
    Edge* e = m.edge(p, 0, 1, 0, atLeast(x, 5));
    Edge* f = m.edge(p, 0, 1, 0, nullptr, std::make_shared<Constant>(0));
    (void)f;
    m.finish();
    EXPECT_TRUE(m.candidates(-1).empty());  // an invariant already broken
    EXPECT_TRUE(m.candidates(4.5).empty());
    expectCandidates(m.candidates(5), {{{e}, 5, 5}});
    m.walker->clockRates()[x] = 2.0;
    expectCandidates(m.candidates(5), {{{e}, 2.5, 5}});
}

TEST(WalkerCommitted, OnlyCandidatesLeavingACommittedLocationRemain)
{
    WalkerModel m;
    const int32_t c = m.channel("c", false);
    Process& free = m.process("F");
    Edge* lone = m.edge(free, 0, 1, 0);
    Edge* sendFree = m.edge(free, 0, 1, c);
    Process& held = m.process("H", 2, {0});
    Edge* receiveHeld = m.edge(held, 0, 1, -c);
    Process& other = m.process("O");
    Edge* receiveFree = m.edge(other, 0, 1, -c);
    m.finish();
    expectCandidates(m.candidates(0),
                     {{{lone}, 0, 0}, {{sendFree, receiveHeld}, 0, 0}, {{sendFree, receiveFree}, 0, 0}});
    expectCandidates(m.candidates(0, true), {{{sendFree, receiveHeld}, 0, 0}});

    // The only candidate, not committed: dropped.
    m.state->setLocation(static_cast<uint32_t>(held.number), held.locations[1]);
    m.state->setLocation(static_cast<uint32_t>(other.number), other.locations[1]);
    EXPECT_TRUE(m.candidates(0, true).empty());
    expectCandidates(m.candidates(0), {{{lone}, 0, 0}});
}

TEST(WalkerErrors, AnEvaluationErrorPropagatesAndEmptiesTheList)
{
    WalkerModel m;
    Process& p = m.process("P");
    m.edge(p, 0, 1, 0);
    Process& q = m.process("Q");
    m.edge(q, 1, 0, 0, nullptr, std::make_shared<model_testing::FailingExpression>());
    m.finish();
    std::vector<CandidateTransition>& list = m.candidates(1);
    EXPECT_EQ(list.size(), 1u);
    m.state->setLocation(static_cast<uint32_t>(q.number), q.locations[1]);
    EXPECT_THROW(m.candidates(1), CannotEvaluateExpression);
    EXPECT_TRUE(list.empty());
}

}  // namespace
