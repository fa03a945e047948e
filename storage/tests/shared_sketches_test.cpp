// The shared sketches of the combined store: equal sketches are one, counted, and stay where
// they are while others come and go; the last release frees a sketch and every other sketch
// is still found (a map of byte strings to counts is the oracle). Live sketches have numbers
// of their own that name them, below the most sketches ever live at once, and no sketch is
// made beyond the limit.
#include "storage/shared_sketches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using storage::SharedSketches;

TEST(SharedSketchesTest, EqualSketchesAreSharedAndCountedUntilTheLastRelease)
{
    // Few distinct sketches among many shares, so that runs of the table's probing form and
    // releases move sketches back into the holes they leave.
    std::mt19937 random(7);
    SharedSketches sketches;
    struct Held
    {
        const SharedSketches::Sketch* sketch;
        std::string bytes;
    };
    std::vector<Held> held;
    std::map<std::string, std::pair<const SharedSketches::Sketch*, uint32_t>> oracle;
    size_t peak = 0;
    for (int step = 0; step < 20000; ++step) {
        if (held.empty() || random() % 5 < 3) {
            // 1 to 3 chunks of 16 bytes from a small alphabet; the dimension goes with the size.
            const uint32_t size = 16 * (1 + random() % 3);
            alignas(16) int8_t bytes[48] = {};
            for (uint32_t k = 0; k < size; k += 4) bytes[k] = static_cast<int8_t>(random() % 7);
            const std::string key(reinterpret_cast<const char*>(bytes), size);
            const SharedSketches::Sketch* sketch = sketches.share(bytes, size, size / 8, 99);
            auto& [known, count] = oracle[key];
            if (count == 0) {
                known = sketch;
            }
            ASSERT_EQ(sketch, known) << "an equal sketch was not found at step " << step;
            ++count;
            ASSERT_EQ(sketch->references, count);
            ASSERT_EQ(sketch->size, size);
            ASSERT_EQ(sketch->dimension, size / 8);
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(sketch->bytes()), size), key);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(sketch->bytes()) % 16, 0u);
            ASSERT_EQ(sketches.byId(sketch->id), sketch);
            held.push_back({sketch, key});
        } else {
            const size_t k = random() % held.size();
            const Held going = held[k];
            held[k] = held.back();
            held.pop_back();
            sketches.release(going.sketch);
            if (--oracle[going.bytes].second == 0) oracle.erase(going.bytes);
        }
        ASSERT_EQ(sketches.size(), oracle.size());
        peak = std::max(peak, oracle.size());
        std::set<uint32_t> ids;
        for (const auto& [key, known] : oracle) {
            ASSERT_TRUE(ids.insert(known.first->id).second) << "two live sketches numbered alike at step " << step;
            ASSERT_LT(known.first->id, peak);
            ASSERT_EQ(sketches.byId(known.first->id), known.first);
        }
    }
    for (const Held& h : held) sketches.release(h.sketch);
    EXPECT_EQ(sketches.size(), 0u);
}

TEST(SharedSketchesTest, EqualBytesOfAnotherDimensionAreAnotherSketch)
{
    SharedSketches sketches;
    alignas(16) int8_t bytes[16] = {1, 2, 3};
    const SharedSketches::Sketch* three = sketches.share(bytes, 16, 3, 0);
    const SharedSketches::Sketch* four = sketches.share(bytes, 16, 4, 0);
    EXPECT_NE(three, four);
    EXPECT_EQ(sketches.share(bytes, 16, 3, 0), three);
    EXPECT_EQ(sketches.size(), 2u);
    sketches.release(three);
    sketches.release(three);
    sketches.release(four);
    EXPECT_EQ(sketches.size(), 0u);
}

// At the limit no new sketch is made, while an equal one is still shared; a release makes
// room, and the new sketch takes the number that went.
TEST(SharedSketchesTest, NoNewSketchBeyondTheLimit)
{
    SharedSketches sketches;
    sketches.limitTo(2);
    alignas(16) int8_t bytes[3][16] = {{1}, {2}, {3}};
    const SharedSketches::Sketch* first = sketches.share(bytes[0], 16, 3, 0);
    const SharedSketches::Sketch* second = sketches.share(bytes[1], 16, 3, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(sketches.share(bytes[2], 16, 3, 0), nullptr);
    EXPECT_EQ(sketches.share(bytes[0], 16, 3, 0), first);
    EXPECT_EQ(first->references, 2u);
    EXPECT_EQ(sketches.size(), 2u);
    const uint32_t going = second->id;
    sketches.release(second);
    const SharedSketches::Sketch* third = sketches.share(bytes[2], 16, 3, 0);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->id, going);
    EXPECT_EQ(sketches.byId(going), third);
    sketches.release(first);
    sketches.release(first);
    sketches.release(third);
    EXPECT_EQ(sketches.size(), 0u);
}

}  // namespace
