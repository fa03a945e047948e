// The shared sketches of the combined store: equal sketches are one, counted, and stay where
// they are while others come and go; the last release frees a sketch and every other sketch
// is still found (a map of byte strings to counts is the oracle).
#include "storage/shared_sketches.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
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

}  // namespace
