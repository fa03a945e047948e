// Channel priorities: declarations entered as (higher, lower) groups, the default entry,
// the closure with its cycle check, and the total-order flag.
#include "model/system.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A system of `channels` channels (ids 1..channels) with an empty priority matrix.
std::shared_ptr<System> withChannels(int channels)
{
    auto system = std::make_shared<System>();
    for (int i = 0; i < channels; ++i) {
        // Names follow the ids, so channel 1 is c1, the form in which the cycle message names it.
        system->addChannel(false, false, "c" + std::to_string(i + 1));
    }
    // One row and one column more than there are channels: index 0 is the default entry.
    const size_t n = static_cast<size_t>(channels) + 1;
    system->compilerLayout().priorities.assign(n * n, false);
    system->compilerFeatures().hasPriorities = true;
    return system;
}

// Tells whether entry r stands above entry c. The matrix is stored row by row with a stride of
// channels + 1, so with three channels bit(s, 3, 1) reads element 3 * 4 + 1 = 13.
bool bit(const System& s, size_t r, size_t c)
{
    return s.layout().priorities[r * (s.size() + 1) + c];
}

TEST(ChannelPrioritiesTest, CycleIsReportedByTwoOfItsChannelsByName)
{
    auto s = withChannels(2);
    s->addChannelPriorities({2}, {1});  // a < b
    s->addChannelPriorities({1}, {2});  // b < a
    std::string message;
    // Closing 2 above 1 and 1 above 2 would put each channel above itself, which is the
    // contradiction reported.
    EXPECT_FALSE(s->closeChannelPriorities(message));
    EXPECT_EQ(message, "$Inconsistent_priorities_for_channels c1 $and c2");
    EXPECT_FALSE(s->features().totalPriorityOrder);
}

TEST(ChannelPrioritiesTest, TotalOrderFlag)
{
    struct Case
    {
        const char* name;
        int channels;
        // Each pair becomes one addChannelPriorities call, higher group first; id 0 names the
        // default entry.
        std::vector<std::pair<std::vector<int32_t>, std::vector<int32_t>>> declarations;
        bool total;
    };
    // Unordered entries do not spoil the flag as long as they form levels: in the last case
    // default, a and b share one level below c. In "a < b < c" the default entry is unordered
    // against a and b although those two are ordered, so it fits no level and the flag is false.
    const std::vector<Case> cases = {
        {"no relation", 3, {}, true},
        {"a < b < c", 3, {{{2}, {1}}, {{3}, {2}}}, false},
        {"default < a < b < c", 3, {{{1}, {0}}, {{2}, {1}}, {{3}, {2}}}, true},
        {"a, b < c", 3, {{{3}, {1, 2}}}, false},
        {"default, a, b < c", 3, {{{3}, {0, 1, 2}}}, true},
    };
    for (const Case& c : cases) {
        // Declarations accumulate in a system, so each case starts from a fresh one.
        auto s = withChannels(c.channels);
        for (const auto& [higher, lower] : c.declarations) {
            s->addChannelPriorities(higher, lower);
        }
        std::string message;
        EXPECT_TRUE(s->closeChannelPriorities(message)) << c.name;
        EXPECT_EQ(message, "") << c.name;
        EXPECT_EQ(s->features().totalPriorityOrder, c.total) << c.name;
    }
}

TEST(ChannelPrioritiesTest, ClosureIsTransitive)
{
    auto s = withChannels(3);
    s->addChannelPriorities({2}, {1});
    s->addChannelPriorities({3}, {2});
    std::string message;
    ASSERT_TRUE(s->closeChannelPriorities(message));
    // Never declared directly: 3 above 2 and 2 above 1 imply it. The reverse entry must stay
    // clear, and the default entry gains no relation because no declaration mentions it.
    EXPECT_TRUE(bit(*s, 3, 1));
    EXPECT_FALSE(bit(*s, 1, 3));
    EXPECT_FALSE(bit(*s, 0, 1) || bit(*s, 1, 0));
}

TEST(ChannelPrioritiesTest, UnnamedChannelsStandWhereDefaultStands)
{
    // default < a, with b (id 2) named nowhere.
    auto s = withChannels(2);
    s->addChannelPriorities({1}, {0});
    // The vector is indexed by entry and marks those that were named: 0 and 1 here, but not 2.
    // Channel 2 therefore takes over the relations of the default entry, and 1 above 0 gives 1
    // above 2.
    s->addDefaultChannelPriorities({true, true, false});
    EXPECT_TRUE(bit(*s, 1, 2));
    EXPECT_FALSE(bit(*s, 2, 1));

    // a < default: b is placed above a.
    auto t = withChannels(2);
    t->addChannelPriorities({0}, {1});
    t->addDefaultChannelPriorities({true, true, false});
    EXPECT_TRUE(bit(*t, 2, 1));
    EXPECT_FALSE(bit(*t, 1, 2));

    // Two unnamed channels stay unordered against each other.
    auto u = withChannels(3);
    u->addChannelPriorities({1}, {0});
    u->addDefaultChannelPriorities({true, true, false, false});
    EXPECT_FALSE(bit(*u, 2, 3) || bit(*u, 3, 2));
    std::string message;
    EXPECT_TRUE(u->closeChannelPriorities(message));
    // Default and the two unnamed channels form one level below channel 1, so the order counts as
    // total even though 2 and 3 are unordered.
    EXPECT_TRUE(u->features().totalPriorityOrder);
}

}  // namespace
