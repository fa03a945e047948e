// The table of location vectors: an entry says it holds a vector exactly when the last
// vector given that entry is the same, against a plain record of every entry's last vector.
#include "model/location_vector_table.h"

#include "model/system.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

// Stand-ins for locations: only their addresses are read.
const Location* fake(size_t k)
{
    static const char places[64] = {};
    return reinterpret_cast<const Location*>(places + k);
}

struct Case
{
    size_t width;
    unsigned bits;
    size_t choices;  // locations per slot
};

TEST(LocationVectorTableTest, FoundExactlyWhenTheEntryKeptTheVector)
{
    // Odd and even widths (the pairwise comparison and its tail), tables small enough for
    // vectors to evict one another, and vectors that differ in one slot only.
    const Case cases[] = {{1, 1, 5}, {2, 2, 3}, {3, 2, 3}, {8, 3, 2}, {9, 4, 3}};
    std::mt19937 random(7);
    const System owner;
    for (const Case& c : cases) {
        LocationVectorTable table(c.bits);
        EXPECT_TRUE(table.adopt(owner, c.width));
        EXPECT_FALSE(table.adopt(owner, c.width));
        std::map<size_t, std::vector<const Location*>> kept;
        std::vector<const Location*> vector(c.width, fake(0));
        for (int step = 0; step < 2000; ++step) {
            vector[random() % c.width] = fake(random() % c.choices);
            const uint32_t hash = LocationVectorTable::hashOf(vector.data(), c.width);
            bool found = true;
            const size_t at = table.find(vector.data(), hash, found);
            ASSERT_LT(at, table.entryCount());
            const auto it = kept.find(at);
            ASSERT_EQ(found, it != kept.end() && it->second == vector) << "width " << c.width << " step " << step;
            kept[at] = vector;
            // Found at once again, in the same entry.
            ASSERT_EQ(table.find(vector.data(), hash, found), at);
            ASSERT_TRUE(found);
            if (step % 500 == 499) {
                table.clear();
                kept.clear();
            }
        }
    }
}

TEST(LocationVectorTableTest, AnotherOwnerOrWidthEmptiesTheTable)
{
    const System first;
    const System second;
    LocationVectorTable table(2);
    const Location* vector[3] = {fake(1), fake(2), fake(3)};
    const uint32_t hash = LocationVectorTable::hashOf(vector, 3);
    bool found = true;
    table.adopt(first, 3);
    table.find(vector, hash, found);
    EXPECT_FALSE(found);
    table.find(vector, hash, found);
    EXPECT_TRUE(found);
    EXPECT_TRUE(table.adopt(second, 3));
    table.find(vector, hash, found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(table.adopt(second, 2));
    table.find(vector, hash, found);
    EXPECT_FALSE(found);
}

// The addresses of a system's locations name them only while it lives: the table keeps the
// system it holds vectors of, so that another system cannot be made where it was and meet
// the vectors and facts kept of the first (whose change counts it may repeat). It lets go
// when it adopts another system, and with it.
TEST(LocationVectorTableTest, TheAdoptedSystemLivesAsLongAsTheTableHoldsIt)
{
    auto first = std::make_shared<System>();
    const std::weak_ptr<System> firstGone = first;
    std::optional<LocationVectorTable> table(std::in_place, 2);
    table->adopt(*first, 3);
    first.reset();
    EXPECT_FALSE(firstGone.expired()) << "released while its vectors are kept";
    EXPECT_FALSE(table->adopt(*firstGone.lock(), 3));

    auto second = std::make_shared<System>();
    const std::weak_ptr<System> secondGone = second;
    EXPECT_TRUE(table->adopt(*second, 3));
    EXPECT_TRUE(firstGone.expired()) << "kept after another was adopted";
    second.reset();
    EXPECT_FALSE(secondGone.expired());
    table.reset();
    EXPECT_TRUE(secondGone.expired()) << "kept after the table";
}

}  // namespace
