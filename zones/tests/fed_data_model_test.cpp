// Federation data model: the pools of bodies and nodes, copy on write (and the member order
// it produces), emptying and refilling, node lists, interning and the text form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zones/fed.h"
#include "zones/fed_pool.h"
#include "zones/tests/fed_grid_testing.h"
#include "zones/zone_pool.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

// Names by clock index for the text form, with index 0 for the reference clock. Federations of
// dimension 2 use the names up to x.
const NamedClocks clocks({"t(0)", "x", "y"});

// One clock x: lo <= x <= hi.
zone_t interval(int32_t lo, int32_t hi)
{
    // The lower bound is written as 0 - x <= -lo, hence the sign change: interval(2, 6) gives
    // leq(0, 1, -2) and leq(1, 0, 6).
    return zoneOf(2, {leq(0, 1, -lo), leq(1, 0, hi)});
}

// Returns block addresses in member order, so comparing two results checks identity and order, not
// equal contents. The raw pointers hold no reference: they leave the counts alone and do not keep
// a block alive.
std::vector<const zone_data_t*> blocksOf(const fed_t& f)
{
    std::vector<const zone_data_t*> out;
    for (const zone_t& z : f) {
        out.push_back(z.getData());
    }
    return out;
}

// Takes every free element of a pool, so that the next take needs a new chunk.
std::vector<void*> drain(chunk_pool& pool)
{
    std::vector<void*> taken;
    // Stops as soon as the list is empty, since one more take would allocate a chunk. The caller
    // must give the returned elements back.
    while (pool.freeList != nullptr) {
        taken.push_back(pool.take());
    }
    return taken;
}

TEST(FedPool, NodesComeInChunksOf600AndTheLastFreedIsReusedFirst)
{
    chunk_pool& pool = dbm_fed_node_pool_get();
    EXPECT_EQ(pool.perChunk, 600u);
    // The pool is shared by the whole process, and earlier tests may have left free elements in
    // it. Emptying the list first makes the chunk counts below exact.
    std::vector<void*> held = drain(pool);
    const size_t chunks = pool.chunkCount();
    std::vector<fed_node_t*> nodes;
    for (int k = 0; k < 600; ++k) {
        nodes.push_back(fed_t::allocNode(nullptr));
    }
    EXPECT_EQ(pool.chunkCount(), chunks + 1);
    // The 600 nodes used up the new chunk exactly, so the next allocation has to open another.
    EXPECT_EQ(pool.freeList, nullptr);
    // Elements of a chunk are handed out in address order.
    EXPECT_LT(nodes[0], nodes[1]);
    nodes.push_back(fed_t::allocNode(nullptr));  // the 601st
    EXPECT_EQ(pool.chunkCount(), chunks + 2);
    EXPECT_EQ(pool.freeCount(), 599u);

    fed_node_t* given = nodes[17];
    fed_t::freeNode(given);
    nodes[17] = fed_t::allocNode(nullptr);
    // The free list works as a stack: the node freed last is the first one handed out.
    EXPECT_EQ(nodes[17], given);

    for (fed_node_t* node : nodes) {
        fed_t::freeNode(node);
    }
    // These came from take() as raw elements, not from allocNode(), so they go back through give()
    // and not through freeNode().
    for (void* e : held) {
        pool.give(e);
    }
    EXPECT_EQ(pool.elementsInUse(), 0u) << "no federation is alive in this test";
}

TEST(FedPool, BodiesComeInChunksOf200)
{
    chunk_pool& pool = dbm_fed_data_pool_get();
    EXPECT_EQ(pool.perChunk, 200u);
    std::vector<void*> held = drain(pool);
    const size_t chunks = pool.chunkCount();
    std::vector<fed_t> feds;
    // Even an empty federation takes a body, so 201 of them fill one chunk of 200 and start a
    // second.
    for (int k = 0; k < 201; ++k) {
        feds.emplace_back(3);
    }
    EXPECT_EQ(pool.chunkCount(), chunks + 2);
    // The address is saved before the federation dies and is used for comparison, not
    // dereferenced.
    const fed_data_t* freed = feds.back().getData();
    feds.pop_back();
    // The temporary receives the body just released and returns it at the end of the statement.
    EXPECT_EQ(fed_t(3).getData(), freed);
    feds.clear();
    for (void* e : held) {
        pool.give(e);
    }
}

TEST(FedCopyOnWrite, ChangingASharedBodyReversesTheCopyAndLeavesTheOtherAlone)
{
    const fed_t f = fedOf(2, {{leq(1, 0, 1)}, {leq(0, 1, -2), leq(1, 0, 3)}, {leq(0, 1, -4), leq(1, 0, 5)}});
    const std::vector<const zone_data_t*> before = blocksOf(f);
    // Copying a handle shares the body, members and all, and raises its count to 2.
    fed_t g = f;
    EXPECT_TRUE(g.sameAs(f));
    EXPECT_EQ(f.getData()->refCount, 2u);

    fed_data_t* made = g.makeUnique();
    EXPECT_FALSE(g.sameAs(f));
    EXPECT_EQ(made, g.getData());
    EXPECT_EQ(made->refCount, 1u);
    EXPECT_EQ(f.getData()->refCount, 1u);
    EXPECT_EQ(blocksOf(f), before);
    // The copy pushes each node in front of the previous ones, so members a, b, c come out as c,
    // b, a. Code that relies on member order must expect this after a change to a shared
    // federation.
    EXPECT_EQ(blocksOf(g), std::vector<const zone_data_t*>(before.rbegin(), before.rend()));
    for (const zone_t& z : f) {
        EXPECT_EQ(refCountOf(z), 2u) << "members share blocks, not copies";
    }
    // A private body is changed in place.
    EXPECT_EQ(g.makeUnique(), made);
    EXPECT_EQ(g.toString(clocks), "(4<=x && x<=5) || (2<=x && x<=3) || (x<=1)");
    EXPECT_EQ(f.toString(clocks), "(x<=1) || (2<=x && x<=3) || (4<=x && x<=5)");
}

TEST(FedCopyOnWrite, AssignmentAndDestructionCountReferences)
{
    fed_t f(interval(1, 2));
    {
        // Starts with another dimension, so the check below shows that assignment replaces the old
        // body together with its dimension.
        fed_t g(3);
        g = f;
        EXPECT_EQ(f.getData()->refCount, 2u);
        const fed_t& itself = g;
        g = itself;  // self-assignment keeps the count
        EXPECT_EQ(f.getData()->refCount, 2u);
        EXPECT_EQ(g.getDimension(), 2u);
    }
    // Leaving the block destroyed g, which gave up its reference.
    EXPECT_EQ(f.getData()->refCount, 1u);
    fed_t h(2);
    h.swap(f);
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(h.size(), 1u);
    // adopt() takes over the reference that create() made, so the count stays at 1 and does not
    // rise to 2.
    const fed_t adopted = fed_t::adopt(fed_data_t::create(4, 0, nullptr));
    EXPECT_EQ(adopted.getDimension(), 4u);
    EXPECT_EQ(adopted.getData()->refCount, 1u);
}

TEST(FedEmptying, SetEmptyKeepsASharedEmptyBodyButSetDimensionTakesAFreshOne)
{
    const fed_t empty(3);
    fed_t f = empty;
    // The body is already empty, so there is nothing to change and the sharing survives.
    f.setEmpty();
    EXPECT_TRUE(f.sameAs(empty));
    // Asking for the dimension it already has still detaches f from the shared body, unlike
    // setEmpty() above.
    f.setDimension(3);
    EXPECT_FALSE(f.sameAs(empty));
    EXPECT_EQ(f.getDimension(), 3u);
    EXPECT_EQ(empty.getData()->refCount, 1u);

    // Unshared: cleared in place, dimension kept (setEmpty) or set (setDimension).
    fed_t g(interval(0, 4));
    const fed_data_t* body = g.getData();
    g.setEmpty();
    EXPECT_EQ(g.getData(), body);
    EXPECT_TRUE(g.isEmpty());
    EXPECT_EQ(g.getDimension(), 2u);
    g.setDimension(5);
    EXPECT_EQ(g.getData(), body);
    EXPECT_EQ(g.getDimension(), 5u);

    // Shared with members: the other handle keeps them.
    fed_t h(interval(0, 4));
    const fed_t keep = h;
    h.setEmpty();
    EXPECT_TRUE(h.isEmpty());
    EXPECT_EQ(h.getDimension(), 2u);
    EXPECT_EQ(keep.size(), 1u);
}

TEST(FedEmptying, SetZoneWithTheEmptyZoneTakesItsDimension)
{
    for (const bool shared : {false, true}) {
        fed_t f = fedOf(2, {{leq(1, 0, 1)}, {leq(0, 1, -3)}});
        const fed_t other = shared ? f : fed_t(2);
        f.setZone(zone_t(3));
        EXPECT_TRUE(f.isEmpty());
        // The federation had dimension 2; the empty zone adds no member but still passes on its
        // dimension 3.
        EXPECT_EQ(f.getDimension(), 3u);
        EXPECT_EQ(other.size(), shared ? 2u : 0u);
    }
}

TEST(FedEmptying, SetZoneInstallsOneMemberSharingTheBlock)
{
    const zone_t z = zoneOf(3, {leq(1, 2, 0)});
    // One member unshared is the case replaced in place; the others take a new node or body.
    const std::vector<Constraints> one{{leq(1, 0, 1)}};
    const std::vector<Constraints> two{{leq(1, 0, 1)}, {leq(0, 1, -3)}};
    for (const auto* members : {&one, &two}) {
        // Together with the member lists this covers four cases: one or two old members, in a body
        // that is private or shared.
        for (const bool shared : {false, true}) {
            fed_t f = fedOf(2, *members);
            const fed_t other = shared ? f : fed_t(2);
            const std::vector<const zone_data_t*> before = blocksOf(f);
            const fed_data_t* body = f.getData();
            f.setZone(z);
            ASSERT_EQ(f.size(), 1u);
            EXPECT_EQ(f.getDimension(), 3u);
            // Checks for the same block, not just equal bounds: installing a zone shares it
            // without copying the matrix.
            EXPECT_TRUE(f.begin()->sameAs(z));
            EXPECT_EQ(brokenInvariant(f), "");
            EXPECT_EQ(other.size(), shared ? members->size() : 0u);
            EXPECT_EQ(brokenInvariant(other), "");
            if (shared) {
                EXPECT_EQ(blocksOf(other), before) << "the other handle keeps the old members";
            } else {
                EXPECT_EQ(f.getData(), body) << "an unshared body is refilled in place";
            }
        }
    }
    // The federations made in the loops are gone, so z has to be the sole owner again; a higher
    // count would mean a leaked reference.
    EXPECT_EQ(refCountOf(z), 1u);
}

TEST(FedEmptying, SetZoneWithItsOwnMemberKeepsTheZoneAlive)
{
    // The second member of two, and the only member of one (the same block assigned again).
    for (const size_t members : {2u, 1u}) {
        fed_t f = members == 2 ? fedOf(2, {{leq(1, 0, 1)}, {leq(0, 1, -3)}}) : fedOf(2, {{leq(1, 0, 1)}});
        const zone_t& member = members == 2 ? *++f.begin() : *f.begin();
        // A copy of the bounds, taken beforehand because the call replaces the node that member
        // refers to.
        const Dbm bounds = boundsOf(member);
        // The new member has to take hold of the block before the old list is released. Otherwise
        // the last reference could vanish and the block would be back in the pool while still
        // needed.
        f.setNonEmptyZone(member);  // a reference into the list being replaced
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(boundsOf(*f.begin()), bounds);
        EXPECT_EQ(refCountOf(*f.begin()), 1u);
        EXPECT_EQ(brokenInvariant(f), "");
    }
}

TEST(FedEmptying, SetZeroAndSetInitKeepAnUnchangedContent)
{
    fed_t f(3);
    f.setZero();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f.toString(clocks), "(x==y && y==0)");
    const fed_t shared = f;
    const zone_data_t* block = f.begin()->getData();
    f.setZero();
    EXPECT_TRUE(f.sameAs(shared)) << "nothing to do: no copy";
    EXPECT_EQ(f.begin()->getData(), block);

    // This time the content does change, so f has to leave the shared body.
    f.setInit();
    EXPECT_FALSE(f.sameAs(shared));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f.toString(clocks), "true");
    const fed_t init = f;
    f.setInit();
    EXPECT_TRUE(f.sameAs(init));

    fed_t two = fedOf(3, {{leq(1, 0, 1)}, {leq(0, 1, -3)}});
    // Two members collapse into the single zero zone; nothing of the old list may remain.
    two.setZero();
    EXPECT_EQ(two.toString(clocks), "(x==y && y==0)");
    // Dimension 1 has the reference clock alone, so the zero zone carries no constraint and prints
    // as true.
    fed_t one(1);
    one.setZero();
    EXPECT_EQ(one.size(), 1u);
    EXPECT_EQ(one.toString(clocks), "true");
}

TEST(FedNodes, CopyNodesReversesInFrontOfTheTailAndSharesBlocks)
{
    const fed_t f = fedOf(2, {{leq(1, 0, 1)}, {leq(1, 0, 2)}, {leq(1, 0, 3)}});
    const std::vector<const zone_data_t*> abc = blocksOf(f);
    fed_node_t* tail = fed_t::allocNode(nullptr);
    tail->zone = interval(7, 9);
    fed_node_t* list = fed_t::copyNodes(f.getData()->head, tail);
    std::vector<const zone_data_t*> got;
    for (const fed_node_t* node = list; node != nullptr; node = node->next) {
        got.push_back(node->zone.getData());
    }
    // The copies stand reversed in front and the tail node itself, not a copy, ends the list.
    EXPECT_EQ(got, (std::vector<const zone_data_t*>{abc[2], abc[1], abc[0], tail->zone.getData()}));
    for (const zone_t& z : f) {
        EXPECT_EQ(refCountOf(z), 2u);
    }
    EXPECT_EQ(fed_t::copyNodes(nullptr, tail), tail);
    // The tail now belongs to the list, so this frees it as well and it must not be freed again.
    // The blocks drop back to one owner each.
    fed_t::freeNodes(list);
    for (const zone_t& z : f) {
        EXPECT_EQ(refCountOf(z), 1u);
    }
}

TEST(FedNodes, ABodyBuiltFromNodesOwnsThem)
{
    // The way stores turn a decoded zone into a federation.
    fed_node_t* node = fed_t::allocNode(nullptr);
    node->zone = interval(2, 6);
    // The count passed to create() has to match the length of the node list. After adopt() the
    // federation owns the node, so the test does not free it.
    const fed_t f = fed_t::adopt(fed_data_t::create(2, 1, node));
    EXPECT_EQ(f.toString(clocks), "(2<=x && x<=6)");
    EXPECT_EQ(brokenInvariant(f), "");
}

// A trim frees exactly the chunks none of whose elements is held, leaves the held ones as they
// were and the other free elements in their order, and the pool serves as before.
TEST(FedPool, TrimFreesTheWhollyFreeChunksAndKeepsTheRest)
{
    // The pool keeps its free-list link in the first word of a free element. The value sits behind
    // that word and shows whether a held element survived a trim.
    struct element
    {
        void* link;
        uint64_t value;
    };
    constexpr size_t perChunk = 4;
    // Each chunk costs one pointer on top of its elements. With 8-byte pointers that is 8 + 4 * 16
    // = 72 bytes.
    constexpr size_t chunkBytes = sizeof(void*) + perChunk * sizeof(element);
    // Elements 0..11 as taken (three chunks, in order), those held through the trim.
    const struct
    {
        std::vector<size_t> held;
        size_t freedChunks;
    } cases[] = {
        {{}, 3},           {{0}, 2},        {{3, 4}, 1},
        {{5, 8}, 1},       {{0, 5, 11}, 0}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0},
        {{4, 5, 6, 7}, 2},
    };
    // For {3, 4}, element 3 pins the first chunk and element 4 the second, so one chunk can go.
    // For {4, 5, 6, 7} all held elements share the second chunk, so two can go.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.held));
        chunk_pool pool(sizeof(element), perChunk);
        std::vector<element*> taken;
        for (size_t k = 0; k < 3 * perChunk; ++k) {
            taken.push_back(static_cast<element*>(pool.take()));
        }
        std::vector<bool> held(taken.size(), false);
        for (const size_t k : c.held) {
            held[k] = true;
            taken[k]->value = 1000 + k;
        }
        // Given back in an order of their own, chunks interleaved.
        for (const size_t k : {7u, 0u, 11u, 4u, 1u, 8u, 2u, 5u, 10u, 3u, 6u, 9u}) {
            if (!held[k]) pool.give(taken[k]);
        }
        std::vector<void*> expectedFree;
        // Walks the list through the links before the trim and keeps the elements whose chunk is
        // still pinned, in list order. That order is what the trim must preserve.
        for (void* e = pool.freeList; e != nullptr; e = *static_cast<void**>(e)) {
            const size_t k = static_cast<size_t>(std::find(taken.begin(), taken.end(), e) - taken.begin());
            bool chunkHeld = false;
            // Rounds down to the start of the chunk: k = 6 gives 6 / 4 * 4 = 4, so elements 4 to 7
            // are examined.
            for (size_t j = k / perChunk * perChunk; j < (k / perChunk + 1) * perChunk; ++j) {
                chunkHeld = chunkHeld || held[j];
            }
            if (chunkHeld) expectedFree.push_back(e);
        }
        EXPECT_EQ(pool.idleBytes(), (taken.size() - c.held.size()) * sizeof(element));
        EXPECT_EQ(pool.trim(), c.freedChunks * chunkBytes);
        EXPECT_EQ(pool.chunkCount(), 3 - c.freedChunks);
        EXPECT_EQ(pool.idleBytes(), expectedFree.size() * sizeof(element));
        std::vector<void*> free;
        for (void* e = pool.freeList; e != nullptr; e = *static_cast<void**>(e)) {
            free.push_back(e);
        }
        EXPECT_EQ(free, expectedFree);
        for (const size_t k : c.held) {
            EXPECT_EQ(taken[k]->value, 1000 + k);
        }
        EXPECT_EQ(pool.trim(), 0u) << "a second trim finds nothing more";
        // The pool serves from what is left, then from new chunks.
        std::vector<void*> again;
        for (size_t k = 0; k < perChunk * 2; ++k) {
            again.push_back(pool.take());
        }
        for (void* e : again) {
            pool.give(e);
        }
        for (const size_t k : c.held) {
            pool.give(taken[k]);
        }
        EXPECT_EQ(pool.elementsInUse(), 0u);
        // With no element in use, a trim has to return the last chunk too.
        pool.trim();
        EXPECT_EQ(pool.chunkCount(), 0u);
        EXPECT_EQ(pool.idleBytes(), 0u);
    }
}

// The zones of dropped federations wait in the pools until a trim gives them back; federations
// alive keep theirs.
TEST(FedPool, PoolsTrimGivesBackTheZonesOfDroppedFederations)
{
    const fed_t kept = fedOf(3, {{leq(1, 0, 5)}, {lss(0, 2, -2)}});
    {
        std::vector<fed_t> dropped;
        for (int32_t k = 0; k < 3000; ++k) {
            // Each federation uses one body, one node and one zone block of dimension 3, and all
            // of them go back to the pools at the end of the scope.
            dropped.push_back(fed_t(zoneOf(3, {leq(1, 0, k), leq(2, 0, k + 1)})));
        }
    }
    // A lower bound, because blocks freed by earlier tests may be waiting in the same pool.
    EXPECT_GE(dbm_pool_get().freeListLength(3), 3000u);
    EXPECT_GE(dbm_fed_pools_idle_bytes(), 3000 * (sizeof(fed_data_t) + sizeof(fed_node_t)));
    EXPECT_GE(dbm_pools_trim(), 3000 * zone_data_t::bytesFor(3));
    for (uint32_t n = 0; n < 16; ++n) {
        EXPECT_EQ(dbm_pool_get().freeListLength(n), 0u) << n;
    }
    // Each element in use keeps at most its own chunk.
    const chunk_pool& bodies = dbm_fed_data_pool_get();
    const chunk_pool& nodes = dbm_fed_node_pool_get();
    // A chunk survives a trim just when one of its elements is in use, so there cannot be more
    // chunks than elements in use.
    EXPECT_LE(bodies.chunkCount(), bodies.elementsInUse());
    EXPECT_LE(nodes.chunkCount(), nodes.elementsInUse());
    EXPECT_LE(dbm_fed_pools_idle_bytes(),
              bodies.elementsInUse() * 200 * sizeof(fed_data_t) + nodes.elementsInUse() * 600 * sizeof(fed_node_t));
    EXPECT_EQ(kept.toString(clocks), "(x<=5) || (2<y)");
    const fed_t after = fedOf(3, {{leq(1, 0, 7)}});
    EXPECT_EQ(after.toString(clocks), "(x<=7)");
}

TEST(FedIntern, InterningMakesEqualMembersOfDifferentFederationsShareABlock)
{
    fed_t f(interval(1, 5));
    const fed_t g = fedOf(2, {{leq(0, 1, -1), leq(1, 0, 5)}, {leq(1, 0, 9)}});
    const fed_t gShared = g;
    EXPECT_NE(f.begin()->getData(), g.begin()->getData());
    f.intern();
    // The temporary shares its body with g, so the blocks are replaced inside that common body and
    // g sees the change despite being const. No private copy is made, which the sameAs() check
    // below confirms.
    fed_t(g).intern();  // through a second handle: interning changes blocks, not the set
    EXPECT_EQ(f.begin()->getData(), g.begin()->getData());
    EXPECT_TRUE(f.begin()->getData()->isInterned());
    EXPECT_TRUE(gShared.sameAs(g));
    EXPECT_EQ(g.toString(clocks), "(1<=x && x<=5) || (x<=9)");
}

TEST(FedText, EmptyIsFalseAndMembersJoinWithBars)
{
    EXPECT_EQ(fed_t(3).toString(clocks), "false");
    const fed_t f = fedOf(3, {{leq(1, 0, 5)}, {lss(0, 2, -2)}});
    EXPECT_EQ(f.toString(clocks), "(x<=5) || (2<y)");
    // With the flag set, implied bounds are printed too: x - y <= 5 follows from x <= 5 and y >=
    // 0. The second member shows no 0<=y because 2<y is tighter.
    EXPECT_EQ(f.toString(clocks, true), "(0<=x && 0<=y && x<=5 && x-y<=5) || (0<=x && 2<y)");
}

}  // namespace
