// The two pools: block and chunk boundaries, tail recycling, last-freed-first reuse, the
// heap fallback, pages present ahead of the cursor.
#include "storage/palloc.h"
#include "storage/pdalloc.h"

#include "base/large_array.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

TEST(SizeClassPool, FillsBlocksAndRecyclesTheTail)
{
    auto pool = std::make_shared<pdalloc::state_t>();
    std::vector<char*> objects;
    for (int i = 0; i < 18724; ++i) {
        objects.push_back(static_cast<char*>(pool->allocate(56)));
    }
    ASSERT_EQ(pool->blocks.size(), 1u);
    EXPECT_EQ(objects.front(), pool->blocks[0].get());
    EXPECT_EQ(objects.back(), pool->blocks[0].get() + 1048488);
    EXPECT_EQ(pool->freeHeads[32 - 8], nullptr);

    char* next = static_cast<char*>(pool->allocate(56));
    ASSERT_EQ(pool->blocks.size(), 2u);
    EXPECT_EQ(next, pool->blocks[1].get());
    EXPECT_EQ(pool->freeHeads[32 - 8], pool->blocks[0].get() + 18724 * 56);
    // The tail serves the next request of its size.
    EXPECT_EQ(pool->allocate(32), pool->blocks[0].get() + 18724 * 56);
    EXPECT_EQ(pool->blocks.size(), 2u);
}

// Store nodes with their lists' payloads take 64 bytes: each must lie in one cache line, so
// that a prefetch of its start brings all of it.
TEST(SizeClassPool, LineSizedObjectsLieOnLines)
{
    auto pool = std::make_shared<pdalloc::state_t>();
    for (int i = 0; i < 40000; ++i) {  // three blocks
        const auto address = reinterpret_cast<uintptr_t>(pool->allocate(64));
        ASSERT_EQ(address % 64, 0u) << i;
    }
    EXPECT_EQ(pool->blocks.size(), 3u);
}

TEST(SizeClassPool, ExactFitLeavesNoTail)
{
    auto pool = std::make_shared<pdalloc::state_t>();
    for (int i = 0; i < 16384; ++i) {
        pool->allocate(64);
    }
    EXPECT_EQ(pool->blocks.size(), 1u);
    void* next = pool->allocate(64);
    ASSERT_EQ(pool->blocks.size(), 2u);
    EXPECT_EQ(next, pool->blocks[1].get());
    for (void* head : pool->freeHeads) {
        EXPECT_EQ(head, nullptr);
    }
}

// Blocks past the heap's come in pairs from one huge-page mapping: the two halves of a pair
// are neighbours on a huge-page boundary, objects never cross from one half into the
// other, and every object stays writable until the pool goes (the sanitizer sees a block
// given back twice or kept).
TEST(SizeClassPool, LaterBlocksComeInPairsOfOneMapping)
{
    auto pool = std::make_shared<pdalloc::state_t>();
    const size_t perBlock = pdalloc::blockSize / 64;
    const size_t blocks = pdalloc::heapBlocks + 5;  // two pairs and the first half of a third
    std::vector<char*> objects;
    for (size_t i = 0; i < (blocks - 1) * perBlock + 1; ++i) {
        objects.push_back(static_cast<char*>(pool->allocate(64)));
        std::memset(objects.back(), static_cast<int>(i), 64);
    }
    ASSERT_EQ(pool->blocks.size(), blocks);
    for (size_t b = pdalloc::heapBlocks; b + 1 < blocks; b += 2) {
        const auto first = reinterpret_cast<uintptr_t>(pool->blocks[b].get());
        EXPECT_EQ(first % base::hugePageBytes, 0u) << b;
        EXPECT_EQ(pool->blocks[b + 1].get(), pool->blocks[b].get() + pdalloc::blockSize) << b;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        ASSERT_EQ(objects[i], pool->blocks[i / perBlock].get() + (i % perBlock) * 64) << i;
        ASSERT_EQ(objects[i][63], static_cast<char>(i)) << i;
    }
}

#ifdef __linux__
// Objects of every size across stretch edges: each lies right after the previous one (the
// layout of a pool without stretches: a block's tail goes only at its end), and its pages
// are present when it is handed out, before anything writes it.
TEST(SizeClassPool, ObjectsLieOnPresentPagesPackedAcrossStretches)
{
    for (const size_t s : {size_t{8}, size_t{9}, size_t{56}, size_t{64}, size_t{263}}) {
        auto pool = std::make_shared<pdalloc::state_t>();
        const size_t perBlock = pdalloc::blockSize / s;
        char* previous = nullptr;
        for (size_t i = 0; i < perBlock + 3 * pdalloc::readyBytes / s; ++i) {
            char* object = static_cast<char*>(pool->allocate(s));
            if (i % perBlock == 0) {
                ASSERT_EQ(object, pool->blocks[i / perBlock].get()) << s << ' ' << i;
            } else {
                ASSERT_EQ(object, previous + s) << s << ' ' << i;
            }
            ASSERT_LE(pool->cursor & (pdalloc::blockSize - 1), pool->ready) << s << ' ' << i;
            previous = object;
            const auto page = reinterpret_cast<uintptr_t>(object) & ~uintptr_t{4095};
            const auto last = (reinterpret_cast<uintptr_t>(object) + s - 1) & ~uintptr_t{4095};
            for (uintptr_t p = page; p <= last; p += 4096) {
                unsigned char present = 0;
                ASSERT_EQ(mincore(reinterpret_cast<void*>(p), 4096, &present), 0);
                ASSERT_EQ(present & 1, 1) << s << ' ' << i;
            }
        }
        EXPECT_EQ(pool->blocks.size(), 2u) << s;
    }
}
#endif

TEST(SizeClassPool, FreedObjectsComeBackLastFreedFirstPerSize)
{
    auto pool = std::make_shared<pdalloc::state_t>();
    void* a = pool->allocate(9);
    void* b = pool->allocate(9);
    void* c = pool->allocate(263);
    pool->free(a, 9);
    pool->free(b, 9);
    pool->free(c, 263);
    EXPECT_EQ(pool->allocate(9), b);
    EXPECT_EQ(pool->allocate(263), c);
    EXPECT_EQ(pool->allocate(9), a);
    EXPECT_NE(pool->allocate(9), a);
}

TEST(NodePool, ServesSingleNodesFromChunksAndReusesFreedOnes)
{
    auto pool = std::make_shared<palloc::state_t>(24, 3);
    palloc::allocator<std::array<char, 24>> allocator(pool);
    auto* a = allocator.allocate(1);
    auto* b = allocator.allocate(1);
    auto* c = allocator.allocate(1);
    EXPECT_EQ(pool->chunks.size(), 1u);
    EXPECT_EQ(reinterpret_cast<char*>(b), reinterpret_cast<char*>(a) + 24);
    EXPECT_EQ(reinterpret_cast<char*>(c), reinterpret_cast<char*>(a) + 48);
    auto* d = allocator.allocate(1);
    EXPECT_EQ(pool->chunks.size(), 2u);
    EXPECT_EQ(reinterpret_cast<char*>(d), pool->chunks[1].get());
    EXPECT_EQ(pool->offset, 96u);

    allocator.deallocate(a, 1);
    allocator.deallocate(c, 1);
    EXPECT_EQ(allocator.allocate(1), c);
    EXPECT_EQ(allocator.allocate(1), a);
    EXPECT_EQ(pool->offset, 96u);
    for (auto* p : {a, b, c, d}) {
        allocator.deallocate(p, 1);
    }
}

TEST(NodePool, OtherRequestsGoToTheHeap)
{
    auto pool = std::make_shared<palloc::state_t>(24, 3);
    palloc::allocator<std::array<char, 24>> nodes(pool);
    palloc::allocator<std::array<char, 16>> smaller(nodes);
    auto* two = nodes.allocate(2);
    auto* other = smaller.allocate(1);
    EXPECT_EQ(pool->offset, 0u);
    EXPECT_TRUE(pool->chunks.empty());
    // Returned to the heap, not to the free list (the sanitizer would see a mismatch).
    nodes.deallocate(two, 2);
    smaller.deallocate(other, 1);
    EXPECT_EQ(pool->freeHead, nullptr);
    EXPECT_TRUE(nodes == smaller);
}

}  // namespace
