// Tests of the open-addressing pointer set: growth, deleted marks, equality, and a
// randomised comparison with std::set.
#include "base/pointer_set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

using base::PointerSet;

// Fake object addresses; the set never dereferences them.
const void* address(uintptr_t value)
{
    return reinterpret_cast<const void*>(value);
}

TEST(PointerSetTest, GrowsWhenMoreThanHalfFull)
{
    PointerSet set;
    EXPECT_EQ(set.capacity(), 2u);
    EXPECT_TRUE(set.insert(address(0x1000)));
    EXPECT_EQ(set.capacity(), 2u);
    EXPECT_TRUE(set.insert(address(0x1008)));
    EXPECT_EQ(set.capacity(), 4u);
    EXPECT_TRUE(set.insert(address(0x1010)));
    EXPECT_EQ(set.capacity(), 8u);
    EXPECT_EQ(set.size(), 3u);
    EXPECT_FALSE(set.insert(address(0x1008)));
    EXPECT_EQ(set.size(), 3u);
}

TEST(PointerSetTest, ProbingGoesPastDeletedSlots)
{
    PointerSet set;
    // Same home slot at every capacity below 1024.
    const void* p = address(0x10000);
    const void* q = address(0x20000);
    EXPECT_TRUE(set.insert(p));
    EXPECT_TRUE(set.insert(q));
    EXPECT_TRUE(set.erase(p));
    EXPECT_FALSE(set.erase(p));
    EXPECT_FALSE(set.insert(q));
    EXPECT_EQ(set.size(), 1u);
    EXPECT_TRUE(set.contains(q));
    EXPECT_FALSE(set.contains(p));
    EXPECT_TRUE(set.insert(p));  // reuses the deleted slot
    EXPECT_EQ(set.size(), 2u);
}

TEST(PointerSetTest, LongProbeGrowsEarly)
{
    PointerSet set;
    for (uintptr_t j = 0; j < 20; ++j) {
        set.insert(address(8 * (32 + j)));  // home slots 32..51 at capacity 64
    }
    ASSERT_EQ(set.capacity(), 64u);
    // Addresses with home slot 0 at capacity 64 fill slots 0, 1, 2, ...; the 9th
    // lands 8 steps from home and forces growth although the set is not half full.
    std::vector<const void*> clustered;
    for (uintptr_t i = 1; i <= 9; ++i) {
        clustered.push_back(address(i * 8 * 1024));
        set.insert(clustered.back());
        EXPECT_EQ(set.capacity(), i < 9 ? 64u : 128u) << i;
    }
    EXPECT_EQ(set.size(), 29u);
    for (const void* m : clustered) {
        EXPECT_TRUE(set.contains(m));
    }
}

TEST(PointerSetTest, NullAndTheDeletedMarkAreNeverMembers)
{
    PointerSet set;
    EXPECT_FALSE(set.insert(nullptr));
    EXPECT_FALSE(set.insert(address(~uintptr_t{0})));
    EXPECT_FALSE(set.erase(nullptr));
    EXPECT_EQ(set.size(), 0u);
}

TEST(PointerSetTest, EqualityIgnoresInsertionOrderAndHistory)
{
    PointerSet a;
    PointerSet b;
    for (uintptr_t i = 1; i <= 20; ++i) {
        a.insert(address(i * 24));
    }
    for (uintptr_t i = 20; i >= 1; --i) {
        b.insert(address(i * 24));
    }
    b.insert(address(4096));
    b.erase(address(4096));
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(b == a);

    b.erase(address(24));
    EXPECT_FALSE(a == b);  // sizes differ
    b.insert(address(8));
    EXPECT_FALSE(a == b);  // same size, another member
    EXPECT_TRUE(PointerSet() == PointerSet());
}

TEST(PointerSetTest, ClearKeepsTheCapacity)
{
    PointerSet set;
    for (uintptr_t i = 1; i <= 10; ++i) {
        set.insert(address(i * 8));
    }
    const size_t capacity = set.capacity();
    set.clear();
    EXPECT_EQ(set.size(), 0u);
    EXPECT_EQ(set.capacity(), capacity);
    EXPECT_FALSE(set.contains(address(8)));
    EXPECT_TRUE(set.insert(address(8)));
}

TEST(PointerSetTest, CopyIsIndependent)
{
    PointerSet a;
    a.insert(address(8));
    PointerSet b(a);
    b.insert(address(16));
    EXPECT_EQ(a.size(), 1u);
    EXPECT_FALSE(a.contains(address(16)));
    a = b;
    EXPECT_TRUE(a == b);
}

TEST(PointerSetTest, AgreesWithStdSet)
{
    std::mt19937 random(2024);
    PointerSet set;
    std::set<uintptr_t> oracle;
    for (int step = 0; step < 20000; ++step) {
        // A small address space, so that inserts meet members and deleted marks.
        const uintptr_t p = 0x7f0000000000u + 8 * (random() % 512);
        if (random() % 3 == 0) {
            EXPECT_EQ(set.erase(address(p)), oracle.erase(p) == 1);
        } else {
            EXPECT_EQ(set.insert(address(p)), oracle.insert(p).second);
        }
        ASSERT_EQ(set.size(), oracle.size());
        ASSERT_LE(set.size() * 2, set.capacity());
    }
    for (uintptr_t i = 0; i < 512; ++i) {
        const uintptr_t p = 0x7f0000000000u + 8 * i;
        EXPECT_EQ(set.contains(address(p)), oracle.count(p) == 1);
    }
}

}  // namespace
