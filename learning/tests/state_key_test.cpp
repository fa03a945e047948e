// State keys: equality under ==, the XXH3 hash of their bytes, and what a hash map of keys
// does with negative zeros and NaN.
#include "learning/state_key.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {

using learning::StateKey;

// Every call allocates a new array, so two calls with equal values give keys that share no
// storage.
StateKey keyOf(std::initializer_list<double> values)
{
    StateKey key{std::make_shared<double[]>(values.size()), values.size()};
    size_t i = 0;
    for (const double v : values) {
        key.values[i++] = v;
    }
    return key;
}

TEST(StateKeyTest, EqualValuesInAnotherArrayFormTheSameKey)
{
    const StateKey a = keyOf({1.0, 2.0});
    const StateKey b = keyOf({1.0, 2.0});
    // If the two keys shared an array, comparing pointers would be enough for ==, and the check
    // below would prove nothing about values.
    ASSERT_NE(a.values.get(), b.values.get());
    EXPECT_TRUE(a == b);
    const double bytes[] = {1.0, 2.0};
    EXPECT_EQ(a.hash(), XXH3_64bits(bytes, sizeof bytes));
    EXPECT_EQ(a.hash(), b.hash());

    // A different last value and a shorter key that is a prefix of the longer one both make the
    // keys unequal.
    EXPECT_FALSE(a == keyOf({1.0, 3.0}));
    EXPECT_FALSE(a == keyOf({1.0}));
    EXPECT_EQ(StateKey{}.hash(), 0u);
    EXPECT_TRUE(StateKey{} == StateKey{});
}

TEST(StateKeyTest, NegativeZeroHashesAsZero)
{
    const StateKey negative = keyOf({3.0, -0.0});
    const StateKey positive = keyOf({3.0, 0.0});
    // The two zeros compare equal but differ in their sign bit, so hashing the raw bytes would
    // give equal keys different hashes.
    EXPECT_TRUE(negative == positive);
    EXPECT_EQ(negative.hash(), positive.hash());

    std::unordered_map<StateKey, int, learning::StateKeyHash> map;
    map[negative] = 1;
    map[positive] = 2;
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map[negative], 2);
}

// Long keys with negative zeros are hashed in pieces: each must hash as its canonical bytes,
// whatever its length and wherever the zeros fall.
TEST(StateKeyTest, LongKeysWithNegativeZerosHashAsTheirCanonicalBytes)
{
    for (const size_t length : {31u, 32u, 33u, 64u, 65u, 200u}) {
        for (const size_t zeroAt : {size_t{0}, length / 2, length - 1}) {
            StateKey key{std::make_shared<double[]>(length), length};
            std::vector<double> canonical(length);
            for (size_t i = 0; i < length; ++i) {
                // The values run 1, 1.5, 2 and so on, so the only zero in the key is the one
                // placed at zeroAt.
                canonical[i] = 0.5 * static_cast<double>(i) + 1;
                key.values[i] = canonical[i];
            }
            key.values[zeroAt] = -0.0;
            canonical[zeroAt] = 0.0;
            EXPECT_EQ(key.hash(), XXH3_64bits(canonical.data(), length * sizeof(double)))
                << length << " values, -0.0 at " << zeroAt;
        }
    }
}

TEST(StateKeyTest, AKeyHoldingNaNIsNeverFoundAgain)
{
    const StateKey nan = keyOf({std::numeric_limits<double>::quiet_NaN()});
    EXPECT_FALSE(nan == nan);
    std::unordered_map<StateKey, int, learning::StateKeyHash> map;
    map[nan] = 1;
    map[nan] = 2;
    // NaN is unequal to itself, so the second lookup misses the first entry and inserts another.
    EXPECT_EQ(map.size(), 2u);
}

}  // namespace
