// Processes: wiring the compiler's edges (edge lists, urgent channel sets and edge lists),
// loop entries, declared channel sets and the compile dump's text.
#include "edge_testing.h"
#include "system_fixture.h"

#include "model/system.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using model_testing::makeEdge;

// Channels: urgent binary u (id 1), urgent broadcast ub (id 2), plain c (id 3). Process P
// with `count` locations l0.. (l0 initial); edges are added by the tests.
class ProcessTest : public ::testing::Test
{
protected:
    // Channel ids follow the order of the addChannel calls, starting at 1, and the tests write
    // these ids as literal codes, so a channel inserted before c would shift them. The locations
    // can only be added once the process exists.
    void build(int count)
    {
        system->addChannel(true, false, "u");
        system->addChannel(true, true, "ub");
        system->addChannel(false, false, "c");
        system->reserveLocations(static_cast<uint64_t>(count));
        process = std::make_shared<Process>("P", "T", static_cast<size_t>(count));
        system->addProcess(process, false);
        for (int i = 0; i < count; ++i) {
            model_testing::addLocation(*system, *process, i, ("l" + std::to_string(i)).c_str());
        }
        process->initialLocation = process->locations[0];
    }

    Location* at(int i) { return process->locations[static_cast<size_t>(i)]; }

    // The code's sign gives the direction: 3 sends on channel 3, -3 receives on it, and 0 means no
    // synchronisation. The edge only waits in pending until analyse() hands it to the process; the
    // returned pointer shares ownership, so a test can still compare it afterwards.
    std::shared_ptr<Edge> edge(int from, int to, int32_t code = 0)
    {
        auto e = makeEdge(at(from), at(to), code);
        pending.push_back(e);
        return e;
    }

    void analyse(bool skipLoopEntries = false)
    {
        process->setEdges(std::move(pending));
        // A moved-from vector has no guaranteed content, so it is emptied explicitly before a
        // later build() in the same test collects new edges.
        pending.clear();
        process->analyseReadWrite(*system, skipLoopEntries);
    }

    std::shared_ptr<System> system = std::make_shared<System>();
    std::shared_ptr<Process> process;
    std::vector<std::shared_ptr<Edge>> pending;
};

TEST_F(ProcessTest, EdgesAreWired)
{
    build(2);
    auto e0 = edge(0, 1, 3);
    auto e1 = edge(1, 0, -3);
    auto e2 = edge(0, 0);
    analyse();
    EXPECT_TRUE(process->pendingEdges.empty());
    EXPECT_EQ(process->edges, (std::vector<std::shared_ptr<Edge>>{e0, e1, e2}));
    // Both lists keep the order in which the edges were added, and the self loop e2 stands in the
    // outgoing as well as the incoming list of l0.
    EXPECT_EQ(process->outgoing[0], (std::vector<std::shared_ptr<Edge>>{e0, e2}));
    EXPECT_EQ(process->incoming[0], (std::vector<std::shared_ptr<Edge>>{e1, e2}));
    EXPECT_EQ(e1->process, process.get());
    // e2 also leaves l0 but has no synchronisation, so it adds no code to the range.
    EXPECT_EQ(at(0)->outgoingSyncCodes, (ExpressionAnalyser::indexrange_t{{3, 3}}));
    EXPECT_EQ(at(1)->outgoingSyncCodes, (ExpressionAnalyser::indexrange_t{{-3, -3}}));
    // Plain channels enter no urgency summary.
    EXPECT_FALSE(at(0)->urgentChannels().any());
    EXPECT_TRUE(at(0)->urgentBinaryEdges().empty() && at(0)->urgentBroadcastEdges().empty());
}

TEST_F(ProcessTest, UrgentChannelsAndEdges)
{
    build(4);
    auto sendU = edge(0, 1, 1);
    auto receiveU = edge(1, 0, -1);
    auto sendUb = edge(2, 0, 2);
    auto receiveUb = edge(3, 0, -2);
    analyse();
    // u has id 1 but occupies bit 0 here, unlike the declared channel sets, where the id itself is
    // the bit number.
    EXPECT_EQ(at(0)->urgentChannels().sends, std::vector<uint32_t>{1u});
    // With only a send at l0, the receive set is still one zero word, not an empty vector.
    EXPECT_EQ(at(0)->urgentChannels().receives, std::vector<uint32_t>{0u});
    EXPECT_EQ(at(0)->urgentBinaryEdges(), std::vector<std::shared_ptr<Edge>>{sendU});
    EXPECT_EQ(at(1)->urgentChannels().receives, std::vector<uint32_t>{1u});
    EXPECT_EQ(at(1)->urgentBinaryEdges(), std::vector<std::shared_ptr<Edge>>{receiveU});
    // Broadcast channels never enter the channel sets; only a sender is listed.
    EXPECT_FALSE(at(2)->urgentChannels().any());
    EXPECT_EQ(at(2)->urgentBroadcastEdges(), std::vector<std::shared_ptr<Edge>>{sendUb});
    EXPECT_TRUE(at(2)->urgentBinaryEdges().empty());
    EXPECT_FALSE(at(3)->urgentChannels().any());
    EXPECT_TRUE(at(3)->urgentBroadcastEdges().empty() && at(3)->urgentBinaryEdges().empty());
}

TEST_F(ProcessTest, ChannelArraysMixingUrgency)
{
    build(2);
    // Sends on u or c (an array-indexed synchronisation): urgent, so listed; u's bit only.
    auto e = makeEdge(at(0), at(1), 1);
    // Two separate ranges are needed: a single range from 1 to 3 would also take in the broadcast
    // channel ub, id 2.
    e->syncCodes = ExpressionAnalyser::indexrange_t{{1, 1}, {3, 3}};
    pending.push_back(e);
    analyse();
    EXPECT_EQ(at(0)->urgentChannels().sends, std::vector<uint32_t>{1u});
    EXPECT_EQ(at(0)->urgentBinaryEdges(), std::vector<std::shared_ptr<Edge>>{e});
}

TEST_F(ProcessTest, SecondAnalysisKeepsTheSummaries)
{
    build(2);
    auto send = edge(0, 1, 1);
    analyse();
    // Called directly, because the fixture's analyse() would first pass the now empty pending list
    // to setEdges. Results that were appended instead of rebuilt would show up as sizes of 2
    // below.
    process->analyseReadWrite(*system, false);
    EXPECT_EQ(process->edges.size(), 1u);
    EXPECT_EQ(process->outgoing[0].size(), 1u);
    EXPECT_EQ(at(0)->urgentBinaryEdges().size(), 1u);
    // The channel sets are rebuilt, and must still match the urgent edge list.
    EXPECT_EQ(at(0)->urgentChannels().sends, std::vector<uint32_t>{1u});
}

TEST_F(ProcessTest, LoopEntries)
{
    struct Case
    {
        const char* name;
        int locations;
        std::vector<std::pair<int, int>> edges;
        std::vector<bool> entries;
    };
    // A location is an entry when an edge leads back to it while it is still on the current path
    // of the walk from the initial location. In "a -> b -> a" the walk goes l0, l1 and meets l0
    // again, so l0 is marked. In "no cycle" l2 is reached twice, but never from itself, so nothing
    // is marked.
    const std::vector<Case> cases = {
        {"a -> b -> a", 2, {{0, 1}, {1, 0}}, {true, false}},
        {"self loop", 2, {{0, 1}, {1, 1}}, {false, true}},
        {"no cycle", 3, {{0, 1}, {0, 2}, {1, 2}}, {false, false, false}},
        // The walk follows edges in order: b is entered first, so c -> b closes the cycle.
        {"walk order", 3, {{0, 1}, {0, 2}, {1, 2}, {2, 1}}, {false, true, false}},
        {"unreachable cycle", 3, {{1, 2}, {2, 1}}, {false, false, false}},
    };
    for (const Case& c : cases) {
        // Each case needs a new system, since build() would otherwise add its channels and process
        // to those of the case before.
        system = std::make_shared<System>();
        build(c.locations);
        for (const auto& [from, to] : c.edges) {
            edge(from, to);
        }
        analyse();
        for (int i = 0; i < c.locations; ++i) {
            EXPECT_EQ(at(i)->loopEntry, c.entries[static_cast<size_t>(i)]) << c.name << " l" << i;
        }
    }
}

TEST_F(ProcessTest, NoLoopEntriesWhenSkipped)
{
    build(2);
    edge(0, 1);
    edge(1, 0);
    // The same two edges mark l0 when entries are computed, so the result here depends on the flag
    // alone.
    analyse(true);
    EXPECT_FALSE(at(0)->loopEntry || at(1)->loopEntry);
}

TEST_F(ProcessTest, LongChainDoesNotExhaustTheStack)
{
    // A recursive walk would need one nested call per location, 100000 deep at the last one.
    const int n = 100000;
    build(n);
    for (int i = 0; i + 1 < n; ++i) {
        edge(i, i + 1);
    }
    // Closes the chain into a single cycle, found only from its deepest location; l0 is its one
    // entry.
    edge(n - 1, 0);
    analyse();
    EXPECT_TRUE(at(0)->loopEntry);
    EXPECT_FALSE(at(1)->loopEntry || at(n - 1)->loopEntry);
}

TEST_F(ProcessTest, DeclaredChannelSetsAreSizedForTheChannels)
{
    build(1);
    process->addInputChannel(*system, 3);
    // Id 3 sets bit 3 of the first word, and with three channels one word is enough.
    EXPECT_EQ(process->inputChannels, std::vector<uint32_t>{1u << 3});
    EXPECT_TRUE(process->outputChannels.empty());
    // Adds ids 4 to 32, so that the highest id no longer fits into bits 0 to 31 and a second word
    // is needed.
    for (int i = 4; i <= 32; ++i) {
        system->addChannel(false, false, "k" + std::to_string(i));
    }
    process->addOutputChannel(*system, 32);
    process->addCspChannel(*system, 31);
    // Id 32 falls into word 32 / 32 = 1 at bit 0. Id 31 is the top bit of word 0, yet its set also
    // has two words, because the size follows the system's channels and not the id added.
    EXPECT_EQ(process->outputChannels, (std::vector<uint32_t>{0u, 1u}));
    EXPECT_EQ(process->cspChannels, (std::vector<uint32_t>{1u << 31, 0u}));
}

TEST_F(ProcessTest, PrintMarksLoopEntries)
{
    build(2);
    edge(0, 1);
    edge(1, 0);
    analyse();
    std::ostringstream text;
    process->print(text);
    // The plus signs around l0 come from its loopEntry flag, so analyse() has to run before print.
    // The whole text is compared, blank lines and the spaces left by absent guards and updates
    // included.
    EXPECT_EQ(text.str(), "Process: P\n"
                          "  Process with 2 states.\n"
                          "States:\n"
                          "  +l0+ { ; }\n\n"
                          "  l1 { ; }\n\n"
                          "Edges: \n"
                          "  P.l0->P.l1 { , tau,  }\n"
                          "  P.l1->P.l0 { , tau,  }\n"
                          "\n");
}

}  // namespace
