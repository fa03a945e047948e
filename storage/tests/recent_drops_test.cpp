// The ring of entries dropped lately: oldest first out, at most the room the caller names
// (the oldest leave, erased ones as empty elements), places that name an entry through the
// ring's growths and the wrap of the place counter (a deque of (place, entry) is the oracle).
#include "storage/recent_drops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <utility>
#include <vector>

namespace {

using storage::RecentDrops;

class RecentDropsTest : public ::testing::TestWithParam<uint32_t>
{};

TEST_P(RecentDropsTest, EntriesLeaveOldestFirstAndErasedOnesLeaveEmpty)
{
    std::mt19937 random(GetParam());
    RecentDrops<int> ring;
    ring.startPlacesAt(GetParam());
    std::deque<std::pair<uint32_t, int>> oracle;  // place and entry, 0 when erased
    int value = 0;
    size_t room = 1;
    for (int step = 0; step < 20000; ++step) {
        const uint32_t op = random() % 10;
        if (op < 6) {
            // The room grows slowly, as a list's stored states do, and sometimes shrinks.
            if (random() % 50 == 0)
                room = random() % 2 == 0 ? std::max<size_t>(1, room / 2) : std::min<size_t>(room * 2, 4096);
            std::vector<int> left;
            const uint32_t place = ring.push(++value, room, [&](int entry) { left.push_back(entry); });
            std::vector<int> expected;
            while (oracle.size() >= room) {
                expected.push_back(oracle.front().second);
                oracle.pop_front();
            }
            ASSERT_EQ(left, expected) << "step " << step;
            if (!oracle.empty()) ASSERT_EQ(place, oracle.back().first + 1);
            oracle.emplace_back(place, value);
        } else if (op < 8 && !oracle.empty()) {
            const size_t k = random() % oracle.size();
            if (oracle[k].second != 0) {
                ring.erase(oracle[k].first);
                oracle[k].second = 0;
            }
        } else if (!oracle.empty()) {
            ASSERT_EQ(ring.pop(), oracle.front().second);
            oracle.pop_front();
        }
        ASSERT_EQ(ring.size(), oracle.size());
        ASSERT_GE(ring.capacity(), ring.size());
    }
    while (!oracle.empty()) {
        ASSERT_EQ(ring.pop(), oracle.front().second);
        oracle.pop_front();
    }
    EXPECT_TRUE(ring.empty());
}

// From the first place, and from one shortly before the counter wraps.
INSTANTIATE_TEST_SUITE_P(Places, RecentDropsTest, ::testing::Values(0u, 0xFFFFF000u));

}  // namespace
