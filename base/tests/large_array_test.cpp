// LargeArray: value-initialised elements on both sides of the populated and the huge-page
// sizes, alignment of the mapped ones, moves and resets that give the memory back exactly
// once; populate leaves contents as they are and makes the pages present.
#include "base/large_array.h"

#include "base/populate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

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
    for (const size_t n : {size_t{1}, size_t{1000}, base::populateBytes / 8 - 1, base::populateBytes / 8,
                           base::populateBytes / 8 * 5 + 3, base::hugePageBytes / 8 - 1, base::hugePageBytes / 8,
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

#ifdef __linux__
// Pages of [memory, memory + bytes) not present, by mincore, which touches none.
size_t absentPages(const void* memory, size_t bytes)
{
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(memory) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes + page - 1) & ~(page - 1);
    std::vector<unsigned char> present((end - start) / page);
    if (mincore(reinterpret_cast<void*>(start), end - start, present.data()) != 0) {
        ADD_FAILURE() << "mincore";
        return 0;
    }
    size_t absent = 0;
    for (const unsigned char p : present) {
        absent += (p & 1) == 0;
    }
    return absent;
}

// A mapped array is there in full before it is written; a system without the advice would
// fail this, and the faults would be back.
TEST(LargeArrayTest, MiddleArraysComeWithTheirPagesPresent)
{
    for (const size_t n : {base::populateBytes / 8, base::hugePageBytes / 8 - 1}) {
        const base::LargeArray<uint64_t> array(n);
        EXPECT_EQ(absentPages(array.get(), n * 8), 0u) << n;
    }
}

// Populating a range with contents, unaligned at both ends, on the heap and in a mapping of
// its own: every byte stays, its own and its neighbours', and the pages are present.
TEST(LargeArrayTest, PopulateKeepsContentsAndMakesPagesPresent)
{
    const size_t bytes = 5 * 4096 + 100;
    const auto heap = std::make_unique<unsigned char[]>(bytes);
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    for (unsigned char* memory : {heap.get(), static_cast<unsigned char*>(mapped)}) {
        for (size_t i = 0; i < bytes; i += 2 * 4096) {
            memory[i] = static_cast<unsigned char>(i / 4096 + 1);  // odd pages of the mapping stay absent
        }
        memory[bytes - 1] = 0x5a;
        base::populate(memory + 77, bytes - 177);
        EXPECT_EQ(absentPages(memory + 77, bytes - 177), 0u);
        for (size_t i = 0; i < bytes; ++i) {
            const unsigned char expected = i == bytes - 1        ? 0x5a
                                           : i % (2 * 4096) == 0 ? static_cast<unsigned char>(i / 4096 + 1)
                                                                 : 0;
            ASSERT_EQ(memory[i], expected) << i;
        }
    }
    munmap(mapped, bytes);
}
#endif

}  // namespace
