// The open-addressing table against std::unordered_map under a random law of finds, probes,
// inserts (by probe and place, and by insert), erases and writes in place, for each deletion
// policy and each spread, with hashes chosen to collide (equal low bits, equal high bits, one
// home) so that runs wrap around the array, erases move members back and marks pile up.
// After every step the table holds what the map holds, each member reachable from its home
// (no vacant slot between), within the load.
#include "base/open_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace open_table_test {
namespace {

using base::Deletion;
using base::Spread;

struct Entry
{
    uint64_t key;  // 0: vacant; ~0: a mark
    uint64_t value;
};

template <Deletion D, Spread S, size_t First, size_t Num, size_t Den, size_t LongProbe>
struct EntrySlots
{
    using Slot = Entry;
    static constexpr Slot mark{~uint64_t{0}, 0};
    static constexpr base::TableShape shape{S, First, {Num, Den}, D, LongProbe};

    static bool isVacant(const Entry& e) { return e.key == 0; }
    static bool isMark(const Entry& e) { return e.key == ~uint64_t{0}; }
    static uint64_t hashOf(const Entry& e) { return e.key; }
};

struct KeyFamily
{
    const char* name;
    uint64_t (*make)(uint64_t);
    // Whether keys that differ have different homes in a table large enough (a table that
    // grows on long runs grows without end on keys of one home).
    bool spreads;
};

// Keys are their own hashes; never 0 or ~0.
const std::vector<KeyFamily>& families()
{
    static const std::vector<KeyFamily> all = {
        {"random", [](uint64_t r) { return r | 1; }, true},
        {"low bits alike", [](uint64_t r) { return ((r % 300) + 1) << 24; }, false},
        {"high bits alike", [](uint64_t r) { return (r % 300) + 1; }, true},
        {"few keys", [](uint64_t r) { return (r % 40) + 1; }, true},
        {"one home", [](uint64_t r) { return ((r % 50) + 1) << 40; }, false},
        // Homes in the last slots under the low spread: runs wrap around the array's end,
        // and erases move members from its start back past it.
        {"last homes", [](uint64_t r) { return ((r / 8 % 4) << 20) | ((uint64_t{1} << 20) - 1 - r % 8); }, false},
        {"dense", [](uint64_t r) { return (r % 12) + 1; }, true},
    };
    return all;
}

// The slot index of each member, by brute force over the slots (forEach gives slot order).
template <typename Table>
std::vector<uint64_t> keysInSlotOrder(const Table& table)
{
    std::vector<uint64_t> keys;
    table.forEach([&](const Entry& e) { keys.push_back(e.key); });
    return keys;
}

template <typename Policy>
void agreesWithAnUnorderedMap(const std::string& label)
{
    for (const KeyFamily& family : families()) {
        if (Policy::shape.longProbe != 0 && !family.spreads) {
            continue;
        }
        base::OpenTable<Policy> table;
        EXPECT_EQ(table.capacity(), 0u);
        std::unordered_map<uint64_t, uint64_t> oracle;
        std::mt19937_64 random(17);
        const auto is = [](uint64_t key) { return [key](const Entry& e) { return e.key == key; }; };
        uint64_t nextValue = 1;
        size_t lastCapacity = 0;
        for (int step = 0; step < 12000; ++step) {
            const uint64_t key = family.make(random());
            const std::string where = label + " " + family.name + " step " + std::to_string(step);
            Entry* found = table.find(key, is(key));
            const auto expected = oracle.find(key);
            ASSERT_EQ(found != nullptr, expected != oracle.end()) << where;
            Entry* probed = table.probe(key, is(key));
            if (probed == nullptr) {
                ASSERT_EQ(table.capacity(), 0u) << where;
            } else if (found != nullptr) {
                ASSERT_EQ(probed, found) << where;
            } else {
                ASSERT_TRUE(Policy::isVacant(*probed) || Policy::isMark(*probed)) << where;
            }
            if (found == nullptr) {
                if (random() % 2 == 0) {
                    table.place(probed, key, Entry{key, nextValue});
                } else {
                    table.insert(key, Entry{key, nextValue});
                }
                oracle.emplace(key, nextValue++);
            } else {
                ASSERT_EQ(found->value, expected->second) << where;
                const uint64_t choice = random() % 3;
                if (choice == 0 && Policy::shape.deletion != Deletion::none) {
                    if constexpr (Policy::shape.deletion != Deletion::none) {
                        table.erase(found);
                        oracle.erase(expected);
                    }
                } else if (choice == 1) {
                    found->value = expected->second = nextValue++;
                }
            }
            ASSERT_EQ(table.size(), oracle.size()) << where;
            ASSERT_LE(table.size() * Policy::shape.maxLoad.den, table.capacity() * Policy::shape.maxLoad.num) << where;
            // Growth only doubles.
            ASSERT_TRUE(table.capacity() == lastCapacity ||
                        table.capacity() == std::max<size_t>(2 * lastCapacity, Policy::shape.firstCapacity))
                << where;
            lastCapacity = table.capacity();
            if (step % 97 == 0) {
                size_t members = 0;
                table.forEach([&](const Entry& e) {
                    ++members;
                    const auto at = oracle.find(e.key);
                    ASSERT_NE(at, oracle.end()) << where;
                    EXPECT_EQ(at->second, e.value) << where;
                    EXPECT_EQ(table.find(e.key, is(e.key)), &e) << where;
                });
                ASSERT_EQ(members, oracle.size()) << where;
            }
        }
        for (const auto& [key, value] : oracle) {
            const Entry* e = table.find(key, is(key));
            ASSERT_NE(e, nullptr) << label << " " << family.name;
            EXPECT_EQ(e->value, value);
        }
        // A copy holds the same members in the same slots, apart from the original.
        base::OpenTable<Policy> copy(table);
        EXPECT_EQ(keysInSlotOrder(copy), keysInSlotOrder(table)) << label << " " << family.name;
        table.vacate();
        EXPECT_TRUE(table.empty());
        EXPECT_EQ(copy.size(), oracle.size());
        for (const auto& entry : oracle) {
            EXPECT_EQ(table.find(entry.first, is(entry.first)), nullptr);
            EXPECT_NE(copy.find(entry.first, is(entry.first)), nullptr);
        }
        copy.clear();
        EXPECT_EQ(copy.capacity(), 0u);
        EXPECT_EQ(copy.find(1, is(1)), nullptr);
    }
}

TEST(OpenTableTest, AgreesWithAnUnorderedMapUnderEveryPolicy)
{
    agreesWithAnUnorderedMap<EntrySlots<Deletion::backwardShift, Spread::fibonacci32, 16, 3, 4, 0>>("shift fib32");
    agreesWithAnUnorderedMap<EntrySlots<Deletion::backwardShift, Spread::fibonacci64, 64, 1, 2, 0>>("shift fib64");
    agreesWithAnUnorderedMap<EntrySlots<Deletion::backwardShift, Spread::low, 2, 3, 4, 0>>("shift low");
    agreesWithAnUnorderedMap<EntrySlots<Deletion::marks, Spread::low, 2, 1, 2, 7>>("marks low long");
    agreesWithAnUnorderedMap<EntrySlots<Deletion::marks, Spread::fibonacci64, 4, 3, 4, 0>>("marks fib64");
    agreesWithAnUnorderedMap<EntrySlots<Deletion::none, Spread::low, 2, 3, 4, 0>>("none low");
    agreesWithAnUnorderedMap<EntrySlots<Deletion::none, Spread::fibonacci32, 16, 1, 2, 3>>("none fib32 long");
}

// A const table lends a member read-only and a writable table writably, the same slot either
// way: a write through the writable find is what the const find reads next.
TEST(OpenTableTest, AConstTableLendsItsMembersReadOnly)
{
    using Policy = EntrySlots<Deletion::marks, Spread::low, 2, 1, 2, 7>;
    base::OpenTable<Policy> table;
    const base::OpenTable<Policy>& view = table;
    const auto is = [](uint64_t key) { return [key](const Entry& e) { return e.key == key; }; };
    static_assert(std::is_same_v<decltype(view.find(1, is(1))), const Entry*>);
    static_assert(std::is_same_v<decltype(table.find(1, is(1))), Entry*>);
    for (uint64_t key = 8; key <= 320; key += 8) {
        table.insert(key, Entry{key, key});
    }
    for (uint64_t key = 8; key <= 320; key += 8) {
        Entry* writable = table.find(key, is(key));
        ASSERT_NE(writable, nullptr) << key;
        EXPECT_EQ(view.find(key, is(key)), writable) << key;
        writable->value = key + 1;
        EXPECT_EQ(view.find(key, is(key))->value, key + 1) << key;
        EXPECT_EQ(view.find(key + 1, is(key + 1)), nullptr) << key;
    }
}

// The slot order of the members follows from the sequence of inserts alone, as a model of
// the table computes it: linear probing from the home, doubling after the insert that passes
// three quarters, members moved in slot order. Users print or fold the members in this order.
TEST(OpenTableTest, SlotOrderIsTheOrderOfAModelTable)
{
    using Policy = EntrySlots<Deletion::none, Spread::low, 2, 3, 4, 0>;
    std::mt19937_64 random(5);
    for (int round = 0; round < 200; ++round) {
        base::OpenTable<Policy> table;
        std::vector<uint64_t> model(2, 0);
        size_t members = 0;
        const auto placeIn = [](std::vector<uint64_t>& slots, uint64_t key) {
            size_t i = key & (slots.size() - 1);
            while (slots[i] != 0) {
                i = (i + 1) & (slots.size() - 1);
            }
            slots[i] = key;
        };
        const int inserts = 1 + static_cast<int>(random() % 40);
        for (int n = 0; n < inserts; ++n) {
            const uint64_t key = 1 + random() % 64;
            if (table.find(key, [key](const Entry& e) { return e.key == key; }) != nullptr) {
                continue;
            }
            table.insert(key, Entry{key, 0});
            placeIn(model, key);
            if (4 * ++members > 3 * model.size()) {
                std::vector<uint64_t> bigger(2 * model.size(), 0);
                for (const uint64_t k : model) {
                    if (k != 0) {
                        placeIn(bigger, k);
                    }
                }
                model = std::move(bigger);
            }
        }
        std::vector<uint64_t> expected;
        for (const uint64_t k : model) {
            if (k != 0) {
                expected.push_back(k);
            }
        }
        ASSERT_EQ(table.capacity(), model.size()) << round;
        ASSERT_EQ(keysInSlotOrder(table), expected) << round;
    }
}

// A policy with state: the hash of a slot is read through the policy (as the shared sketches
// read it from the sketch a number names), at growth and at backward shift.
struct NumberSlots
{
    using Slot = uint32_t;  // index + 1 into *hashes
    static constexpr base::TableShape shape{Spread::fibonacci64, 4, {1, 2}, Deletion::backwardShift};

    static bool isVacant(uint32_t slot) { return slot == 0; }
    uint64_t hashOf(uint32_t slot) const { return (*hashes)[slot - 1]; }

    const std::vector<uint64_t>* hashes = nullptr;
};

TEST(OpenTableTest, AStatefulPolicyPlacesByTheHashesItReads)
{
    std::vector<uint64_t> hashes;
    std::mt19937_64 random(9);
    for (int n = 0; n < 400; ++n) {
        hashes.push_back(random() % 37);  // many equal hashes
    }
    base::OpenTable<NumberSlots> table(NumberSlots{&hashes});
    std::map<uint32_t, bool> live;
    for (int step = 0; step < 5000; ++step) {
        const uint32_t number = static_cast<uint32_t>(random() % hashes.size()) + 1;
        const uint64_t hash = hashes[number - 1];
        uint32_t* slot = table.find(hash, [number](uint32_t s) { return s == number; });
        ASSERT_EQ(slot != nullptr, live[number]) << step;
        if (slot == nullptr) {
            table.insert(hash, number);
            live[number] = true;
        } else {
            table.erase(slot);
            live[number] = false;
        }
    }
    for (const auto& [n, in] : live) {
        const uint32_t number = n;
        const uint64_t hash = hashes[number - 1];
        EXPECT_EQ(table.find(hash, [number](uint32_t s) { return s == number; }) != nullptr, in) << number;
    }
}

}  // namespace
}  // namespace open_table_test
