// The transition filters: which edge combinations a state offers, in which order, and the
// failure when a broadcast has too many receiver combinations.
#include "network_testing.h"

#include "base/exceptions.h"
#include "pipeline/keys.h"
#include "pipeline/transition_filter.h"

#include "model/basic_expressions.h"
#include "model/evaluation_context.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using namespace pipeline_testing;
using pipeline::CSPTransitionFilter;
using pipeline::TransitionFilter;

using Edges = std::vector<std::vector<Edge*>>;

template <typename Filter = TransitionFilter>
struct Wired
{
    Filter filter;
    RecordingSink sink;

    explicit Wired(Network& network)
    {
        network.analyse();
        pipeline::send(filter, pipeline::key::SYSTEM, network.system.get());
        filter.init();
        filter.connect(&sink);
    }
};

TEST(TransitionFilter, BroadcastCombinesReceiversLowestProcessFastest)
{
    Network n(4, 1);
    const int32_t go = n.channel("go", true);
    Edge* sender = n.edge(0, 0, 0, go);
    Edge* r1[] = {n.edge(1, 0, 0, -go), n.edge(1, 0, 0, -go)};
    Edge* r2 = n.edge(2, 0, 0, -go);
    Edge* r3[] = {n.edge(3, 0, 0, -go), n.edge(3, 0, 0, -go), n.edge(3, 0, 0, -go)};
    Wired w(n);
    StateHandle s(n.state());
    w.sink.answer = false;  // only the answer to the end marker counts
    EXPECT_FALSE(w.filter.put(s.get()));

    Edges expected;
    for (int k = 0; k < 6; ++k) {
        expected.push_back({sender, r1[k % 2], r2, r3[k / 2]});
    }
    EXPECT_EQ(w.sink.transitions(), expected);
    ASSERT_EQ(w.sink.seen.size(), 7U);
    EXPECT_TRUE(w.sink.seen.back().end);
    for (const auto& seen : w.sink.seen) {
        EXPECT_EQ(seen.state, s.get()) << "every successor carries the source state";
        EXPECT_EQ(seen.condition, nullptr);
    }
}

TEST(TransitionFilter, BroadcastWithoutReceiversAndSenderOwnReceiversAlone)
{
    Network n(2, 1);
    const int32_t go = n.channel("go", true);
    Edge* sender = n.edge(0, 0, 0, go);
    n.edge(0, 0, 0, -go);  // the sender's own process never receives its broadcast
    Wired w(n);
    StateHandle s(n.state());
    EXPECT_TRUE(w.filter.put(s.get()));
    EXPECT_EQ(w.sink.transitions(), Edges({{sender}}));
}

TEST(TransitionFilter, BroadcastCombinationOverflowNamesStateAndChannel)
{
    Network n(34, 1);
    const int32_t go = n.channel("go", true);
    n.edge(0, 0, 0, go);
    for (size_t p = 1; p < 34; ++p) {
        n.edge(p, 0, 0, -go);
        n.edge(p, 0, 0, -go);
    }
    Wired w(n);
    StateHandle s(n.state());
    try {
        w.filter.put(s.get());
        FAIL() << "2^33 combinations fit no 32-bit count";
    } catch (const SuccessorException& e) {
        EXPECT_STREQ(e.what(), "$Combinatorial_explosion_caused_overflow");
        EXPECT_STREQ(e.getName(), "go");
        EXPECT_NE(std::string(e.getState()).find("P33.L0"), std::string::npos) << e.getState();
    }
    EXPECT_TRUE(w.sink.seen.empty()) << "no end marker after the failure";
}

TEST(TransitionFilter, CommittedLocationRestrictsWhatIsOffered)
{
    Network n(3, 2, {}, {1});
    const int32_t c = n.channel("c", false);
    Edge* committedInternal = n.edge(0, 1, 0, 0);
    Edge* committedSend = n.edge(0, 1, 0, c);
    Edge* otherInternal = n.edge(1, 0, 0, 0);
    Edge* otherReceive = n.edge(1, 0, 0, -c);
    Edge* otherSend = n.edge(1, 0, 0, c);
    Edge* thirdReceive = n.edge(2, 0, 0, -c);
    Wired w(n);

    StateHandle committed(n.state({1, 0, 0}));
    w.filter.put(committed.get());
    EXPECT_EQ(w.sink.transitions(),
              Edges({{committedInternal}, {committedSend, otherReceive}, {committedSend, thirdReceive}}))
        << "P1's internal edge and its hand-shake with P2 need no committed process";

    w.sink.seen.clear();
    StateHandle noneCommitted(n.state({0, 0, 0}));
    w.filter.put(noneCommitted.get());
    EXPECT_EQ(w.sink.transitions(), Edges({{otherInternal}, {otherSend, thirdReceive}}));
}

TEST(TransitionFilter, CommittedRuleForBroadcastLooksAtSenderAndReceivers)
{
    Network n(3, 2, {}, {1});
    const int32_t go = n.channel("go", true);
    Edge* send = n.edge(0, 0, 0, go);
    Edge* committedReceive = n.edge(1, 1, 1, -go);
    n.edge(2, 1, 0, 0);  // keeps P2 committed but offers no receiver
    Wired w(n);

    StateHandle receiverCommitted(n.state({0, 1, 0}));
    w.filter.put(receiverCommitted.get());
    EXPECT_EQ(w.sink.transitions(), Edges({{send, committedReceive}}));

    w.sink.seen.clear();
    StateHandle neither(n.state({0, 0, 1}));
    w.filter.put(neither.get());
    EXPECT_EQ(w.sink.transitions().size(), 1U) << "only P2's committed internal edge";
}

TEST(TransitionFilter, EdgesOfOneProcessNeverSynchronise)
{
    Network n(2, 1);
    const int32_t c = n.channel("c", false);
    Edge* send0 = n.edge(0, 0, 0, c);
    n.edge(0, 0, 0, -c);
    Wired w(n);
    StateHandle s(n.state());
    w.filter.put(s.get());
    EXPECT_TRUE(w.sink.transitions().empty());

    // A partner in another process does synchronise with it.
    Network m(2, 1);
    const int32_t d = m.channel("c", false);
    Edge* send = m.edge(0, 0, 0, d);
    m.edge(0, 0, 0, -d);
    Edge* receive = m.edge(1, 0, 0, -d);
    Wired v(m);
    StateHandle t(m.state());
    v.filter.put(t.get());
    EXPECT_EQ(v.sink.transitions(), Edges({{send, receive}}));
    (void)send0;
}

TEST(TransitionFilter, OrderIsInternalEdgesThenChannelsByIdThenSendersAndReceivers)
{
    Network n(3, 1);
    const int32_t a = n.channel("a", false);
    const int32_t b = n.channel("b", false);
    Edge* sendB = n.edge(0, 0, 0, b);
    Edge* tau1 = n.edge(1, 0, 0, 0);
    Edge* sendA0 = n.edge(1, 0, 0, a);
    Edge* receiveB = n.edge(1, 0, 0, -b);
    Edge* tau0 = n.edge(2, 0, 0, 0);
    Edge* sendA1 = n.edge(2, 0, 0, a);
    Edge* receiveA = n.edge(0, 0, 0, -a);
    // A disabled edge is never offered.
    n.edge(2, 0, 0, 0, std::make_shared<Constant>(0));
    Wired w(n);
    StateHandle s(n.state());
    w.filter.put(s.get());
    EXPECT_EQ(w.sink.transitions(), Edges({{tau1}, {tau0}, {sendA0, receiveA}, {sendA1, receiveA}, {sendB, receiveB}}));
}

TEST(TransitionFilter, NoEnabledEdgeSendsOnlyTheEndMarker)
{
    Network n(2, 1);
    n.edge(0, 0, 0, 0, std::make_shared<Constant>(0));
    Wired w(n);
    StateHandle s(n.state());
    for (bool answer : {true, false}) {
        w.sink.seen.clear();
        w.sink.answer = answer;
        EXPECT_EQ(w.filter.put(s.get()), answer);
        ASSERT_EQ(w.sink.seen.size(), 1U);
        EXPECT_TRUE(w.sink.seen[0].end);
        EXPECT_EQ(w.sink.seen[0].state, s.get());
    }
}

TEST(TransitionFilter, SlotWithoutLocationIsSkipped)
{
    Network n(3, 1);
    const int32_t c = n.channel("c", false);
    Edge* send = n.edge(0, 0, 0, c);
    n.edge(1, 0, 0, -c);
    Edge* receive = n.edge(2, 0, 0, -c);
    Wired w(n);
    StateHandle s(n.state());
    s->setLocation(1, nullptr);
    w.filter.put(s.get());
    EXPECT_EQ(w.sink.transitions(), Edges({{send, receive}}));
}

class OddOnly : public TransitionFilter
{
public:
    bool acceptsSync(int32_t sync) override { return sync % 2 != 0; }
};

TEST(TransitionFilter, AcceptsSyncDropsEdgesAndInitRebuilds)
{
    Network n(2, 1);
    const int32_t c = n.channel("c", false);
    const int32_t d = n.channel("d", false);
    Edge* sendC = n.edge(0, 0, 0, c);
    n.edge(0, 0, 0, d);
    Edge* receiveC = n.edge(1, 0, 0, -c);
    n.edge(1, 0, 0, -d);
    n.edge(1, 0, 0, 0);  // value 0 is even too
    Wired<OddOnly> w(n);
    StateHandle s(n.state());
    w.filter.put(s.get());
    EXPECT_EQ(w.sink.transitions(), Edges({{sendC, receiveC}}));

    w.sink.seen.clear();
    w.filter.init();
    w.filter.put(s.get());
    EXPECT_EQ(w.sink.transitions(), Edges({{sendC, receiveC}}));
}

TEST(CSPTransitionFilter, AllProcessesWithTheChannelTakePart)
{
    Network n(3, 1);
    const int32_t c = n.channel("c", false);
    const int32_t solo = n.channel("solo", false);
    Edge* a[] = {n.edge(0, 0, 0, c), n.edge(0, 0, 0, c)};
    Edge* b = n.edge(1, 0, 0, c);
    Edge* alone = n.edge(2, 0, 0, solo);
    for (size_t p = 0; p < 3; ++p) {
        n.processes[p]->addCspChannel(*n.system, p < 2 ? c : solo);
    }
    Wired<CSPTransitionFilter> w(n);
    StateHandle s(n.state());
    w.filter.put(s.get());
    EXPECT_EQ(w.sink.transitions(), Edges({{alone}, {a[0], b}, {a[1], b}}))
        << "a channel only one process has is an internal edge";

    // A third process with c in its set but no enabled edge on it blocks the channel.
    n.processes[2]->addCspChannel(*n.system, c);
    w.filter.init();
    w.sink.seen.clear();
    w.filter.put(s.get());
    EXPECT_EQ(w.sink.transitions(), Edges({{alone}}));
}

// The transitions of a state by brute force over all edge combinations, as sorted edge
// lists: internal edges, pairs of a sender and a receiver of another process on a
// hand-shake channel, and a broadcast sender with one enabled receiver of every other
// process that has one; under a committed location, one taking part must be committed.
std::vector<std::vector<Edge*>> bruteForce(Network& n, const std::vector<size_t>& at, SymbolicState* state)
{
    SymbolicEvalContext context(state);
    struct Enabled
    {
        Edge* edge;
        size_t process;
        int32_t sync;
    };
    std::vector<Enabled> enabled;
    bool committed = false;
    for (size_t p = 0; p < at.size(); ++p) {
        committed = committed || n.at(p, at[p])->committed();
        for (const auto& e : n.processes[p]->outgoing[at[p]]) {
            if (e->guard->evaluate(context) != 0) {
                enabled.push_back({e.get(), p, e->sync->evaluate(context)});
            }
        }
    }
    auto allowed = [&](const std::vector<Edge*>& edges) {
        if (!committed) {
            return true;
        }
        return std::any_of(edges.begin(), edges.end(), [](Edge* e) { return e->source->committed(); });
    };
    std::vector<std::vector<Edge*>> out;
    for (const Enabled& s : enabled) {
        if (s.sync == 0) {
            if (allowed({s.edge})) out.push_back({s.edge});
            continue;
        }
        if (s.sync < 0) continue;
        if (!n.system->channels[static_cast<size_t>(s.sync - 1)].broadcast) {
            for (const Enabled& r : enabled) {
                if (r.sync == -s.sync && r.process != s.process && allowed({s.edge, r.edge})) {
                    out.push_back({s.edge, r.edge});
                }
            }
            continue;
        }
        std::vector<std::vector<Edge*>> combos{{s.edge}};
        for (size_t q = 0; q < at.size(); ++q) {
            std::vector<Edge*> mine;
            for (const Enabled& r : enabled) {
                if (r.process == q && q != s.process && r.sync == -s.sync) mine.push_back(r.edge);
            }
            if (mine.empty()) continue;
            std::vector<std::vector<Edge*>> grown;
            for (const auto& c : combos) {
                for (Edge* r : mine) {
                    grown.push_back(c);
                    grown.back().push_back(r);
                }
            }
            combos = std::move(grown);
        }
        for (const auto& c : combos) {
            if (allowed(c)) out.push_back(c);
        }
    }
    return out;
}

// A guard of fixed value that is no Constant: the filter must evaluate it on each state.
class OpaqueGuard : public TrivialExpression
{
public:
    explicit OpaqueGuard(int32_t value) : value(value) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext&) override { return value; }
    std::ostream& print(std::ostream& os) const override { return os << "opaque(" << value << ')'; }

private:
    int32_t value;
};

// A guard that reads the state: process `process` is in location 0.
class AtFirstLocation : public TrivialExpression
{
public:
    explicit AtFirstLocation(uint32_t process) : process(process) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override
    {
        return context.discrete->getLocation(process)->number == 0 ? 1 : 0;
    }
    std::ostream& print(std::ostream& os) const override { return os << "P" << process << ".L0"; }

private:
    uint32_t process;
};

// Several states through one filter, each against the brute force: what one put leaves in
// the channel slices never shows in the next. Some guards read the state, and some edges
// share their guard object with the edge drawn before them, in the same process or another
// (the instances of a select share a guard that does not read the select value): a guard's
// answer is the state's, and a shared one is asked on each state anew.
TEST(TransitionFilter, RandomNetworksAgreeWithBruteForce)
{
    std::mt19937 random(43);
    for (int round = 0; round < 150; ++round) {
        const size_t processes = 2 + random() % 3;
        Network n(processes, 2, {}, {1});
        const int32_t channels = 1 + static_cast<int32_t>(random() % 3);
        for (int32_t c = 0; c < channels; ++c) {
            n.channel("c" + std::to_string(c), random() % 2 == 0);
        }
        std::shared_ptr<Expression> lastGuard;
        for (size_t p = 0; p < processes; ++p) {
            for (size_t l = 0; l < 2; ++l) {
                const size_t edges = random() % 4;
                for (size_t e = 0; e < edges; ++e) {
                    const int32_t channel = static_cast<int32_t>(random() % (channels + 1));
                    const int32_t code = channel == 0 ? 0 : (random() % 2 == 0 ? channel : -channel);
                    const int32_t enabled = random() % 4 == 0 ? 0 : 1;
                    std::shared_ptr<Expression> guard;
                    switch (random() % 4) {
                    case 0: guard = std::make_shared<Constant>(enabled); break;
                    case 1: guard = std::make_shared<OpaqueGuard>(enabled); break;
                    case 2:
                        guard = std::make_shared<AtFirstLocation>(static_cast<uint32_t>(random() % processes));
                        break;
                    default: guard = lastGuard != nullptr ? lastGuard : std::make_shared<OpaqueGuard>(enabled); break;
                    }
                    lastGuard = guard;
                    n.edge(p, l, random() % 2, code, std::move(guard));
                }
            }
        }
        Wired w(n);
        for (int put = 0; put < 3; ++put) {
            std::vector<size_t> at;
            for (size_t p = 0; p < processes; ++p) {
                at.push_back(random() % 3 == 0 ? 1 : 0);
            }
            StateHandle s(n.state(at));
            w.sink.seen.clear();
            w.filter.put(s.get());
            Edges got = w.sink.transitions();
            Edges expected = bruteForce(n, at, s.get());
            std::sort(got.begin(), got.end());
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(got, expected) << "round " << round << " put " << put;
        }
    }
}

// A filter that scans every receiver as the CSP filter does, rather than gathering those
// of the channels whose receivers have no guard that can fail: the order it sends in is the
// one the gathering must keep (traces and the order of the search depend on it).
template <typename Base>
class ScanningOnly : public Base
{
public:
    ScanningOnly() { this->gathering = false; }
};

// The gathering filter, telling how many places it gathers from; it gathers whatever the
// number of senders, so that small networks gather often.
template <typename Base>
class Gathering : public Base
{
public:
    Gathering() { this->maxSenderSites = UINT32_MAX; }
    size_t sites() const { return this->receiverSites.size(); }
};

// Refuses receiving on the even channels only: their senders still look for partners.
class OddReceivers : public TransitionFilter
{
public:
    bool acceptsSync(int32_t sync) override { return sync >= 0 || sync % 2 != 0; }
};

// Random networks, in which some channels' receivers are all unguarded in a few locations
// (gathered) and others' are guarded or spread over many (scanned), with committed
// locations and a filter that refuses some channels: the gathering filter sends exactly
// what the scanning one sends, in the same order, state after state.
template <typename Filter>
void gatheringKeepsTheScansOrder(uint32_t seed)
{
    std::mt19937 random(seed);
    int gatheringRounds = 0;
    for (int round = 0; round < 200; ++round) {
        const size_t processes = 2 + random() % 5;
        Network n(processes, 3, {}, {2});
        const int32_t channels = 1 + static_cast<int32_t>(random() % 4);
        for (int32_t c = 0; c < channels; ++c) {
            n.channel("c" + std::to_string(c), random() % 2 == 0);
        }
        for (size_t p = 0; p < processes; ++p) {
            for (size_t l = 0; l < 3; ++l) {
                const size_t edges = random() % 4;
                for (size_t e = 0; e < edges; ++e) {
                    const int32_t channel = static_cast<int32_t>(random() % (channels + 1));
                    const int32_t code = channel == 0 ? 0 : (random() % 3 == 0 ? channel : -channel);
                    std::shared_ptr<Expression> guard;
                    switch (random() % 6) {
                    case 0: guard = std::make_shared<Constant>(0); break;
                    case 1:
                        guard = std::make_shared<AtFirstLocation>(static_cast<uint32_t>(random() % processes));
                        break;
                    case 2: guard = std::make_shared<OpaqueGuard>(static_cast<int32_t>(random() % 2)); break;
                    default: guard = std::make_shared<Constant>(1); break;
                    }
                    n.edge(p, l, random() % 3, code, std::move(guard));
                }
            }
        }
        Wired<Gathering<Filter>> gathering(n);
        Wired<ScanningOnly<Filter>> scanning(n);
        gatheringRounds += gathering.filter.sites() != 0 ? 1 : 0;
        for (int put = 0; put < 4; ++put) {
            std::vector<size_t> at;
            for (size_t p = 0; p < processes; ++p) {
                at.push_back(random() % 3);
            }
            StateHandle s(n.state(at));
            gathering.sink.seen.clear();
            scanning.sink.seen.clear();
            gathering.filter.put(s.get());
            scanning.filter.put(s.get());
            ASSERT_EQ(gathering.sink.transitions(), scanning.sink.transitions()) << "round " << round << " put " << put;
        }
    }
    EXPECT_GT(gatheringRounds, 50) << "most networks gather some channel";
}

TEST(TransitionFilter, GatheredReceiversComeInTheScansOrder)
{
    gatheringKeepsTheScansOrder<TransitionFilter>(7);
    gatheringKeepsTheScansOrder<OddReceivers>(11);
}

// Channels are combined in id order past the first 64, and a channel used by one state
// offers nothing on the next state that does not use it.
TEST(TransitionFilter, ManyChannelsInIdOrderAcrossStates)
{
    Network n(2, 2);
    std::vector<int32_t> ids;
    for (int c = 0; c < 70; ++c) {
        ids.push_back(n.channel("c" + std::to_string(c), false));
    }
    std::vector<Edges::value_type> pairs;
    for (const size_t c : {66, 3, 64, 63, 65}) {
        Edge* send = n.edge(0, 0, 0, ids[c]);
        Edge* receive = n.edge(1, 0, 0, -ids[c]);
        pairs.push_back({send, receive});
    }
    Edge* late = n.edge(0, 1, 1, ids[69]);
    Edge* lateReceive = n.edge(1, 0, 0, -ids[69]);
    Wired w(n);
    StateHandle first(n.state());
    w.filter.put(first.get());
    EXPECT_EQ(w.sink.transitions(), Edges({pairs[1], pairs[3], pairs[2], pairs[4], pairs[0]}));
    w.sink.seen.clear();
    StateHandle second(n.state({1, 0}));
    w.filter.put(second.get());
    EXPECT_EQ(w.sink.transitions(), Edges({{late, lateReceive}}));
}

}  // namespace
