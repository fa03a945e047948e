// The partial-observability passed/waiting list: which successors make or requeue entries,
// what the entries hold and have pending afterwards, restrictions, and that every state
// handed to `add` goes back to the system's pool.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "games/keys.h"
#include "games/po_pw_list.h"
#include "games/tests/po_fixture.h"
#include "model/symbolic_eval_context.h"
#include "pipeline/keys.h"
#include "typecheck/model_loading.h"

namespace {

using zarn::ALL_ACTIONS;
using zarn::POActionList;
using zarn::POPWEntry;
using zarn::RESTRICT_ACTIONS;

constexpr int32_t actions = 8;

class POPWListTest : public po_testing::POTest
{
protected:
    POPWListTest()
    {
        // po_choice.xml has three actions; the lists here name up to seven.
        system->compilerLayout().actionCount = actions;
        list = std::make_shared<zarn::POStatePWList>();
        pipeline::send(*list, zarn::key::POZARNSTATESTORAGE, storage.get());
        pipeline::send(*list, pipeline::key::SYSTEM, system.get());
        list->init();
    }

    ~POPWListTest() override { list.reset(); }

    POPWEntry* add(int32_t from, POActionList actionList)
    {
        zarn::POSuccessor item{delayedWhere("x >= " + std::to_string(from)), std::move(actionList)};
        const size_t pooled = system->pooledStates().size();
        POPWEntry* e = list->add(&item);
        EXPECT_EQ(system->pooledStates().size(), pooled + 1) << "the state goes back to the pool";
        return e;
    }

    std::set<int32_t> held(const POPWEntry* e) const
    {
        std::set<int32_t> h;
        for (int32_t a = 0; a < actions; ++a) {
            if (list->getBit(e, a)) {
                h.insert(a);
            }
        }
        return h;
    }

    static std::set<int32_t> allBut(std::set<int32_t> out)
    {
        std::set<int32_t> h;
        for (int32_t a = 0; a < actions; ++a) {
            if (out.count(a) == 0) {
                h.insert(a);
            }
        }
        return h;
    }

    // Taken from the queue and its pending actions consumed.
    void take(POPWEntry* e)
    {
        list->clearWaiting(e);
        list->clearPending(e);
    }

    std::shared_ptr<zarn::POStatePWList> list;
};

TEST_F(POPWListTest, KnownActionsAreDroppedAndNewOnesRequeue)
{
    POPWEntry* e = add(0, {1, 4});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pending, (POActionList{1, 4}));
    EXPECT_EQ(held(e), (std::set<int32_t>{1, 4}));

    // Equal state, actions held: nothing changes, waiting or not.
    EXPECT_EQ(add(0, {4, 1}), nullptr);
    EXPECT_EQ(e->pending, (POActionList{1, 4}));
    list->clearWaiting(e);
    EXPECT_EQ(add(0, {1}), nullptr);

    // A new action on a waiting entry extends it without requeueing.
    e->flags |= POPWEntry::WAITING;
    EXPECT_EQ(add(0, {1, 2}), nullptr);
    EXPECT_EQ(e->pending, (POActionList{2, 1, 4}));
    take(e);
    EXPECT_EQ(add(0, {5}), e);
    EXPECT_EQ(e->pending, (POActionList{5}));
    EXPECT_EQ(held(e), (std::set<int32_t>{1, 2, 4, 5}));
    EXPECT_EQ(list->size(), 1u);
}

TEST_F(POPWListTest, AZoneInsideAnEntryNeverExtendsIt)
{
    POPWEntry* wide = add(0, {1});
    take(wide);
    POPWEntry* inside = add(2, {1, 2});
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(inside, wide);
    EXPECT_EQ(inside->pending, (POActionList{2}));
    EXPECT_EQ(held(wide), (std::set<int32_t>{1}));
    EXPECT_TRUE(wide->pending.empty());
    EXPECT_EQ(add(3, {1}), nullptr);
    EXPECT_EQ(list->size(), 2u);
}

TEST_F(POPWListTest, AllActionsOnAnEntryHoldingAllButTwo)
{
    POPWEntry* e = add(0, {ALL_ACTIONS, 1, 2});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(held(e), allBut({1, 2}));
    take(e);
    // An early exit with excluded numbers must leave no marks behind.
    EXPECT_EQ(add(0, {ALL_ACTIONS, 1, 2}), nullptr);
    EXPECT_EQ(add(0, {ALL_ACTIONS}), e);
    EXPECT_EQ(std::set<int32_t>(e->pending.begin(), e->pending.end()), (std::set<int32_t>{1, 2}));
    EXPECT_EQ(held(e), allBut({}));
    EXPECT_TRUE(e->listed.empty());
}

TEST_F(POPWListTest, AnExcludedActionAddedLater)
{
    // Pending not yet consumed: stays in complement form.
    POPWEntry* e = add(0, {ALL_ACTIONS, 3});
    list->clearWaiting(e);
    EXPECT_EQ(add(0, {3}), e);
    EXPECT_EQ(held(e), allBut({}));
    EXPECT_EQ(e->pending, (POActionList{ALL_ACTIONS}));

    // Consumed: the new action alone.
    list->clear();
    POPWEntry* f = add(0, {ALL_ACTIONS, 3});
    ASSERT_NE(f, nullptr);
    take(f);
    EXPECT_EQ(add(0, {3}), f);
    EXPECT_EQ(held(f), allBut({}));
    EXPECT_EQ(f->pending, (POActionList{3}));
}

TEST_F(POPWListTest, AllActionsTurnAnExplicitEntryToComplementForm)
{
    POPWEntry* e = add(0, {1, 2});
    list->clearWaiting(e);
    e->pending = {2};  // 1 consumed, 2 still to explore
    EXPECT_EQ(add(0, {ALL_ACTIONS, 5}), e);
    // Held: the pending 2 and every new action; 1 was held but no longer pending.
    EXPECT_EQ(held(e), allBut({1, 5}));
    EXPECT_EQ(e->all, 1);
    EXPECT_EQ(std::set<int32_t>(e->listed.begin(), e->listed.end()), (std::set<int32_t>{1, 5}));
    EXPECT_EQ(e->pending.front(), ALL_ACTIONS);
    EXPECT_EQ(std::set<int32_t>(std::next(e->pending.begin()), e->pending.end()), (std::set<int32_t>{1, 5}));
    // The marks are back: a later list naming 1 and 5 is treated afresh.
    list->clearWaiting(e);
    EXPECT_EQ(add(0, {1, 5}), e);
    EXPECT_EQ(held(e), allBut({}));
}

TEST_F(POPWListTest, ARestrictionReachesEveryEntry)
{
    POPWEntry* waiting = add(0, {0, 1, 2});
    SymbolicState* s = delayedWhere("x >= 6");
    POPWEntry* initial = list->insertInitial(storage->insert(*s));
    s->release();
    storage->release(initial->storedState);  // the list's reference remains
    EXPECT_EQ(add(3, {RESTRICT_ACTIONS, 1, 2}), nullptr);
    EXPECT_EQ(waiting->pending, (POActionList{0}));
    EXPECT_EQ(initial->pending.front(), ALL_ACTIONS);
    EXPECT_EQ(std::set<int32_t>(initial->pending.begin(), initial->pending.end()),
              (std::set<int32_t>{ALL_ACTIONS, 1, 2}));
    EXPECT_EQ(list->size(), 2u);
}

// With equal entries sought, a successor merges only into the entry of its exact state, never
// into one that includes it (a loop through it then has entries of its own), and that entry is
// told whether it takes anything or not.
TEST_F(POPWListTest, TheEqualEntryOfEverySuccessor)
{
    EXPECT_EQ(list->equalEntry(), nullptr);
    list->findEqualEntries(true);
    POPWEntry* equal = add(2, {2});
    ASSERT_NE(equal, nullptr);
    EXPECT_EQ(list->equalEntry(), equal);
    take(equal);
    POPWEntry* wide = add(0, {1, 3});
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(list->equalEntry(), wide);
    take(wide);

    EXPECT_EQ(add(2, {2}), nullptr);
    EXPECT_EQ(list->equalEntry(), equal);
    // wide holds 1 and includes the successor; only the equal entry takes it, and waits again.
    EXPECT_EQ(add(2, {1}), equal);
    EXPECT_EQ(list->equalEntry(), equal);
    EXPECT_EQ(held(equal), (std::set<int32_t>{1, 2}));
    EXPECT_EQ(held(wide), (std::set<int32_t>{1, 3}));
    // Inside both, equal to neither: an entry of its own.
    POPWEntry* inside = add(3, {3});
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(list->equalEntry(), inside);
    EXPECT_EQ(held(inside), (std::set<int32_t>{3}));
    EXPECT_EQ(add(3, {RESTRICT_ACTIONS, 1}), nullptr);
    EXPECT_EQ(list->equalEntry(), nullptr);
    EXPECT_EQ(list->size(), 3u);
}

// Otherwise an entry that includes the successor and holds its actions absorbs it.
TEST_F(POPWListTest, AnIncludingEntryAbsorbsASuccessor)
{
    take(add(0, {1}));
    EXPECT_EQ(add(2, {1}), nullptr);
    EXPECT_EQ(list->equalEntry(), nullptr);
    EXPECT_EQ(list->size(), 1u);
}

TEST_F(POPWListTest, InitialEntriesAreNeverShared)
{
    SymbolicState* s = delayedWhere("x >= 0");
    zarn::POStoredState* stored = storage->insert(*s);
    s->release();
    POPWEntry* a = list->insertInitial(stored);
    POPWEntry* b = list->insertInitial(stored);
    storage->release(stored);
    EXPECT_NE(a, b);
    EXPECT_EQ(list->size(), 2u);
    EXPECT_EQ(held(a), allBut({}));
    EXPECT_EQ(a->flags, 0u);
    list->clear();
    EXPECT_EQ(list->size(), 0u);
    EXPECT_EQ(storage->size(), 0u);
}

}  // namespace
