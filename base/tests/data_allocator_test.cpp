// Tests of the pooled data allocator: block placement, free lists, pool change,
// oversized requests, and a randomised check that live blocks never overlap.
#include "base/data_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

using base::DataAllocator;

std::ptrdiff_t bytesBetween(const void* a, const void* b)
{
    return static_cast<const char*>(b) - static_cast<const char*>(a);
}

class DataAllocatorTest : public ::testing::Test
{
protected:
    std::shared_ptr<DataAllocator> allocator = std::make_shared<DataAllocator>();
};

TEST_F(DataAllocatorTest, ZeroWordsIsNullAndFreeingItDoesNothing)
{
    EXPECT_EQ(allocator->allocate(0), nullptr);
    allocator->deallocate(nullptr, 0);
    uint32_t* a = allocator->allocate(2);
    allocator->deallocate(a, 0);  // ignored: a stays handed out
    EXPECT_NE(allocator->allocate(2), a);
}

TEST_F(DataAllocatorTest, OddRequestsRoundUpToWholeSixtyFourBitWords)
{
    uint32_t* a = allocator->allocate(3);
    uint32_t* b = allocator->allocate(4);
    uint32_t* c = allocator->allocate(1);
    EXPECT_EQ(bytesBetween(a, b), 16);
    EXPECT_EQ(bytesBetween(b, c), 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
}

TEST_F(DataAllocatorTest, FreeingInReverseOrderGivesTheWordsBackToThePool)
{
    uint32_t* a = allocator->allocate(5);
    uint32_t* b = allocator->allocate(7);
    allocator->deallocate(b, 7);
    allocator->deallocate(a, 5);
    for (size_t w = 0; w < allocator->freeListCount(); ++w) {
        EXPECT_TRUE(allocator->freeListEmpty(w)) << w;
    }
    // The next block of any size starts where a started.
    EXPECT_EQ(allocator->allocate(40), a);
}

TEST_F(DataAllocatorTest, FreedBlockServesTheNextRequestOfItsSize)
{
    uint32_t* a = allocator->allocate(4);
    uint32_t* b = allocator->allocate(4);
    allocator->deallocate(a, 4);
    EXPECT_FALSE(allocator->freeListEmpty(2));
    EXPECT_EQ(allocator->allocate(6), b + 4);  // another size: carved from the pool
    EXPECT_EQ(allocator->allocate(3), a);      // 3 words are two 64-bit words as well
    EXPECT_TRUE(allocator->freeListEmpty(2));
}

TEST_F(DataAllocatorTest, LargeFreedBlockGrowsTheFreeListArray)
{
    EXPECT_EQ(allocator->freeListCount(), 145u);
    uint32_t* big = allocator->allocate(300);
    allocator->allocate(1);  // so that big does not end at the pool's free space
    allocator->deallocate(big, 300);
    EXPECT_EQ(allocator->freeListCount(), 158u);
    EXPECT_FALSE(allocator->freeListEmpty(150));
    EXPECT_EQ(allocator->allocate(299), big);
    uint32_t* again = allocator->allocate(300);
    EXPECT_NE(again, big);
    allocator->deallocate(again, 300);  // the most recent block: back to the pool
    EXPECT_EQ(allocator->freeListCount(), 158u);
}

TEST_F(DataAllocatorTest, RequestBeyondThePoolStartsANewPoolAndKeepsTheTail)
{
    const size_t poolWords = DataAllocator::poolWords;
    uint32_t* first = allocator->allocate(2 * (poolWords - 5));
    EXPECT_EQ(allocator->poolCount(), 1u);

    uint32_t* fresh = allocator->allocate(12);  // 6 64-bit words; only 5 are left
    EXPECT_EQ(allocator->poolCount(), 2u);
    EXPECT_FALSE(allocator->freeListEmpty(5));
    fresh[0] = 1;
    fresh[11] = 2;

    uint32_t* tail = allocator->allocate(10);  // exactly the old pool's tail
    EXPECT_EQ(bytesBetween(first, tail), static_cast<std::ptrdiff_t>((poolWords - 5) * 8));
    tail[9] = 3;  // inside the old pool: AddressSanitizer would object otherwise
    EXPECT_EQ(allocator->allocate(2), fresh + 12);
}

TEST_F(DataAllocatorTest, BlockOfExactlyOnePoolFitsAFreshPool)
{
    allocator->allocate(2);
    uint32_t* whole = allocator->allocate(2 * DataAllocator::poolWords);
    EXPECT_EQ(allocator->poolCount(), 2u);
    EXPECT_EQ(allocator->dedicatedPoolCount(), 0u);
    whole[2 * DataAllocator::poolWords - 1] = 7;
}

TEST_F(DataAllocatorTest, RequestLargerThanAPoolGetsADedicatedPool)
{
    const size_t count = 2 * DataAllocator::poolWords + 3;
    uint32_t* before = allocator->allocate(2);
    uint32_t* huge = allocator->allocate(count);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(allocator->dedicatedPoolCount(), 1u);
    EXPECT_EQ(allocator->poolCount(), 1u);
    huge[0] = 1;
    huge[count - 1] = 2;                            // the whole block is writable
    EXPECT_EQ(allocator->allocate(2), before + 2);  // the ordinary pool is untouched

    uint32_t* second = allocator->allocate(count);
    EXPECT_EQ(allocator->dedicatedPoolCount(), 2u);
    allocator->deallocate(huge, count);
    EXPECT_EQ(allocator->dedicatedPoolCount(), 1u);
    allocator->deallocate(second, count);
    EXPECT_EQ(allocator->dedicatedPoolCount(), 0u);
    // A dedicated block that is never freed goes with the allocator.
    allocator->allocate(count);
}

TEST_F(DataAllocatorTest, AbsurdRequestIsRefusedWithBadAlloc)
{
    EXPECT_THROW(allocator->allocate(SIZE_MAX), std::bad_alloc);
    EXPECT_THROW(allocator->allocate(SIZE_MAX / 4), std::bad_alloc);
    EXPECT_EQ(allocator->dedicatedPoolCount(), 0u);
    EXPECT_NE(allocator->allocate(4), nullptr);
}

TEST_F(DataAllocatorTest, PlainFunctionsTakeTheAllocatorAsContext)
{
    uint32_t* (*allocate)(size_t, void*) = &DataAllocator::allocateWords;
    void (*deallocate)(void*, size_t, void*) = &DataAllocator::deallocateWords;
    void* context = allocator.get();
    uint32_t* a = allocate(6, context);
    uint32_t* b = allocate(6, context);
    EXPECT_EQ(b, a + 6);
    deallocate(a, 6, context);
    EXPECT_EQ(allocator->allocate(5), a);
}

TEST_F(DataAllocatorTest, SharesItself)
{
    std::shared_ptr<DataAllocator> same = allocator->shared_from_this();
    EXPECT_EQ(same, allocator);
}

// Random allocations and frees: every live block keeps its contents, so no two live
// blocks overlap, and AddressSanitizer checks that every block lies in its memory.
TEST_F(DataAllocatorTest, LiveBlocksNeverOverlap)
{
    std::mt19937 random(12345);
    std::uniform_int_distribution<size_t> sizeOf(1, 320);
    struct Live
    {
        uint32_t* block;
        size_t count;
        uint32_t tag;
    };
    std::vector<Live> live;
    uint32_t nextTag = 1;
    auto check = [](const Live& l) {
        for (size_t i = 0; i < l.count; ++i) {
            if (l.block[i] != l.tag + static_cast<uint32_t>(i)) {
                return false;
            }
        }
        return true;
    };
    for (int step = 0; step < 20000; ++step) {
        const bool freeOne = !live.empty() && random() % 5 < 2;
        if (freeOne) {
            const size_t index = random() % live.size();
            ASSERT_TRUE(check(live[index])) << "block overwritten at step " << step;
            allocator->deallocate(live[index].block, live[index].count);
            live[index] = live.back();
            live.pop_back();
        } else {
            Live l{nullptr, sizeOf(random), nextTag};
            nextTag += 1000;
            l.block = allocator->allocate(l.count);
            for (size_t i = 0; i < l.count; ++i) {
                l.block[i] = l.tag + static_cast<uint32_t>(i);
            }
            live.push_back(l);
        }
    }
    for (const Live& l : live) {
        ASSERT_TRUE(check(l));
    }
}

}  // namespace
