// LargeArray: value-initialised elements on both sides of the huge-page size, alignment of
// the mapped ones, moves and resets that give the memory back exactly once.
#include "base/large_array.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Counted
{
    static inline int live = 0;
    uint32_t value = 7;
    Counted() noexcept { ++live; }
    ~Counted() { --live; }
};

TEST(LargeArrayTest, ElementsStartValueInitialisedOnBothSidesOfTheHugePageSize)
{
    for (const size_t n : {size_t{1}, size_t{1000}, base::hugePageBytes / 8 - 1, base::hugePageBytes / 8,
                           base::hugePageBytes / 8 * 3 + 5}) {
        base::LargeArray<uint64_t> array(n);
        ASSERT_EQ(array.size(), n);
        for (size_t i = 0; i < n; i += 997) {
            ASSERT_EQ(array[i], 0u) << n;
            array[i] = i;
        }
        EXPECT_EQ(array[n - 1], (n - 1) % 997 == 0 ? n - 1 : 0u);
        if (n * sizeof(uint64_t) >= base::hugePageBytes) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(array.get()) % base::hugePageBytes, 0u) << n;
        }
        // Elements of 32 bytes (the discrete storage's entries) never straddle two lines.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(array.get()) % base::lineBytes, 0u) << n;
    }
}

TEST(LargeArrayTest, ConstructorsRunAndMovesHandOverOwnership)
{
    {
        base::LargeArray<Counted> big(base::hugePageBytes / sizeof(Counted) + 1);
        base::LargeArray<Counted> small(3);
        EXPECT_EQ(Counted::live, static_cast<int>(big.size() + 3));
        EXPECT_EQ(big[big.size() - 1].value, 7u);
        base::LargeArray<Counted> moved(std::move(big));
        EXPECT_TRUE(big == nullptr);
        EXPECT_EQ(big.size(), 0u);
        small = std::move(moved);  // small's three go
        EXPECT_EQ(Counted::live, static_cast<int>(small.size()));
        small.reset();
        EXPECT_TRUE(small == nullptr);
        EXPECT_EQ(Counted::live, 0);
        base::LargeArray<Counted> none(0);
        EXPECT_TRUE(none == nullptr);
    }
    EXPECT_EQ(Counted::live, 0);
}

}  // namespace
