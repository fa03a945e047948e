// The flat key map against std::unordered_map: random inserts (plain and after a probe),
// erases, finds and writes in place, with keys chosen to collide (equal low bits, equal high bits, one home slot) so
// that probe runs wrap around the array and erasing moves slots back.
#include "storage/key_map.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

namespace {

TEST(KeyMap, StartsWithoutSlotsAndAgreesWithAnUnorderedMap)
{
    struct KeyFamily
    {
        const char* name;
        uint32_t (*make)(uint32_t);
    };
    const std::vector<KeyFamily> families = {
        {"random", [](uint32_t r) { return r; }},
        {"low bits alike", [](uint32_t r) { return (r % 300) << 20; }},
        {"high bits alike", [](uint32_t r) { return r % 300; }},
        {"few keys", [](uint32_t r) { return r % 40; }},
    };
    for (const KeyFamily& family : families) {
        storage::KeyMap map;
        EXPECT_EQ(map.capacity(), 0u);
        EXPECT_EQ(map.find(7), nullptr);
        std::unordered_map<uint32_t, uint64_t> oracle;
        std::mt19937 random(11);
        uint64_t nextHandle = 1;
        for (int step = 0; step < 20000; ++step) {
            const uint32_t key = family.make(static_cast<uint32_t>(random()));
            uint32_t* found = map.find(key);
            const auto expected = oracle.find(key);
            ASSERT_EQ(found != nullptr, expected != oracle.end()) << family.name << " " << step;
            // probe agrees with find: the key's slot, or a free one.
            storage::KeyMap::Slot* probed = map.probe(key);
            if (probed == nullptr) {
                ASSERT_EQ(map.capacity(), 0u);
            } else {
                ASSERT_EQ(probed->handle == 0, found == nullptr) << family.name << " " << step;
                if (found != nullptr) ASSERT_EQ(&probed->handle, found);
            }
            if (found == nullptr) {
                // Inserts go by insert and by the one-pass insertAt in turn.
                switch (random() % 3) {
                case 0: break;
                case 1: map.insert(key, nextHandle); break;
                default: map.insertAt(probed, key, nextHandle); break;
                }
                if (map.size() > oracle.size()) oracle.emplace(key, nextHandle++);
            } else {
                ASSERT_EQ(*found, expected->second) << family.name << " " << step;
                switch (random() % 3) {
                case 0:
                    map.erase(key);
                    oracle.erase(expected);
                    break;
                case 1:
                    expected->second = nextHandle++;
                    *found = static_cast<uint32_t>(expected->second);
                    break;
                default: break;
                }
            }
            ASSERT_EQ(map.size(), oracle.size());
            // No more than three quarters of the slots are taken.
            ASSERT_LE(4 * map.size(), 3 * map.capacity());
        }
        for (const auto& [key, handle] : oracle) {
            ASSERT_NE(map.find(key), nullptr) << family.name;
            EXPECT_EQ(*map.find(key), handle) << family.name;
        }
        map.clear();
        EXPECT_TRUE(map.empty());
        EXPECT_EQ(map.capacity(), 0u);
        for (const auto& entry : oracle) {
            EXPECT_EQ(map.find(entry.first), nullptr);
        }
    }
}

}  // namespace
