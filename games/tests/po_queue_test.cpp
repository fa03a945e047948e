// The queue of passed/waiting entries, the forks, the partition test and the action gates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/keys.h"
#include "games/po_action_gates.h"
#include "games/po_pw_list.h"
#include "games/po_queue.h"
#include "games/tests/po_fixture.h"
#include "model/edge.h"
#include "model/symbolic_eval_context.h"
#include "pipeline/keys.h"
#include "typecheck/model_loading.h"

namespace po_queue_test {
namespace {

using zarn::ALL_ACTIONS;
using zarn::POActionList;
using zarn::POPWEntry;
using zarn::POSuccessor;

// The queue is given only a raw pointer to the list, so the fixture keeps both: a test puts
// successors through `queue` and looks at the resulting entries through `list`.
class POQueueTest : public po_testing::POTest
{
protected:
    POQueueTest()
    {
        list = std::make_shared<zarn::POStatePWList>();
        // The list gets its storage and system before init, and the queue is handed the list only
        // once it is set up.
        pipeline::send(*list, zarn::key::POZARNSTATESTORAGE, storage.get());
        pipeline::send(*list, pipeline::key::SYSTEM, system.get());
        list->init();
        pipeline::send(queue, zarn::key::POZARNPWLIST, list.get());
    }

    ~POQueueTest() override
    {
        // The queue holds handles to entries of the list, so it is emptied while those entries
        // still exist.
        queue.clear();
        list.reset();
    }

    // A state whose zone is the three pieces, in this order.
    SymbolicState* threeZones()
    {
        // The pieces [4, 5], [0, 1] and [2, 3] have gaps between them, so no two can be joined
        // into one zone. The first piece's state collects the others and is the caller's to hand
        // on or release.
        SymbolicState* s = delayedWhere("x >= 4 && x <= 5");
        for (const char* c : {"x >= 0 && x <= 1", "x >= 2 && x <= 3"}) {
            SymbolicState* piece = delayedWhere(c);
            s->zone.moveAppend(piece->zone);
            piece->release();
        }
        return s;
    }

    std::shared_ptr<zarn::POStatePWList> list;
    zarn::POStateWaitingList queue;
};

TEST_F(POQueueTest, OneEntryPerZoneInFederationOrder)
{
    SymbolicState* s = threeZones();
    // The zones are copied before the put, because `s` goes back to the pool with it and must not
    // be read afterwards. Reading the order from the federation also avoids assuming how it keeps
    // its zones.
    std::vector<dbm::fed_t> order;
    for (const dbm::zone_t& z : s->zone) {
        order.emplace_back(z);
    }
    POSuccessor item{s, {1}};
    EXPECT_TRUE(queue.put(&item));
    EXPECT_EQ(queue.size(), 3);
    for (const dbm::fed_t& expected : order) {
        const void* handle = nullptr;
        ASSERT_TRUE(queue.take(handle));
        const auto* entry = static_cast<const POPWEntry*>(handle);
        // Taking an entry clears its waiting mark. If it stayed set, a later successor with a new
        // action would extend the entry without queueing it again.
        EXPECT_EQ(entry->flags & POPWEntry::WAITING, 0u);
        SymbolicState* restored = list->restoreState(entry);
        EXPECT_EQ(restored->zone.exactRelation(expected), dbm::relation_equal);
        restored->release();
    }
    // Covered now: nothing queued.
    POSuccessor again{threeZones(), {1}};
    // True means that the item was accepted, not that something was queued: each of the three
    // zones meets an entry that already holds action 1.
    EXPECT_TRUE(queue.put(&again));
    EXPECT_EQ(queue.size(), 0);

    // The queue's own address serves as a value no entry can have, which shows that a failed take
    // leaves the handle as it was.
    const void* untouched = &queue;
    EXPECT_FALSE(queue.take(untouched));
    EXPECT_EQ(untouched, &queue);
}

TEST_F(POQueueTest, AnEmptyActionListGivesItsStateBack)
{
    SymbolicState* s = delayedWhere("x >= 1");
    // Counted after `s` was drawn, so the one extra state below is `s` itself. It is given back
    // even though put answers false, and the caller must not release it again.
    const size_t pooled = system->pooledStates().size();
    POSuccessor item{s, {}};
    EXPECT_FALSE(queue.put(&item));
    EXPECT_EQ(system->pooledStates().size(), pooled + 1);
    EXPECT_FALSE(queue.put(nullptr));
    EXPECT_FALSE(queue.push(nullptr));
    EXPECT_EQ(queue.size(), 0);
}

TEST_F(POQueueTest, ARestrictionIsNeverQueued)
{
    POSuccessor item{delayedWhere("x >= 1"), {0, 1, 2}};
    ASSERT_TRUE(queue.put(&item));
    const void* handle = nullptr;
    ASSERT_TRUE(queue.take(handle));
    POSuccessor restriction{delayedWhere("x >= 1"), {zarn::RESTRICT_ACTIONS, 1}};
    EXPECT_TRUE(queue.put(&restriction));
    EXPECT_EQ(queue.size(), 0);
    // Taking the entry left its pending actions at {0, 1, 2}, so the restriction naming 1 still
    // reaches it outside the queue and leaves {0, 2}.
    EXPECT_EQ(static_cast<const POPWEntry*>(handle)->pending, (POActionList{0, 2}));
    // push queues the handle again.
    EXPECT_TRUE(queue.push(&handle));
    EXPECT_EQ(queue.size(), 1);
}

// A sink that records what reached it and answers as told.
struct Answering : pipeline::Sink<POSuccessor>
{
    explicit Answering(bool answer) : answer(answer) {}
    bool put(POSuccessor* item) override
    {
        seen.push_back(item);
        return answer;
    }
    bool answer;
    std::vector<POSuccessor*> seen;
};

TEST(POForkTest, TheTestDecidesWhichBranchSeesTheItem)
{
    POSuccessor item;
    for (const bool accept : {true, false}) {
        Answering test(accept);
        Answering then(true);
        Answering otherwise(true);
        zarn::IfThenFork<POSuccessor> fork;
        fork.connect(&test);
        fork.setThen(&then);
        // Without a second branch a refused item makes the fork answer false; an accepted one gets
        // the true of `then`.
        EXPECT_EQ(fork.put(&item), accept);
        EXPECT_EQ(then.seen.size(), accept ? 1u : 0u);

        zarn::POPidFork elseFork;
        elseFork.connect(&test);
        elseFork.setThen(&then);
        elseFork.setOtherwise(&otherwise);
        // `then` serves both forks and is cleared between them. `test` is not, so its two items
        // below are one from each fork.
        then.seen.clear();
        // True even when the test refuses, since the answer then comes from the `otherwise` branch
        // and not from the test.
        EXPECT_TRUE(elseFork.put(&item));
        EXPECT_EQ(test.seen.size(), 2u);
        EXPECT_EQ(then.seen.size(), accept ? 1u : 0u);
        EXPECT_EQ(otherwise.seen.size(), accept ? 0u : 1u);
    }
}

TEST_F(POQueueTest, PidCheckComparesThePartitionNumber)
{
    const int32_t explored = 5;
    zarn::POPidCheck check;
    // The check reads the number through a pointer, so `explored` has to outlive it.
    check.partition = &explored;
    POSuccessor item{&state("Init", 5), {}};
    EXPECT_TRUE(check.put(&item));
    // Only this field changes between the two puts, so it alone turns the answer. The state is
    // still the item's after a put.
    item.state->poCounter = 4;
    EXPECT_FALSE(check.put(&item));
}

// Stands in for the action filter behind the gates and keeps the pointers it is called with, so a
// test can tell a null from a real successor.
class RecordingSelection : public zarn::POActionSelection
{
public:
    bool chooseAction(pipeline::Successor* s) override
    {
        chosen.push_back(s);
        return true;
    }
    bool actionAfterDelay(pipeline::Successor* s) override
    {
        delayed.push_back(s);
        return true;
    }
    std::vector<pipeline::Successor*> chosen;
    std::vector<pipeline::Successor*> delayed;
};

struct Counting : pipeline::Sink<pipeline::Successor>
{
    bool put(pipeline::Successor*) override
    {
        ++count;
        // False on purpose: it differs from the true that the gate gives for a dropped successor,
        // so the two outcomes can be told apart.
        return false;
    }
    int count = 0;
};

TEST(POActionGatesTest, ControllableActionsPassByThePendingList)
{
    // Controllable edges of actions 3, 4 and 5 and an uncontrollable one of action 3.
    std::vector<Edge> edges(4);
    for (int32_t i = 0; i < 3; ++i) {
        edges[static_cast<size_t>(i)].controllable = true;
        edges[static_cast<size_t>(i)].actionNumber = 3 + i;
    }
    edges[3].actionNumber = 3;
    struct Case
    {
        POActionList pending;
        std::vector<bool> passes;  // per edge
    };
    // After ALL_ACTIONS the numbers are exclusions: {3, 5} drops only action 4, while
    // {ALL_ACTIONS, 3} drops only action 3. The last edge also has action 3 but passes in every
    // row, because it is not controllable.
    const std::vector<Case> cases = {
        {{ALL_ACTIONS}, {true, true, true, true}},
        {{3, 5}, {true, false, true, true}},
        {{ALL_ACTIONS, 3}, {false, true, true, true}},
    };
    for (const Case& c : cases) {
        RecordingSelection selection;
        selection.selected.assign(8, 0);
        selection.resolved.assign(8, 0);
        selection.pending = c.pending;
        for (int32_t a : c.pending) {
            // A number is marked whether the list includes or excludes it; the guard keeps a
            // negative marker from being used as an index.
            if (a >= 0) {
                selection.selected[static_cast<size_t>(a)] = 1;
            }
        }
        Counting downstream;
        zarn::POFilterActions gate(selection);
        gate.connect(&downstream);
        zarn::POFilterActionsAfterDelay afterDelay(selection);
        for (size_t i = 0; i < edges.size(); ++i) {
            Edge* array[2] = {&edges[i], nullptr};
            pipeline::Successor s;
            s.transition = Transition(array);
            downstream.count = 0;
            // A dropped successor is answered true; a passed one gets the downstream answer.
            EXPECT_EQ(gate.put(&s), !c.passes[i]) << i;
            EXPECT_EQ(downstream.count, c.passes[i] ? 1 : 0) << i;
            selection.delayed.clear();
            EXPECT_TRUE(afterDelay.put(&s));
            // The uncontrollable edge passes the first gate but is not reported after a delay, so
            // {ALL_ACTIONS} gives three reports for four edges.
            EXPECT_EQ(selection.delayed.size(), (c.passes[i] && edges[i].controllable) ? 1u : 0u) << i;
        }
        // The end marker goes downstream, then to the action filter.
        pipeline::Successor end;
        downstream.count = 0;
        // A successor without a transition is the end marker. Downstream answers false here, so
        // the true does not come from there.
        EXPECT_TRUE(gate.put(&end));
        EXPECT_EQ(downstream.count, 1);
        ASSERT_EQ(selection.chosen.size(), 1u);
        // The filter gets null in place of the marker, and this single call shows that ordinary
        // successors did not reach chooseAction.
        EXPECT_EQ(selection.chosen[0], nullptr);
    }

    // Resolved actions are skipped after a delay.
    RecordingSelection selection;
    selection.selected.assign(8, 0);
    selection.resolved.assign(8, 0);
    selection.pending = {ALL_ACTIONS};
    // All actions are pending, but 4 is already resolved, so of the edges for 3, 4 and 5 only two
    // are reported.
    selection.resolved[4] = 1;
    zarn::POFilterActionsAfterDelay afterDelay(selection);
    for (size_t i = 0; i < 3; ++i) {
        Edge* array[2] = {&edges[i], nullptr};
        pipeline::Successor s;
        s.transition = Transition(array);
        afterDelay.put(&s);
    }
    EXPECT_EQ(selection.delayed.size(), 2u);
    zarn::POGoBackToActionFilter back(selection);
    pipeline::Successor s;
    EXPECT_TRUE(back.put(&s));
    // Unlike the gate at its end marker, this sink passes on the successor it was given.
    EXPECT_EQ(selection.chosen.back(), &s);
}

}  // namespace
}  // namespace po_queue_test
