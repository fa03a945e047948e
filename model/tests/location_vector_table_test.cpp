// The table of location vectors: an entry says it holds a vector exactly when the last
// vector given that entry is the same, against a plain record of every entry's last vector.
#include "model/location_vector_table.h"

#include <gtest/gtest.h>

#include <map>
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
    int owner = 0;
    for (const Case& c : cases) {
        LocationVectorTable table(c.bits);
        EXPECT_TRUE(table.adopt(&owner, c.width));
        EXPECT_FALSE(table.adopt(&owner, c.width));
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
    int first = 0;
    int second = 0;
    LocationVectorTable table(2);
    const Location* vector[3] = {fake(1), fake(2), fake(3)};
    const uint32_t hash = LocationVectorTable::hashOf(vector, 3);
    bool found = true;
    table.adopt(&first, 3);
    table.find(vector, hash, found);
    EXPECT_FALSE(found);
    table.find(vector, hash, found);
    EXPECT_TRUE(found);
    EXPECT_TRUE(table.adopt(&second, 3));
    table.find(vector, hash, found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(table.adopt(&second, 2));
    table.find(vector, hash, found);
    EXPECT_FALSE(found);
}

}  // namespace
