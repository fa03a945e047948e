// The game waiting lists: the order of take for every priority and search order, urgent
// queues and the postponement of backward keys, the sweep of keys whose nodes left the
// graph, purge, finish and destruction (which keys go back to the graph), the set lists,
// telemetry.
#include "games/tests/game_graph_fixture.h"

#include <memory>
#include <string>
#include <vector>

#include "games/keys.h"
#include "games/waiting_list.h"
#include "model/exceptions.h"
#include "pipeline/keys.h"
#include "pipeline/telemetry.h"

namespace {

using games_testing::GameGraphTest;
using zarn::GameNode;
using zarn::waitingkey_t;
using Factory = std::unique_ptr<pipeline::Connectable> (*)(pipeline::FilterConfiguration*);

// The helpers copy what a solver does around a list: ask the graph to mark the node, put the key,
// take it, release the mark. A test that skips the release leaves the node marked in the graph, so
// keys taken or dropped without a release are released by hand.
class WaitingListTest : public GameGraphTest
{
protected:
    // A new stored node, no key held; zones x <= i, y <= 100 - i are pairwise unrelated.
    GameNode* fresh()
    {
        // Counting up first gives box(1, 99), box(2, 98) and so on: one bound grows while the
        // other shrinks, so no zone includes another and every call yields a node of its own.
        ++made;
        return stored(box(made, 100 - made));
    }
    int32_t made = 0;

    std::unique_ptr<zarn::WaitingList> make(Factory factory)
    {
        std::unique_ptr<pipeline::Connectable> made = factory(nullptr);
        // The factories return the general Connectable, so the cast has to find the waiting list
        // inside it. Ownership then moves from the old pointer to the new one without the object
        // being destroyed in between.
        auto* list = dynamic_cast<zarn::WaitingList*>(made.get());
        EXPECT_NE(list, nullptr);
        made.release();
        std::unique_ptr<zarn::WaitingList> owned(list);
        // The list needs the graph before the first key arrives, since finish, purge and the sweep
        // give keys back to it. Properties travel as untyped pointers, hence the explicit
        // conversion to the base type.
        pipeline::send(*owned, zarn::key::ZARNSTATESET, static_cast<zarn::ZarnStateSet*>(graph.get()));
        return owned;
    }

    // Marks the node as the producers do and puts its key.
    void putForward(zarn::WaitingList& list, GameNode* n, std::vector<uint64_t> data = {})
    {
        // The mark is set before the put, because a list reads the node's flags when it chooses
        // the queue. There is no urgent argument here: a test that wants an urgent forward key
        // sets NODE_URGENT on the node beforehand.
        EXPECT_TRUE(graph->requestForward(n));
        waitingkey_t key{n, waitingkey_t::FORWARD, std::move(data)};
        EXPECT_TRUE(list.put(&key));
    }
    void putBackward(zarn::WaitingList& list, GameNode* n, bool urgent = false)
    {
        EXPECT_TRUE(graph->requestBackward(n, urgent));
        waitingkey_t key{n, waitingkey_t::BACKWARD, {}};
        EXPECT_TRUE(list.put(&key));
    }

    // Takes every key, releasing it as the solver does; the names given to the nodes.
    std::vector<std::string> takeAll(zarn::WaitingList& list,
                                     const std::vector<std::pair<GameNode*, std::string>>& names, bool release = true)
    {
        std::vector<std::string> out;
        waitingkey_t key;
        // One key object serves all the takes. A node missing from the names shows up as "?", so
        // an unexpected key fails the comparison instead of vanishing.
        while (list.take(key)) {
            std::string name = "?";
            for (const auto& [n, text] : names) {
                if (n == key.node) {
                    name = text;
                }
            }
            out.push_back((key.kind == waitingkey_t::FORWARD ? "F" : "B") + name);
            // The release comes last, after the key has been named, because releasing the last key
            // of a detached node frees that node. Without release the flags stay as take left
            // them, for tests that inspect them.
            if (release) {
                key.kind == waitingkey_t::FORWARD ? graph->releaseForward(key.node) : graph->releaseBackward(key.node);
            }
        }
        return out;
    }

    // The keys' nodes are detached: taken out of the graph while their keys are queued.
    void detach(GameNode* n)
    {
        // A node that still has keys queued is not freed here. It is counted in detachedCount
        // until the last of its keys is released.
        graph->unlinkEdges(n);
        graph->removeNode(n);
    }
};

struct OrderCase
{
    const char* name;
    Factory factory;
    // Values of the three order keys sent before the keys are put; -1: not sent.
    int forwardSearch;
    // Sent only together with forwardSearch: a row with -1 there sends neither search order,
    // whatever stands here.
    int backwardSearch;
    int defaultSearch;
    // F or B for the kind of the key, followed by the number of its node, in the order of take.
    std::vector<std::string> expected;
};

// Puts forward F1, backward B1, forward F2, backward B2 and takes them all.
TEST_P(WaitingListTest, OrderOfTakeForEveryPriority)
{
    using zarn::AlternateSetWaitingList;
    using zarn::AlternateWaitingList;
    using zarn::DoubleSetWaitingList;
    using zarn::DoubleWaitingList;
    using zarn::SingleSetWaitingList;
    using zarn::SingleWaitingList;
    // Backward keys depth-first and ahead of the forward ones, which keep the order of their puts.
    const std::vector<std::string> backwardFirst{"B2", "B1", "F1", "F2"};
    const std::vector<std::string> putOrder{"F1", "B1", "F2", "B2"};
    // The rows of the single lists can be traced on one line of keys: a depth-first key joins at
    // the front, a breadth-first one at the end. With forward depth-first and backward
    // breadth-first the line grows F1; F1 B1; F2 F1 B1; F2 F1 B1 B2. With both depth-first it is
    // the put order reversed.
    const std::vector<OrderCase> cases = {
        {"automatic, 0", SingleWaitingList::create, -1, -1, 0, backwardFirst},
        {"automatic, 1", SingleWaitingList::create, -1, -1, 1, putOrder},
        {"automatic ignores search orders", SingleWaitingList::create, 1, 0, 0, backwardFirst},
        {"automatic without default key", SingleWaitingList::create, 1, 0, -1, backwardFirst},
        {"mixed, initial orders", SingleWaitingList::createMixed, -1, -1, -1, backwardFirst},
        {"mixed ignores default key", SingleWaitingList::createMixed, -1, -1, 1, backwardFirst},
        {"mixed, both breadth-first", SingleWaitingList::createMixed, 0, 0, -1, putOrder},
        {"mixed, forward depth-first", SingleWaitingList::createMixed, 1, 0, -1, {"F2", "F1", "B1", "B2"}},
        {"mixed, both depth-first", SingleWaitingList::createMixed, 1, 1, -1, {"B2", "F2", "B1", "F1"}},
        {"mixed, other bytes", SingleWaitingList::createMixed, 7, 7, -1, backwardFirst},
        {"forward first", DoubleWaitingList::createForwardFirst, -1, -1, 1, {"F1", "F2", "B2", "B1"}},
        {"backward first", DoubleWaitingList::createBackwardFirst, -1, -1, -1, backwardFirst},
        {"alternate", AlternateWaitingList::create, -1, -1, -1, {"F1", "B2", "F2", "B1"}},
        {"alternate, forward depth-first", AlternateWaitingList::create, 1, 0, -1, {"F2", "B1", "F1", "B2"}},
        {"set automatic, 0", SingleSetWaitingList::create, -1, -1, 0, backwardFirst},
        {"set automatic, 1", SingleSetWaitingList::create, 1, 0, 1, putOrder},
        {"set mixed", SingleSetWaitingList::createMixed, 1, 1, 1, {"B2", "F2", "B1", "F1"}},
        {"set forward first", DoubleSetWaitingList::createForwardFirst, -1, -1, -1, {"F1", "F2", "B2", "B1"}},
        {"set backward first", DoubleSetWaitingList::createBackwardFirst, -1, -1, -1, backwardFirst},
        {"set alternate", AlternateSetWaitingList::create, -1, -1, -1, {"F1", "B2", "F2", "B1"}},
    };
    // All rows share these two nodes, so each row must end with every key released; a mark left
    // over would spoil the requests of the next one.
    GameNode* n1 = fresh();
    GameNode* n2 = fresh();
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<zarn::WaitingList> list = make(c.factory);
        const auto forward = static_cast<SearchOrder>(c.forwardSearch);
        const auto backward = static_cast<BackwardsOrder>(c.backwardSearch);
        const int32_t defaultSearch = c.defaultSearch;
        // A negative value sends nothing and so tests the order the list starts with.
        if (c.defaultSearch >= 0) {
            pipeline::send(*list, zarn::key::ZARNDEFAULTSEARCH, &defaultSearch);
        }
        if (c.forwardSearch >= 0) {
            pipeline::send(*list, zarn::key::ZARNFORWARDSEARCH, &forward);
            pipeline::send(*list, zarn::key::ZARNBACKWARDSEARCH, &backward);
        }
        putForward(*list, n1);
        putBackward(*list, n1);
        putForward(*list, n2);
        putBackward(*list, n2);
        EXPECT_EQ(list->size(), 4);
        EXPECT_EQ(takeAll(*list, {{n1, "1"}, {n2, "2"}}), c.expected);
        EXPECT_EQ(list->size(), 0);
        // Taking alone does not clear these flags; the releases in takeAll do.
        EXPECT_EQ(n1->flags & (zarn::NODE_HELD | zarn::NODE_FORWARD | zarn::NODE_BACKWARD), 0u);
    }
}

TEST_P(WaitingListTest, AlternateServesTheOtherQueueWhenOneRunsEmpty)
{
    std::unique_ptr<zarn::WaitingList> list = make(zarn::AlternateWaitingList::create);
    GameNode* n[4];
    for (GameNode*& each : n) {
        each = fresh();
    }
    for (GameNode* each : n) {
        putForward(*list, each);
    }
    // One backward key against four forward ones: after F1 and B1 the backward queue is empty, and
    // its turns go to the forward queue instead of ending the take.
    putBackward(*list, n[0]);
    EXPECT_EQ(takeAll(*list, {{n[0], "1"}, {n[1], "2"}, {n[2], "3"}, {n[3], "4"}}),
              (std::vector<std::string>{"F1", "B1", "F2", "F3", "F4"}));
}

TEST_P(WaitingListTest, TakeOnEmptyLeavesTheKeyAndTakeReusesItsData)
{
    std::unique_ptr<zarn::WaitingList> list = make(zarn::SingleWaitingList::create);
    GameNode* n = fresh();
    // Four words of data give the vector room for the two that are taken later.
    waitingkey_t out{n, waitingkey_t::BACKWARD, {1, 2, 3, 4}};
    const uint64_t* storage = out.data.data();
    EXPECT_FALSE(list->take(out));
    EXPECT_EQ(out.node, n);
    EXPECT_EQ(out.kind, waitingkey_t::BACKWARD);
    EXPECT_EQ(out.data, (std::vector<uint64_t>{1, 2, 3, 4}));

    putForward(*list, n, {9, 8});
    EXPECT_TRUE(list->take(out));
    EXPECT_EQ(out.kind, waitingkey_t::FORWARD);
    EXPECT_EQ(out.data, (std::vector<uint64_t>{9, 8}));
    // The same address means that the two words were copied into the buffer the caller already
    // had. Swapping or moving the stored vector in would change the address.
    EXPECT_EQ(out.data.data(), storage);
    graph->releaseForward(n);
}

TEST_P(WaitingListTest, UrgentKeysComeFirstAndBackwardKeysArePostponed)
{
    std::unique_ptr<zarn::WaitingList> list = make(zarn::SingleWaitingList::createMixed);
    const BackwardsOrder breadthFirst = BackwardsOrder::BREADTH_FIRST;
    // Breadth-first is chosen so that the ordinary backward queue does not postpone its keys; any
    // postponement seen below then comes from the urgent queue.
    pipeline::send(*list, zarn::key::ZARNBACKWARDSEARCH, &breadthFirst);
    GameNode* ordinary = fresh();
    GameNode* urgentB = fresh();
    GameNode* urgentF = fresh();
    putForward(*list, ordinary);
    putBackward(*list, ordinary);
    putBackward(*list, urgentB, true);
    urgentF->flags |= zarn::NODE_URGENT;
    putForward(*list, urgentF);

    waitingkey_t key;
    ASSERT_TRUE(list->take(key));
    // urgentF is taken before urgentB although its key was put later, and both precede the two
    // ordinary keys that were put first.
    EXPECT_EQ(key.node, urgentF);
    EXPECT_EQ(urgentF->flags & (zarn::NODE_URGENT | zarn::NODE_POSTPONED), zarn::NODE_URGENT);
    ASSERT_TRUE(list->take(key));
    EXPECT_EQ(key.node, urgentB);
    // Taking an urgent backward key trades NODE_URGENT for NODE_POSTPONED, while the forward key
    // above left its node's flags alone.
    EXPECT_EQ(urgentB->flags & (zarn::NODE_URGENT | zarn::NODE_POSTPONED), zarn::NODE_POSTPONED);
    // The ordinary backward queue is breadth-first here: no flag changes.
    EXPECT_EQ(takeAll(*list, {{ordinary, "o"}}, false), (std::vector<std::string>{"Fo", "Bo"}));
    EXPECT_FALSE(ordinary->has(zarn::NODE_POSTPONED));
}

TEST_P(WaitingListTest, DepthFirstBackwardQueuePostponesItsKeys)
{
    for (Factory factory : {zarn::SingleWaitingList::create, zarn::DoubleWaitingList::createBackwardFirst,
                            zarn::AlternateWaitingList::create}) {
        std::unique_ptr<zarn::WaitingList> list = make(factory);
        GameNode* n = fresh();
        // The flag is raised for the forward put only, so one node has its forward key in the
        // urgent queue and its backward key in the ordinary one.
        n->flags |= zarn::NODE_URGENT;
        putForward(*list, n);
        n->flags &= ~zarn::NODE_URGENT;
        putBackward(*list, n);
        waitingkey_t key;
        ASSERT_TRUE(list->take(key));  // the urgent forward key: no change
        EXPECT_EQ(key.kind, waitingkey_t::FORWARD);
        EXPECT_FALSE(n->has(zarn::NODE_POSTPONED));
        n->flags |= zarn::NODE_URGENT;  // set after the put: the key sits in the ordinary queue
        ASSERT_TRUE(list->take(key));
        EXPECT_EQ(key.kind, waitingkey_t::BACKWARD);
        // The exchange of flags happens at the take and depends on the queue the key sits in: a
        // key from the ordinary depth-first queue clears even an urgent mark set after its put.
        EXPECT_EQ(n->flags & (zarn::NODE_URGENT | zarn::NODE_POSTPONED), zarn::NODE_POSTPONED);
        graph->releaseForward(n);
        graph->releaseBackward(n);
        n->flags &= ~zarn::NODE_POSTPONED;
    }
}

// Seven keys of six nodes, some nodes then detached, an eighth key: the sweep runs when a
// quarter of the keys is fewer than the detached nodes.
TEST_P(WaitingListTest, PutSweepsKeysOfDetachedNodesOnlyWhenTheyOutnumberAQuarter)
{
    for (const int detached : {2, 3}) {
        SCOPED_TRACE(detached);
        std::unique_ptr<zarn::WaitingList> list = make(zarn::DoubleWaitingList::createForwardFirst);
        std::vector<GameNode*> n;
        for (int i = 0; i < 7; ++i) {
            n.push_back(fresh());
        }
        putForward(*list, n[0]);
        putForward(*list, n[1]);
        putForward(*list, n[2]);
        // Node 2 gets a second key in the urgent queue, so the sweep has to look there as well and
        // release both keys before the node can go.
        putBackward(*list, n[2], true);
        putForward(*list, n[3]);
        putForward(*list, n[4]);
        putForward(*list, n[5]);
        detach(n[0]);
        detach(n[2]);
        if (detached == 3) {
            detach(n[1]);
        }
        EXPECT_EQ(graph->detachedCount, detached);
        // The new key counts towards the quarter: eight keys give 2. Two detached nodes do not
        // exceed that and nothing is swept; three do. Counting only the seven older keys would
        // already sweep at two.
        putForward(*list, n[6]);
        if (detached == 3) {
            // n0, n1 and n2 (both keys) were released and freed.
            EXPECT_EQ(list->size(), 4);
            EXPECT_EQ(graph->detachedCount, 0);
            EXPECT_EQ(takeAll(*list, {{n[3], "3"}, {n[4], "4"}, {n[5], "5"}, {n[6], "6"}}),
                      (std::vector<std::string>{"F3", "F4", "F5", "F6"}));
        } else {
            // The keys of the detached nodes are still queued, so a take could return them; here
            // finish releases them and the nodes go.
            EXPECT_EQ(list->size(), 8);
            EXPECT_EQ(graph->detachedCount, 2);
            list->finish();
            EXPECT_EQ(graph->detachedCount, 0);
        }
    }
}

TEST_P(WaitingListTest, PurgeKeepsForwardKeysOfStoredNodesOrTheWholeForwardQueue)
{
    struct Case
    {
        Factory factory;
        std::vector<std::string> kept;
    };
    // The single list drops the forward key of the detached node along with the backward keys. The
    // double list leaves its forward queue untouched, so that key survives.
    for (const Case& c : {Case{zarn::SingleWaitingList::createMixed, {"Fs"}},
                          Case{zarn::DoubleWaitingList::createBackwardFirst, {"Fs", "Fd"}}}) {
        std::unique_ptr<zarn::WaitingList> list = make(c.factory);
        GameNode* kept = fresh();
        GameNode* gone = fresh();
        GameNode* urgent = fresh();
        putForward(*list, kept);
        putBackward(*list, kept);
        putForward(*list, gone);
        putBackward(*list, urgent, true);
        detach(gone);
        list->purge();
        EXPECT_EQ(list->size(), static_cast<int64_t>(c.kept.size()));
        EXPECT_FALSE(kept->has(zarn::NODE_BACKWARD));
        EXPECT_FALSE(urgent->has(zarn::NODE_HELD | zarn::NODE_BACKWARD | zarn::NODE_URGENT));
        // With the forward key of the detached node kept, the node still waits for its release,
        // which takeAll performs below.
        EXPECT_EQ(graph->detachedCount, c.kept.size() == 1 ? 0 : 1);
        EXPECT_EQ(takeAll(*list, {{kept, "s"}, {gone, "d"}}), c.kept);
        EXPECT_EQ(graph->detachedCount, 0);
    }
}

TEST_P(WaitingListTest, FinishReleasesEveryKeyOnceAndTheDestructorNone)
{
    for (Factory factory : {zarn::SingleWaitingList::create, zarn::DoubleWaitingList::createForwardFirst,
                            zarn::AlternateWaitingList::create}) {
        std::unique_ptr<zarn::WaitingList> list = make(factory);
        std::vector<GameNode*> n{fresh(), fresh(), fresh()};
        putForward(*list, n[0]);
        // Node 0 has one ordinary and one urgent key and is then detached, so it can only go after
        // finish has released both.
        putBackward(*list, n[0], true);
        putForward(*list, n[1]);
        putBackward(*list, n[2]);
        detach(n[0]);
        list->finish();
        EXPECT_EQ(list->size(), 0);
        EXPECT_EQ(graph->detachedCount, 0);
        for (GameNode* each : {n[1], n[2]}) {
            EXPECT_EQ(each->flags & (zarn::NODE_HELD | zarn::NODE_FORWARD | zarn::NODE_BACKWARD), 0u);
        }
        // A finish that released keys without removing them would release them a second time here.
        list->finish();  // nothing left to release
    }
    std::unique_ptr<zarn::WaitingList> list = make(zarn::SingleWaitingList::create);
    GameNode* n = fresh();
    putForward(*list, n);
    // Destroying the list without finish drops the key but leaves the node's marks, so whoever
    // discards a list early has to release them.
    list.reset();
    EXPECT_TRUE(n->has(zarn::NODE_HELD | zarn::NODE_FORWARD));
    graph->releaseForward(n);
}

TEST_P(WaitingListTest, SetListsIgnoreNodeFlagsAndKeepKeysOnPurgeAndFinish)
{
    std::unique_ptr<zarn::WaitingList> list = make(zarn::SingleSetWaitingList::createMixed);
    GameNode* ordinary = fresh();
    GameNode* urgent = fresh();
    urgent->flags |= zarn::NODE_URGENT;
    // The keys are put without asking the graph for marks, so the flags compared at the end show
    // only what the list itself changes.
    waitingkey_t key{ordinary, waitingkey_t::BACKWARD, {}};
    list->put(&key);
    key.node = urgent;
    list->put(&key);
    list->purge();
    list->finish();
    EXPECT_EQ(list->size(), 2);
    // Backward depth-first: the newest first; the urgent node waits its turn.
    EXPECT_EQ(takeAll(*list, {{ordinary, "o"}, {urgent, "u"}}, false), (std::vector<std::string>{"Bu", "Bo"}));
    // Neither node is postponed, although this backward queue is depth-first, and the urgent mark
    // stays: set lists do not write node flags.
    EXPECT_EQ(urgent->flags, zarn::NODE_STORED | zarn::NODE_URGENT);
    EXPECT_EQ(ordinary->flags, zarn::NODE_STORED);
}

TEST_P(WaitingListTest, TelemetryEntryAndUnknownIds)
{
    struct Case
    {
        Factory factory;
        const char* group;
        const char* unit;
        bool releases;
    };
    for (const Case& c : {Case{zarn::DoubleWaitingList::createForwardFirst, "Waiting set", "states", true},
                          Case{zarn::AlternateSetWaitingList::create, "POWaiting set", "sets", false}}) {
        auto collector = std::make_shared<pipeline::DefaultTelemetryCollector>();
        std::unique_ptr<zarn::WaitingList> list = make(c.factory);
        // Receiving the collector makes the list register its entry, with itself answering for the
        // value; the entry is therefore read only while the list exists.
        pipeline::send(*list, pipeline::key::TELEMETRY, collector.get());
        const pipeline::TelemetryEntry* entry = collector->find("Load");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->id, 2);
        EXPECT_EQ(entry->group, c.group);
        EXPECT_EQ(entry->unit, c.unit);
        EXPECT_EQ(entry->flags, 0x100);
        GameNode* n = fresh();
        putForward(*list, n);
        EXPECT_EQ(entry->provider->getTelemetry(2), 1);
        try {
            entry->provider->getTelemetry(1);
            ADD_FAILURE() << "no exception";
        } catch (const Bug& e) {
            EXPECT_STREQ(e.what(), "Unknown statistics ID");
        }
        list->finish();
        list.reset();
        // The entry has left the collector by the time the list is destroyed, so no provider
        // pointer to a dead list remains there.
        EXPECT_EQ(collector->size(), 0u);
        // A set list keeps its keys on finish, so the node's forward mark is still there and the
        // test has to release it.
        EXPECT_EQ(n->has(zarn::NODE_FORWARD), !c.releases);
        if (!c.releases) {
            graph->releaseForward(n);
        }
    }
}

// TEST_P bodies run only through an instantiation; the single value makes each test run once.
INSTANTIATE_TEST_SUITE_P(Lists, WaitingListTest, ::testing::Values(false));

}  // namespace
