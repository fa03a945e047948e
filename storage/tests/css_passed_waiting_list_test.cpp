// The default passed/waiting list: what put stores, forwards and drops, deletion of covered
// waiting entries (at once, or when the order reaches them), the cost bound and its sweep,
// release, enumeration, statistics.
#include "storage/css_passed_waiting_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/data_allocator.h"
#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "pipeline/keys.h"
#include "pipeline/trace_store.h"
#include "storage/discrete_storage.h"
#include "storage/tests/list_testing.h"

namespace css_passed_waiting_list_test {
namespace {

using pipeline::SymbolicStateReference;
using storage_testing::between;
using storage_testing::Forwarded;
using storage::CSSPassedWaitingList;

int32_t firstInteger(const SymbolicState& state)
{
    return state.intValues[0];
}

class CSSPassedWaitingListTest : public ::testing::TestWithParam<bool>, public storage_testing::ListFixture
{
protected:
    std::unique_ptr<CSSPassedWaitingList> list = CSSPassedWaitingList::create();
    pipeline::MemoryTraceStore traces;

    CSSPassedWaitingListTest() : ListFixture(GetParam()) { configure(*list); }

    bool put(SymbolicState* s)
    {
        pipeline::Successor x;
        x.state = s;
        return list->put(&x);
    }

    // Takes every waiting entry as a search does (discarding those of store flag 0) and
    // answers their restored values.
    std::vector<int32_t> takeAll()
    {
        std::vector<int32_t> taken;
        SymbolicStateReference* ref = nullptr;
        while (list->take(ref)) {
            SymbolicState* s = SymbolicState::allocate(*system);
            ref->restore(*s);
            ref->release(s->storeMark == 0);
            taken.push_back(s->intValues[0]);
            s->release();
        }
        return taken;
    }

    // Takes the next waiting entry and answers its restored value.
    bool takeAndRelease(bool discard, int32_t* value = nullptr)
    {
        SymbolicState* s = nullptr;
        if (!ListFixture::takeAndRelease(*list, discard, &s)) return false;
        if (value != nullptr) *value = s->intValues[0];
        s->release();
        return true;
    }
};

TEST_P(CSSPassedWaitingListTest, NewZonesBecomeWaitingEntriesAndCoveredOnesAreDropped)
{
    ASSERT_TRUE(put(state(0, {between(0, 1), between(3, 4), between(6, 7)})));
    EXPECT_EQ(list->size(), 3);
    EXPECT_EQ(forwarded.zoneCounts, std::vector<uint64_t>{3});

    // Fully covered: dropped, released here, nothing forwarded or added.
    SymbolicState* covered = state(0, {between(0, 1), between(3, 3)});
    const size_t before = pooled();
    EXPECT_FALSE(put(covered));
    EXPECT_EQ(pooled(), before + 1);
    EXPECT_EQ(list->size(), 3);
    EXPECT_EQ(forwarded.zoneCounts.size(), 1u);

    // Partly covered: only the new zone is stored and forwarded.
    ASSERT_TRUE(put(state(0, {between(0, 1), between(10, 11)})));
    EXPECT_EQ(list->size(), 4);
    EXPECT_EQ(forwarded.zoneCounts.back(), 1u);

    // Another discrete part is never compared.
    ASSERT_TRUE(put(state(1, {between(0, 1)})));
    EXPECT_EQ(list->size(), 5);
    EXPECT_EQ(list->storedCount(), 5u);
}

TEST_P(CSSPassedWaitingListTest, CoveredEntriesGoBackToThePoolAtOnceAndTakeSkipsThem)
{
    // Nodes the pool has carved from its block so far: the list's nodes (header and
    // payload) are all it holds.
    const auto& pool = *css->getNodePool();
    const size_t nodeBytes = sizeof(storage::CSS::Node) + sizeof(CSSPassedWaitingList::Entry);
    const auto carved = [&] { return (pool.cursor & (pdalloc::blockSize - 1)) / nodeBytes; };
    ASSERT_TRUE(put(state(0, {between(2, 3)})));
    ASSERT_TRUE(put(state(1, {between(0, 1)})));
    ASSERT_TRUE(put(state(0, {between(0, 5)})));  // covers the first entry, whose node it takes
    EXPECT_EQ(carved(), 2u);
    EXPECT_EQ(list->size(), 2);
    int32_t v = -1;
    ASSERT_TRUE(takeAndRelease(false, &v));
    EXPECT_EQ(v, 1);  // the first entry's place was passed over
    ASSERT_TRUE(takeAndRelease(false, &v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(takeAndRelease(false));
    EXPECT_EQ(list->size(), 0);
    EXPECT_EQ(list->storedCount(), 2u);

    // A passed entry that a new state covers leaves the store at once, its node back in the
    // pool at the list's node size (header and payload), where the new entry finds it.
    ASSERT_TRUE(put(state(1, {between(0, 9)})));
    EXPECT_EQ(list->storedCount(), 2u);
    EXPECT_EQ(list->size(), 1);
    EXPECT_EQ(carved(), 2u);
    EXPECT_EQ(pool.freeHeads[sizeof(storage::CSS::Node) - pdalloc::minSize], nullptr);
}

TEST_P(CSSPassedWaitingListTest, TakeOverOnlyDeadEntriesAnswersFalse)
{
    ASSERT_TRUE(put(state(0, {between(1, 2)})));
    ASSERT_TRUE(put(state(0, {between(3, 4)})));
    ASSERT_TRUE(put(state(0, {between(0, 5)})));
    ASSERT_TRUE(takeAndRelease(true));  // the covering entry, deleted
    EXPECT_FALSE(takeAndRelease(false));
    EXPECT_EQ(list->storedCount(), 0u);
    EXPECT_EQ(css->size(), 0u);
}

TEST_P(CSSPassedWaitingListTest, ReleaseWithoutDiscardKeepsAPassedEntryThatEnumerationReturns)
{
    ASSERT_TRUE(put(state(4, {between(0, 1)}, 17, 1)));
    ASSERT_TRUE(put(state(5, {between(0, 1)}, 18, 0)));
    ASSERT_TRUE(takeAndRelease(false));
    EXPECT_EQ(list->size(), 1);
    EXPECT_EQ(list->storedCount(), 2u);

    auto all = list->enumerate();
    std::vector<std::pair<int32_t, int32_t>> seen;  // (trace index, store flag)
    SymbolicStateReference* ref = nullptr;
    while (all->take(ref)) {
        SymbolicState* s = SymbolicState::allocate(*system);
        ref->restore(*s);
        seen.emplace_back(s->traceIndex, s->storeMark);
        EXPECT_EQ(s->zone.size(), 1u);
        ref->release(true);  // does nothing for an enumeration
        s->release();
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{17, 1}, {18, 0}}));
    EXPECT_EQ(list->storedCount(), 2u);
}

// Under state-space reduction an entry of store flag 0 is dropped once expanded (the search
// releases it with discard). Covering between entries of different flags must not lose a
// state that is to be kept, or whatever it covers is explored again when reached again.
TEST_P(CSSPassedWaitingListTest, CoveringKeepsTheStoreFlagOfTheStateItDrops)
{
    // The restored store flag of the next waiting entry, released as the search releases it.
    auto takeFlag = [this]() {
        SymbolicStateReference* ref = nullptr;
        if (!list->take(ref)) return -1;
        SymbolicState* s = SymbolicState::allocate(*system);
        ref->restore(*s);
        const int32_t flag = s->storeMark;
        ref->release(flag == 0);
        s->release();
        return flag;
    };
    struct Case
    {
        const char* what;
        int32_t firstFlag;
        dbm::zone_t first;
        int32_t secondFlag;
        dbm::zone_t second;
        bool expandFirst;            // the first entry is passed before the second arrives
        std::vector<int32_t> flags;  // of the waiting entries taken after the second put
        uint64_t stored;
    };
    const std::vector<Case> cases = {
        // A kept state inside a waiting entry of flag 0: the entry is kept in its place.
        {"kept state covered by a dropped entry", 0, between(0, 5), 1, between(1, 2), false, {1}, 1},
        {"kept state equal to a dropped entry", 0, between(0, 5), 1, between(0, 5), false, {1}, 1},
        // A state of flag 0 that replaces a kept entry, waiting or passed, is kept itself.
        {"dropped state covering a kept waiting entry", 1, between(1, 2), 0, between(0, 5), false, {1}, 1},
        {"dropped state covering a passed entry", 1, between(1, 2), 0, between(0, 5), true, {1}, 1},
        // Without covering both keep their own flags.
        {"disjoint zones", 0, between(0, 1), 1, between(3, 4), false, {0, 1}, 1},
        {"flag 0 inside flag 0", 0, between(0, 5), 0, between(1, 2), false, {0}, 0},
        {"flag 1 inside flag 1", 1, between(0, 5), 1, between(1, 2), false, {1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->clear();
        put(state(0, {c.first}, -1, c.firstFlag));
        if (c.expandFirst) ASSERT_EQ(takeFlag(), c.firstFlag);
        put(state(0, {c.second}, -1, c.secondFlag));
        std::vector<int32_t> flags;
        for (int32_t flag = takeFlag(); flag != -1; flag = takeFlag()) flags.push_back(flag);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(list->storedCount(), c.stored);
    }
}

// Without a trace, a state of store flag 0 leaves the store once expanded: the store holds no
// more entries than the list counts as stored, so that the reduction never takes more memory
// than storing every state would. Reached again, the state is stored and expanded again.
TEST_P(CSSPassedWaitingListTest, AStateDroppedOnceExpandedLeavesTheStoreAndIsExpandedAgain)
{
    ASSERT_TRUE(put(state(1, {between(0, 1)}, -1, 1)));
    ASSERT_TRUE(put(state(2, {between(0, 1)}, -1, 1)));
    ASSERT_TRUE(put(state(3, {between(0, 5)}, -1, 0)));
    EXPECT_EQ(takeAll(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(list->storedCount(), 2u);
    EXPECT_EQ(css->size(), 2u);

    // Reached again, inside or equal: stored and taken again, then dropped again.
    const size_t passedOn = forwarded.zoneCounts.size();
    EXPECT_TRUE(put(state(3, {between(1, 2)}, -1, 0)));
    EXPECT_TRUE(put(state(3, {between(0, 5)}, -1, 0)));
    EXPECT_EQ(forwarded.zoneCounts.size(), passedOn + 2);
    EXPECT_EQ(takeAll(), std::vector<int32_t>{3});  // the larger one removed the smaller
    EXPECT_EQ(list->storedCount(), 2u);
    EXPECT_EQ(css->size(), 2u);

    // A kept state of the same part is stored as any other, and stays.
    EXPECT_TRUE(put(state(3, {between(1, 2)}, -1, 1)));
    EXPECT_EQ(takeAll(), std::vector<int32_t>{3});
    EXPECT_EQ(list->storedCount(), 3u);
    EXPECT_EQ(css->size(), 3u);
    EXPECT_FALSE(put(state(3, {between(1, 2)}, -1, 0)));
}

// A state of store flag 0 is dropped once expanded, but another stored state often leads to
// it again (a committed location entered from states that differ in a value the step
// overwrites). While a trace is kept, the list keeps it a while among the entries dropped
// lately, and it covers the state when it comes again, as it would stored: the search does
// not expand it twice.
TEST_P(CSSPassedWaitingListTest, AStateDroppedLatelyCoversItsReArrival)
{
    pipeline::send(*list, pipeline::key::TRACESTORE, static_cast<pipeline::TraceStore*>(&traces));
    // Two kept states, then the dropped one: room for two dropped entries (as many as stored).
    ASSERT_TRUE(put(state(1, {between(0, 1)}, -1, 1)));
    ASSERT_TRUE(put(state(2, {between(0, 1)}, -1, 1)));
    ASSERT_TRUE(put(state(3, {between(0, 5)}, -1, 0)));
    EXPECT_EQ(takeAll(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(list->storedCount(), 2u);

    // Reached again, inside or equal: covered, not stored, not passed on.
    const size_t passedOn = forwarded.zoneCounts.size();
    EXPECT_FALSE(put(state(3, {between(1, 2)}, -1, 0)));
    EXPECT_FALSE(put(state(3, {between(0, 5)}, -1, 0)));
    EXPECT_EQ(forwarded.zoneCounts.size(), passedOn);
    EXPECT_EQ(takeAll(), std::vector<int32_t>{});

    // A kept state is not compared with it, and a larger state of flag 0 replaces it.
    EXPECT_TRUE(put(state(3, {between(1, 2)}, -1, 1)));
    EXPECT_TRUE(put(state(3, {between(0, 9)}, -1, 0)));
    EXPECT_EQ(takeAll(), (std::vector<int32_t>{3}));  // the larger one: it covered the kept one
    EXPECT_EQ(list->storedCount(), 3u);               // the larger one, kept for what it covered
    EXPECT_EQ(css->size(), 3u);                       // and the dropped entry went

    // A new search over the same lists starts without the dropped entries.
    ASSERT_TRUE(put(state(4, {between(0, 5)}, -1, 0)));
    EXPECT_EQ(takeAll(), (std::vector<int32_t>{4}));
    EXPECT_FALSE(put(state(4, {between(0, 5)}, -1, 0)));
    list->enumerate();
    EXPECT_EQ(css->size(), 3u);
    EXPECT_TRUE(put(state(4, {between(0, 5)}, -1, 0)));
}

// A dropped entry that covers a zone of a state that is kept (it replaced a kept entry) is
// stored again as a passed entry, as a waiting entry of flag 0 would stay when taken: what
// it covered must stay stored, for a later search over the same lists.
TEST_P(CSSPassedWaitingListTest, ADroppedEntryCoveringAKeptStateIsPassedAgain)
{
    pipeline::send(*list, pipeline::key::TRACESTORE, static_cast<pipeline::TraceStore*>(&traces));
    ASSERT_TRUE(put(state(1, {between(0, 1)}, -1, 1)));
    ASSERT_TRUE(put(state(2, {between(0, 1)}, -1, 1)));
    ASSERT_TRUE(put(state(3, {between(0, 3)}, -1, 0)));
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(takeAndRelease(k == 2));
    ASSERT_EQ(list->storedCount(), 2u);
    // Kept and waiting, after the dropped entry in the chain's order.
    ASSERT_TRUE(put(state(3, {between(10, 11)}, -1, 1)));
    // Removes the kept entry, so that it is kept; its first zone lies in the dropped entry.
    ASSERT_TRUE(put(state(3, {between(1, 2), between(9, 12)}, -1, 0)));
    EXPECT_EQ(list->storedCount(), 4u);  // 1, 2, the dropped entry passed again, [9, 12]
    list->enumerate();                   // forgets the dropped entries
    EXPECT_EQ(list->storedCount(), 4u);
    EXPECT_FALSE(put(state(3, {between(1, 2)}, -1, 0)));
}

TEST_P(CSSPassedWaitingListTest, ActiveCostBoundPrunesAtTheBoundOnly)
{
    pipeline::send(*list, pipeline::key::PRUNING, &firstInteger);
    // No bound, or an inactive one: nothing pruned.
    ASSERT_TRUE(put(state(100, {between(0, 1)})));
    const int32_t inactive = 1073741823;
    pipeline::send(*list, pipeline::key::MINCOST, &inactive);
    ASSERT_TRUE(put(state(200, {between(0, 1)})));

    const int32_t bound = 50;
    pipeline::send(*list, pipeline::key::MINCOST, &bound);
    SymbolicState* atBound = state(50, {between(0, 1)});
    const size_t before = pooled();
    EXPECT_FALSE(put(atBound));
    EXPECT_EQ(pooled(), before + 1);
    EXPECT_TRUE(put(state(49, {between(0, 1)})));
    EXPECT_EQ(list->storedCount(), 3u);
}

TEST_P(CSSPassedWaitingListTest, TheThousandAndFirstTakeAfterABoundSweepsOnce)
{
    pipeline::send(*list, pipeline::key::PRUNING, &firstInteger);
    ASSERT_TRUE(put(state(100, {between(0, 1)})));
    ASSERT_TRUE(takeAndRelease(false));             // passed
    ASSERT_TRUE(put(state(101, {between(0, 1)})));  // waiting
    ASSERT_TRUE(put(state(10, {between(0, 1)})));   // below the bound

    const int32_t bound = 50;
    pipeline::send(*list, pipeline::key::MINCOST, &bound);
    SymbolicStateReference* ref = nullptr;
    for (int i = 0; i < 1000; ++i) {
        list->take(ref);
        if (i < 2) ref->release(false);
    }
    // Takes 1 and 2 handed out 101 and 10, and now both are passed with the 100 entry.
    EXPECT_EQ(list->storedCount(), 3u);
    EXPECT_FALSE(list->take(ref));  // the 1001st: sweeps
    EXPECT_EQ(list->storedCount(), 1u);

    // Once: an entry over the bound stored by some other way is not swept again.
    pipeline::send(*list, pipeline::key::PRUNING, nullptr);
    ASSERT_TRUE(put(state(300, {between(0, 1)})));
    ASSERT_TRUE(takeAndRelease(false));
    pipeline::send(*list, pipeline::key::PRUNING, &firstInteger);
    for (int i = 0; i < 3000; ++i) list->take(ref);
    EXPECT_EQ(list->storedCount(), 2u);
}

TEST_P(CSSPassedWaitingListTest, StatisticsAndANewStoreSetClearTheList)
{
    auto collector = std::make_shared<pipeline::DefaultTelemetryCollector>();
    pipeline::send(*list, pipeline::key::TELEMETRY, collector.get());
    ASSERT_NE(collector->find("Size"), nullptr);
    const pipeline::TelemetryEntry* load = collector->find("Load");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->group, "Passed/Waiting set");
    EXPECT_EQ(load->unit, "states");
    EXPECT_EQ(load->flags, 0x0100);

    ASSERT_TRUE(put(state(0, {between(0, 1), between(2, 3)})));
    ASSERT_TRUE(takeAndRelease(false));
    EXPECT_EQ(list->getTelemetry(1), 2);
    EXPECT_EQ(list->getTelemetry(2), 1);
    EXPECT_THROW(list->getTelemetry(3), Bug);
    try {
        list->getTelemetry(3);
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Unknown statistics ID");
    }

    const uint32_t oldWaiting = list->getWaitingColor();
    pipeline::send(*list, storage::key::COLOR_STATE_SET, css.get());
    EXPECT_NE(list->getWaitingColor(), oldWaiting);
    EXPECT_EQ(css->size(), 0u);
    EXPECT_EQ(list->storedCount(), 0u);

    storage::CSS unowned(system, false, std::make_shared<base::DataAllocator>(),
                         storage::createDiscreteStorage(system, DiscreteCompression::COMPRESSED));
    EXPECT_THROW(pipeline::send(*list, storage::key::COLOR_STATE_SET, &unowned), std::bad_weak_ptr);

    list.reset();
    EXPECT_EQ(collector->size(), 0u);
}

// The reuse phase walks one list's entries while another list on the same store inserts;
// the walk must survive the store's table doubling (past 8192 nodes) and see each entry once.
TEST_P(CSSPassedWaitingListTest, EnumerationSurvivesInsertsThatGrowTheStore)
{
    constexpr int32_t stored = 6000;
    for (int32_t v = 0; v < stored; ++v) ASSERT_TRUE(put(state(v, {between(0, 1)})));
    const size_t bucketsBefore = css->getTable().bucketCount();

    auto other = CSSPassedWaitingList::create();
    const pipeline::StateOrderCode stack = pipeline::StateOrderCode::STACK;
    pipeline::send(*other, pipeline::key::STATE_ORDER, &stack);
    pipeline::send(*other, storage::key::COLOR_STATE_SET, css.get());
    Forwarded sink;
    other->connect(&sink);

    std::vector<int> seen(stored, 0);
    auto all = list->enumerate();
    SymbolicStateReference* ref = nullptr;
    SymbolicState* s = SymbolicState::allocate(*system);
    int32_t inserted = 0;
    while (all->take(ref)) {
        ref->restore(*s);
        ASSERT_GE(s->intValues[0], 0);
        ASSERT_LT(s->intValues[0], stored);
        ++seen[static_cast<size_t>(s->intValues[0])];
        for (int k = 0; k < 2; ++k) {
            pipeline::Successor x;
            x.state = state(stored + inserted++, {between(0, 1)});
            ASSERT_TRUE(other->put(&x));
        }
    }
    s->release();
    EXPECT_GT(css->getTable().bucketCount(), bucketsBefore);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), stored);
    other.reset();
    EXPECT_EQ(list->storedCount(), static_cast<uint64_t>(stored));
}

INSTANTIATE_TEST_SUITE_P(ZoneKinds, CSSPassedWaitingListTest, ::testing::Bool());

// Random puts and takes against a plain model of the list: one interval of x per entry, in
// 25 discrete parts; a new interval inside a stored one of its part is dropped, and
// removes the stored ones inside it. Takes come in the order's turn (breadth first, depth
// first, or by the state's value, newest first), passing over removed entries. A queue or
// stack order lets go of a covered waiting entry at once: the pool never carves more nodes
// than were stored at a time, where a priority order keeps them until their turn.
class WaitingOrderTest : public ::testing::TestWithParam<pipeline::StateOrderCode>, public storage_testing::ListFixture
{
protected:
    WaitingOrderTest() : ListFixture(true) {}
};

TEST_P(WaitingOrderTest, TakesFollowTheModelAndCoveredEntriesGoBackAtOnce)
{
    const pipeline::StateOrderCode code = GetParam();
    auto list = CSSPassedWaitingList::create();
    configure(*list);
    pipeline::send(*list, pipeline::key::STATE_ORDER, &code);
    const pipeline::CostFunction byValue = &firstInteger;
    pipeline::send(*list, pipeline::key::PRIORITYFUNCTION, byValue);

    enum class Status { waiting, passed, gone };
    struct Entry
    {
        int32_t v, lo, hi;
        Status status;
    };
    std::vector<Entry> model;
    std::vector<size_t> pending;  // indexes into model, in push order
    size_t live = 0;
    size_t mostLive = 0;
    size_t removedWaiting = 0;
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 4000; ++step) {
        // Phases of narrow intervals, which pile up waiting entries, and of wide ones, which
        // cover many of them before their turn.
        const bool wide = step / 400 % 2 == 1;
        if (next(100) < 85) {
            const auto v = static_cast<int32_t>(next(25));
            const auto lo = static_cast<int32_t>(next(15));
            const auto hi = lo + static_cast<int32_t>(wide ? 3 + next(6) : next(3));
            bool covered = false;
            for (const Entry& e : model) {
                covered |= e.status != Status::gone && e.v == v && e.lo <= lo && hi <= e.hi;
            }
            if (!covered) {
                for (Entry& e : model) {
                    if (e.status != Status::gone && e.v == v && lo <= e.lo && e.hi <= hi) {
                        removedWaiting += e.status == Status::waiting ? 1 : 0;
                        e.status = Status::gone;
                        --live;
                    }
                }
                pending.push_back(model.size());
                model.push_back({v, lo, hi, Status::waiting});
                mostLive = std::max(mostLive, ++live);
            }
            pipeline::Successor x;
            x.state = state(v, {between(lo, hi)});
            ASSERT_EQ(list->put(&x), !covered) << "step " << step;
        } else {
            // The model's turn among the waiting entries.
            std::optional<size_t> turn;
            for (size_t k = 0; k < pending.size(); ++k) {
                const Entry& e = model[pending[k]];
                if (e.status != Status::waiting) continue;
                const bool better = !turn || code == pipeline::StateOrderCode::STACK ||
                                    (code == pipeline::StateOrderCode::PRIORITY && e.v <= model[pending[*turn]].v);
                if (better) turn = k;
            }
            const bool discard = next(5) == 0;
            SymbolicState* s = nullptr;
            ASSERT_EQ(takeAndRelease(*list, discard, &s), turn.has_value()) << "step " << step;
            if (!turn) continue;
            Entry& e = model[pending[*turn]];
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(*turn));
            EXPECT_EQ(s->intValues[0], e.v) << "step " << step;
            ASSERT_EQ(s->zone.size(), 1u);
            EXPECT_EQ(s->zone.begin()->relation(between(e.lo, e.hi)), dbm::relation_equal) << "step " << step;
            s->release();
            e.status = discard ? Status::gone : Status::passed;
            live -= discard ? 1 : 0;
        }
        size_t waiting = 0;
        for (const Entry& e : model) waiting += e.status == Status::waiting ? 1 : 0;
        ASSERT_EQ(list->size(), static_cast<int64_t>(waiting)) << "step " << step;
        ASSERT_EQ(list->storedCount(), live) << "step " << step;
    }
    EXPECT_GT(removedWaiting, 100u);
    EXPECT_GT(mostLive, 64u);  // the order's ring grew and wrapped

    const pdalloc::state_t& pool = *css->getNodePool();
    ASSERT_EQ(pool.blocks.size(), 1u);
    const size_t nodeBytes = sizeof(storage::CSS::Node) + sizeof(CSSPassedWaitingList::Entry);
    const size_t carved = (pool.cursor & (pdalloc::blockSize - 1)) / nodeBytes;
    if (code == pipeline::StateOrderCode::PRIORITY) {
        EXPECT_GT(carved, mostLive);
    } else {
        EXPECT_EQ(carved, mostLive);
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, WaitingOrderTest,
                         ::testing::Values(pipeline::StateOrderCode::QUEUE, pipeline::StateOrderCode::STACK,
                                           pipeline::StateOrderCode::PRIORITY));

}  // namespace
}  // namespace css_passed_waiting_list_test
