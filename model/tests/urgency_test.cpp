// The urgency questions of discrete states: whether an urgent synchronisation is enabled,
// and whether a transition must be taken without delay.
#include "edge_testing.h"
#include "system_fixture.h"

#include "model/discrete_state.h"
#include "model/evaluation_context.h"
#include "model/location_vector_table.h"
#include "model/process.h"
#include "model/system.h"
#include "model/transition.h"
#include "model/urgency_cache.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using model_testing::CountingExpression;
using model_testing::makeEdge;

constexpr int32_t kUrgent = 1;     // urgent binary u
constexpr int32_t kPlain = 2;      // plain binary c
constexpr int32_t kBroadcast = 3;  // urgent broadcast ub

// The cache asked by the entries of a table of location vectors, as the delay stage asks it
// by the table it keeps for its other facts of the vectors.
class CacheByTable
{
public:
    explicit CacheByTable(unsigned entryBits) : cache(entryBits), table(entryBits) {}

    bool urgentSyncEnabled(const DiscreteState& s)
    {
        table.adopt(*s.system, s.locations.size());
        bool found = false;
        const Location* const* locations = s.locations.data();
        const size_t entry = table.find(locations, LocationVectorTable::hashOf(locations, s.locations.size()), found);
        if (!found) {
            cache.forget(entry);
        }
        return cache.urgentSyncEnabledAt(s, entry);
    }

private:
    UrgencyCache cache;
    LocationVectorTable table;
};

// Processes P, Q and R (slots 0, 1, 2), each with an ordinary location 0, a committed
// location 1 and an urgent location 2. Edges are added per test, then the processes are
// analysed.
class UrgencyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system->addChannel(true, false, "u");
        system->addChannel(false, false, "c");
        system->addChannel(true, true, "ub");
        addProcesses();
    }

    void addProcesses()
    {
        system->reserveLocations(9);
        for (const char* name : {"P", "Q", "R"}) {
            auto process = std::make_shared<Process>(name, "T", 3);
            system->addProcess(process, false);
            model_testing::addLocation(*system, *process, 0, "ordinary");
            model_testing::addLocation(*system, *process, 1, "committed", true);
            model_testing::addLocation(*system, *process, 2, "urgent", false, true);
            process->initialLocation = process->locations[0];
            processes.push_back(process);
        }
    }

    Location* at(size_t process, size_t location) { return processes[process]->locations[location]; }

    // An edge of `process` from its location `location` to itself.
    std::shared_ptr<Edge> edge(size_t process, size_t location, int32_t code, int32_t guard = 1)
    {
        auto e = makeEdge(at(process, location), at(process, location), code, std::make_shared<Constant>(guard));
        processes[process]->pendingEdges.push_back(e);
        return e;
    }

    // Analyses the processes and places every one in its ordinary location.
    DiscreteState state()
    {
        for (auto& process : processes) {
            process->analyseReadWrite(*system, true);
        }
        DiscreteState s(*system);
        for (uint32_t slot = 0; slot < 3; ++slot) {
            s.setLocation(slot, at(slot, 0));
        }
        return s;
    }

    // Up to maxEdges - 1 random edges on the given channel codes, each sent or received with a
    // true or false guard, then every placement of the three processes against a brute force
    // over pairs of slots: an enabled broadcast send, or an enabled urgent binary send with an
    // enabled receiver of the same channel in another slot.
    template <size_t N, typename UrgentBinary>
    void checkRandomEdges(std::mt19937& random, const int32_t (&codes)[N], size_t maxEdges, UrgentBinary isUrgentBinary,
                          int32_t broadcast, int round)
    {
        struct Made
        {
            size_t process;
            size_t location;
            int32_t code;
            int32_t guard;
        };
        std::vector<Made> made;
        const size_t count = random() % maxEdges;
        for (size_t e = 0; e < count; ++e) {
            const int32_t channel = codes[random() % N];
            const Made m{random() % 3, random() % 3, random() % 2 == 0 ? channel : -channel, random() % 4 == 0 ? 0 : 1};
            edge(m.process, m.location, m.code, m.guard);
            made.push_back(m);
        }
        DiscreteState s = state();
        // The cache sees every placement twice: once to plan it, once from its entry. A
        // second one asks by the entries of a table of four vectors, which evict one another.
        CacheByTable cache(8);
        CacheByTable byEntry(2);
        for (size_t placement = 0; placement < 2 * 27; ++placement) {
            const size_t where[] = {placement % 3, placement / 3 % 3, placement / 9 % 3};
            for (uint32_t slot = 0; slot < 3; ++slot) {
                s.setLocation(slot, at(slot, where[slot]));
            }
            bool expected = false;
            for (const Made& a : made) {
                if (a.location != where[a.process] || a.guard == 0) {
                    continue;
                }
                expected = expected || a.code == broadcast;
                for (const Made& b : made) {
                    expected = expected || (isUrgentBinary(a.code) && b.code == -a.code && b.process != a.process &&
                                            b.location == where[b.process] && b.guard != 0);
                }
            }
            ASSERT_EQ(s.urgentSyncEnabled(), expected) << "round " << round << " placement " << placement;
            ASSERT_EQ(cache.urgentSyncEnabled(s), expected) << "round " << round << " placement " << placement;
            ASSERT_EQ(byEntry.urgentSyncEnabled(s), expected) << "round " << round << " placement " << placement;
        }
    }

    // Rounds of checkRandomEdges on a fresh system each, over the fixture's channels.
    template <size_t N>
    void randomRounds(std::mt19937& random, const int32_t (&channels)[N], size_t maxEdges, int rounds)
    {
        for (int round = 0; round < rounds; ++round) {
            system = std::make_shared<System>();
            processes.clear();
            SetUp();
            checkRandomEdges(
                random, channels, maxEdges, [](int32_t code) { return code == kUrgent; }, kBroadcast, round);
        }
    }

    std::shared_ptr<System> system = std::make_shared<System>();
    std::vector<std::shared_ptr<Process>> processes;
};

TEST_F(UrgencyTest, SendAndReceiveInTwoSlots)
{
    edge(0, 0, kUrgent);
    edge(2, 0, -kUrgent);
    DiscreteState s = state();
    EXPECT_TRUE(s.urgentSyncEnabled());
    // An inactive slot between the partners is skipped.
    s.setLocation(1, nullptr);
    EXPECT_TRUE(s.urgentSyncEnabled());
    // Without the receiver nothing is enabled.
    s.setLocation(2, nullptr);
    EXPECT_FALSE(s.urgentSyncEnabled());
    s.setLocation(0, nullptr);
    EXPECT_FALSE(s.urgentSyncEnabled());
}

TEST_F(UrgencyTest, OnlySlotsInTheMaskAreConsidered)
{
    edge(0, 0, kUrgent);
    edge(2, 0, -kUrgent);
    DiscreteState s = state();
    EvaluationContext context(&s, nullptr);
    const uint8_t all[] = {1, 1, 1};
    const uint8_t withoutReceiver[] = {1, 1, 0};
    EXPECT_TRUE(s.urgentSyncEnabled(context, nullptr));
    EXPECT_TRUE(s.urgentSyncEnabled(context, all));
    EXPECT_FALSE(s.urgentSyncEnabled(context, withoutReceiver));
}

TEST_F(UrgencyTest, PartnersMustHaveTrueGuards)
{
    edge(0, 0, kUrgent, 0);
    edge(1, 0, -kUrgent);
    edge(1, 1, kUrgent);
    edge(2, 1, -kUrgent, 0);
    DiscreteState s = state();
    EXPECT_FALSE(s.urgentSyncEnabled());  // P's send is disabled
    s.setLocation(1, at(1, 1));
    s.setLocation(2, at(2, 1));
    EXPECT_FALSE(s.urgentSyncEnabled());  // R's receive is disabled
    s.setLocation(0, at(0, 1));           // P offers nothing there
    s.setLocation(2, at(2, 0));           // R offers nothing there
    EXPECT_FALSE(s.urgentSyncEnabled());
}

TEST_F(UrgencyTest, SendAndReceiveInOneSlotNeverPair)
{
    edge(0, 0, kUrgent);
    edge(0, 0, -kUrgent);
    EXPECT_FALSE(state().urgentSyncEnabled());
}

TEST_F(UrgencyTest, PlainChannelsAreNotUrgent)
{
    edge(0, 0, kPlain);
    edge(1, 0, -kPlain);
    EXPECT_FALSE(state().urgentSyncEnabled());
}

TEST_F(UrgencyTest, EnabledUrgentBroadcastSend)
{
    edge(0, 0, kBroadcast, 0);
    edge(1, 0, kBroadcast);
    DiscreteState s = state();
    EXPECT_TRUE(s.urgentSyncEnabled());
    s.setLocation(1, at(1, 1));
    EXPECT_FALSE(s.urgentSyncEnabled());
}

// Random edges on the three channels, every placement of the processes against a brute
// force over pairs of slots: many slots that only receive, receivers without a sender,
// senders whose partner's guard fails, a slot with urgent edges of both directions.
TEST_F(UrgencyTest, RandomEdgesAgreeWithBruteForce)
{
    std::mt19937 random(7);
    const int32_t channels[] = {kUrgent, kPlain, kBroadcast};
    randomRounds(random, channels, 7, 120);
}

// Many urgent edges in each placement, more than a question keeps the answers of: the answers
// stay those of the brute force.
TEST_F(UrgencyTest, ManyEdgesAgreeWithBruteForce)
{
    std::mt19937 random(16);
    const int32_t channels[] = {kUrgent, kPlain};
    randomRounds(random, channels, 90, 30);
}

// A sender in the first slot meets the receivers of both other slots, and the question reads
// one state throughout: its code and guard are evaluated once per question, each receiver's
// guard once. The second slot's twenty receivers fill the answers a question keeps, so the
// third slot's receiver is asked without keeping its answer.
TEST_F(UrgencyTest, AnEdgeMetInSeveralPairsIsEvaluatedOnce)
{
    auto senderCode = std::make_shared<CountingExpression>(kUrgent);
    auto senderGuard = std::make_shared<CountingExpression>(1);
    auto sender = edge(0, 0, kUrgent);
    sender->setSync(senderCode, sender->syncCodes, QORL::expression_t());
    sender->setGuard(senderGuard, senderGuard, QORL::expression_t());
    std::vector<std::shared_ptr<CountingExpression>> closed;
    for (int k = 0; k < 20; ++k) {
        closed.push_back(std::make_shared<CountingExpression>(0));
        edge(1, 0, -kUrgent)->setGuard(closed.back(), closed.back(), QORL::expression_t());
    }
    auto lastGuard = std::make_shared<CountingExpression>(0);
    edge(2, 0, -kUrgent)->setGuard(lastGuard, lastGuard, QORL::expression_t());
    DiscreteState s = state();
    EXPECT_FALSE(s.urgentSyncEnabled());
    EXPECT_EQ(senderCode->evaluations, 1);
    EXPECT_EQ(senderGuard->evaluations, 1);
    for (const auto& guard : closed) {
        EXPECT_EQ(guard->evaluations, 1);
    }
    EXPECT_EQ(lastGuard->evaluations, 1);
    // A new question asks again.
    lastGuard->value = 1;
    EXPECT_TRUE(s.urgentSyncEnabled());
    EXPECT_EQ(senderCode->evaluations, 2);
    EXPECT_EQ(lastGuard->evaluations, 2);
}

// The cache asks exactly the guards and codes the question asks, on states it plans and on
// states it finds kept: random edges whose guards and codes count their evaluations, every
// placement three times, the counts of each question against those of the cache's.
TEST_F(UrgencyTest, CacheAsksWhatTheQuestionAsks)
{
    std::mt19937 random(23);
    const int32_t channels[] = {kUrgent, kPlain, kBroadcast};
    for (int round = 0; round < 60; ++round) {
        system = std::make_shared<System>();
        processes.clear();
        SetUp();
        std::vector<std::shared_ptr<CountingExpression>> counted;
        const size_t count = random() % 10;
        for (size_t e = 0; e < count; ++e) {
            const int32_t channel = channels[random() % 3];
            const int32_t code = random() % 2 == 0 ? channel : -channel;
            auto made = edge(random() % 3, random() % 3, code);
            counted.push_back(std::make_shared<CountingExpression>(random() % 3 == 0 ? 0 : 1));
            made->setGuard(counted.back(), counted.back(), QORL::expression_t());
            counted.push_back(std::make_shared<CountingExpression>(code));
            made->setSync(counted.back(), made->syncCodes, QORL::expression_t());
        }
        DiscreteState s = state();
        CacheByTable cache(8);
        for (size_t placement = 0; placement < 3 * 27; ++placement) {
            for (uint32_t slot = 0; slot < 3; ++slot) {
                s.setLocation(slot, at(slot, placement / (slot == 0 ? 1 : slot == 1 ? 3 : 9) % 3));
            }
            std::vector<int> before;
            for (const auto& c : counted) {
                before.push_back(c->evaluations);
            }
            const bool expected = s.urgentSyncEnabled();
            std::vector<int> asked;
            for (size_t k = 0; k < counted.size(); ++k) {
                asked.push_back(counted[k]->evaluations - before[k]);
                before[k] = counted[k]->evaluations;
            }
            ASSERT_EQ(cache.urgentSyncEnabled(s), expected) << "round " << round << " placement " << placement;
            for (size_t k = 0; k < counted.size(); ++k) {
                ASSERT_EQ(counted[k]->evaluations - before[k], asked[k])
                    << "round " << round << " placement " << placement << " expression " << k;
            }
        }
    }
}

// Urgent binary channels far apart among many plain ones: two share a word of 64 channels'
// positions modulo 64 (u at 0, v at 64), two lie beyond the first 256 channels (w at 300,
// x at 364, again 64 apart), so that sets of different channels may look alike in a summary
// and only the exact sets decide. Random edges against the brute force over pairs of slots.
TEST_F(UrgencyTest, FarApartChannelsAgreeWithBruteForce)
{
    const int32_t u = 1;
    const int32_t v = 65;
    const int32_t w = 301;
    const int32_t x = 365;
    const int32_t plain = 2;
    const int32_t broadcast = 3;
    const int32_t codes[] = {u, v, w, x, plain, broadcast};
    const auto isUrgentBinary = [&](int32_t code) { return code == u || code == v || code == w || code == x; };
    std::mt19937 random(150);
    for (int round = 0; round < 150; ++round) {
        system = std::make_shared<System>();
        processes.clear();
        for (int32_t id = 1; id <= x; ++id) {
            const bool urgent = isUrgentBinary(id) || id == broadcast;
            system->addChannel(urgent, id == broadcast, "k" + std::to_string(id));
        }
        addProcesses();
        checkRandomEdges(random, codes, 8, isUrgentBinary, broadcast, round);
    }
}

// hasCommitted and hasUrgentOrCommitted look only at the slots the system lists once it
// has computed them, and at every slot of a system that grew since or never computed them.
// Processes of kinds in a table, every placement of them, against a look at every slot.
TEST(UrgencySlots, AgreeWithEverySlot)
{
    enum Kind { plain, committed, urgent, both };
    struct Case
    {
        const char* name;
        std::vector<Kind> statics;
        bool compute;                // computeUrgencySlots after the static processes
        std::vector<Kind> grown;     // static processes added after that
        std::vector<Kind> dynamics;  // dynamic processes
    };
    const std::vector<Case> cases = {
        {"no urgency anywhere", {plain, plain}, true, {}, {}},
        {"one committed process among plain ones", {plain, committed, plain}, true, {}, {}},
        {"urgent and committed apart", {urgent, plain, committed}, true, {}, {}},
        {"both in one process", {plain, both}, true, {}, {}},
        {"never computed", {committed, urgent, plain}, false, {}, {}},
        {"grown after computing", {plain, plain}, true, {committed, urgent}, {}},
        {"dynamic processes", {plain, urgent}, true, {}, {committed, plain}},
    };
    for (const Case& c : cases) {
        auto system = std::make_shared<System>();
        const size_t count = c.statics.size() + c.grown.size() + c.dynamics.size();
        system->reserveLocations(2 * count);
        // Each process: location 0 ordinary, location 1 of its kind.
        const auto add = [&](Kind kind, bool dynamic) {
            auto process = std::make_shared<Process>(
                "P" + std::to_string(system->layout().processes.size() + system->dynamicParts().processes.size()), "T",
                2);
            system->addProcess(process, dynamic);
            model_testing::addLocation(*system, *process, 0, "ordinary");
            model_testing::addLocation(*system, *process, 1, "special", kind == committed || kind == both,
                                       kind == urgent || kind == both);
            process->initialLocation = process->locations[0];
            return process;
        };
        std::vector<std::shared_ptr<Process>> slots;
        for (const Kind kind : c.statics) {
            slots.push_back(add(kind, false));
        }
        if (c.compute) {
            system->computeUrgencySlots();
        }
        for (const Kind kind : c.grown) {
            slots.push_back(add(kind, false));
        }
        for (const Kind kind : c.dynamics) {
            slots.push_back(add(kind, true));
        }
        DiscreteState s(*system);
        ASSERT_EQ(s.locations.size(), slots.size()) << c.name;
        // Each slot inactive, ordinary or special: every combination.
        size_t placements = 1;
        for (size_t k = 0; k < slots.size(); ++k) {
            placements *= 3;
        }
        for (size_t placement = 0; placement < placements; ++placement) {
            size_t rest = placement;
            bool anyCommitted = false;
            bool anyUrgentOrCommitted = false;
            for (size_t slot = 0; slot < slots.size(); ++slot, rest /= 3) {
                Location* location = rest % 3 == 0 ? nullptr : slots[slot]->locations[rest % 3 - 1];
                s.setLocation(static_cast<uint32_t>(slot), location);
                anyCommitted = anyCommitted || (location != nullptr && location->committed());
                anyUrgentOrCommitted =
                    anyUrgentOrCommitted || (location != nullptr && (location->committed() || location->urgent()));
            }
            ASSERT_EQ(s.hasCommitted(), anyCommitted) << c.name << ", placement " << placement;
            ASSERT_EQ(s.hasUrgentOrCommitted(), anyUrgentOrCommitted) << c.name << ", placement " << placement;
        }
    }
}

TEST(UrgencyWithoutUrgentChannels, AnswersWithoutEvaluatingGuards)
{
    auto h = model_testing::buildHandBuiltSystem();
    h.system->channels[0].urgent = false;
    h.system->urgentCount = 0;
    auto guard = std::make_shared<CountingExpression>(1);
    h.a->addUrgentBroadcastEdge(makeEdge(h.a, h.a, 2, guard));
    DiscreteState s(*h.system);
    s.setLocation(0, h.a);
    s.setLocation(1, h.c);
    EXPECT_FALSE(s.urgentSyncEnabled());
    EXPECT_EQ(guard->evaluations, 0);
}

TEST_F(UrgencyTest, UrgentTransitions)
{
    struct Case
    {
        const char* name;
        size_t source;  // location of the first edge: 0 ordinary, 1 committed, 2 urgent
        int32_t code;
        int32_t firstGuard;
        int32_t partnerGuard;  // -1: no partner edge
        bool urgent;
        size_t partnerSource = 0;  // the same for the partner's location
    };
    // Whichever side's location stops time, the synchronisation is forced there.
    const std::vector<Case> cases = {
        {"tau from committed", 1, 0, 1, -1, true},
        {"tau from urgent", 2, 0, 0, -1, true},
        {"tau from ordinary", 0, 0, 1, -1, false},
        {"plain send from committed", 1, kPlain, 0, 1, true},
        {"plain send from ordinary", 0, kPlain, 1, 1, false},
        {"plain receive from committed", 1, -kPlain, 1, 1, true},
        {"plain send to a committed receiver", 0, kPlain, 1, 1, true, 1},
        {"plain send to an urgent receiver", 0, kPlain, 1, 1, true, 2},
        {"urgent send", 0, kUrgent, 1, 1, true},
        {"urgent send, sender disabled", 0, kUrgent, 0, 1, false},
        {"urgent send, receiver disabled", 0, kUrgent, 1, 0, false},
        {"urgent receive first", 0, -kUrgent, 1, 1, true},
        {"urgent receive first, disabled", 0, -kUrgent, 0, 1, false},
        {"urgent broadcast, receiver disabled", 0, kBroadcast, 1, 0, true},
        {"urgent broadcast, sender disabled", 0, kBroadcast, 0, 1, false},
    };
    DiscreteState s = state();
    for (const Case& c : cases) {
        auto first = makeEdge(at(0, c.source), at(0, 0), c.code, std::make_shared<Constant>(c.firstGuard));
        auto partner = makeEdge(at(1, c.partnerSource), at(1, 0), -c.code, std::make_shared<Constant>(c.partnerGuard));
        Edge* edges[] = {first.get(), c.partnerGuard < 0 ? nullptr : partner.get(), nullptr};
        EXPECT_EQ(s.isUrgentTransition(Transition(edges)), c.urgent) << c.name;
    }
}

TEST_F(UrgencyTest, GuardsStopAtTheFirstFalseOne)
{
    DiscreteState s = state();
    auto firstGuard = std::make_shared<CountingExpression>(1);
    auto secondGuard = std::make_shared<CountingExpression>(0);
    auto thirdGuard = std::make_shared<CountingExpression>(1);
    auto first = makeEdge(at(0, 0), at(0, 0), -kUrgent, firstGuard);
    auto second = makeEdge(at(1, 0), at(1, 0), kUrgent, secondGuard);
    auto third = makeEdge(at(2, 0), at(2, 0), kUrgent, thirdGuard);
    Edge* edges[] = {first.get(), second.get(), third.get(), nullptr};
    EXPECT_FALSE(s.isUrgentTransition(Transition(edges)));
    EXPECT_EQ(firstGuard->evaluations, 1);
    EXPECT_EQ(secondGuard->evaluations, 1);
    EXPECT_EQ(thirdGuard->evaluations, 0);
}

}  // namespace
